#pragma once
// The hidden video window and the desktop routines.

#include "vcl/Vcl.h"

#include <cstdint>

class TForm2 : public vcl::TForm {
public:
    explicit TForm2(vcl::TComponent* AOwner);

    /// The stored description's name; the window binds no fields or handlers.
    static const vcl::TFormClass& FormClass();
};

extern TForm2* Form2;

/// The desktop wallpaper path; empty when there is none or the read fails.
vcl::AnsiString GetWallpaper();
/// Sets the desktop wallpaper; the empty path removes it.
void SetWallpaper(const vcl::AnsiString& Path);
/// The desktop background colour.
std::uint32_t GetDesktopColor();
/// Sets the desktop background colour.
void SetDesktopColor(std::uint32_t Color);

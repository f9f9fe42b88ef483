#include "sub.h"

#include "user32/user32.h"

#include <memory>

TForm2* Form2 = nullptr;

TForm2::TForm2(vcl::TComponent* AOwner)
    : vcl::TForm(AOwner)
{
    InitForm(FormClass());
}

const vcl::TFormClass& TForm2::FormClass()
{
    static const vcl::TFormClass formClass = vcl::TFormClass::Of<TForm2>("TForm2");
    return formClass;
}

vcl::AnsiString GetWallpaper()
{
    // One byte more than announced, zeroed, so that a path filling all 260 bytes stays terminated.
    const auto buffer = std::make_unique<char[]>(user32::MAX_PATH + 1);
    user32::SystemParametersInfoA(user32::SPI_GETDESKWALLPAPER, user32::MAX_PATH, buffer.get(), 0);
    return vcl::AnsiString(buffer.get());
}

void SetWallpaper(const vcl::AnsiString& Path)
{
    // c_str() of an empty text is an empty text, never null: null would pick the default wallpaper.
    user32::SystemParametersInfoA(user32::SPI_SETDESKWALLPAPER, 0, const_cast<char*>(Path.c_str()), 0);
}

std::uint32_t GetDesktopColor()
{
    return user32::GetSysColor(user32::COLOR_BACKGROUND);
}

void SetDesktopColor(std::uint32_t Color)
{
    const int elements[1] = {user32::COLOR_BACKGROUND};
    const user32::COLORREF values[1] = {Color};
    user32::SetSysColors(1, elements, values);
}

#pragma once
// The application's modal dialogs as the toolkit's widgets: a message box and a file dialog.

#include "ModalDialogs.h"

namespace vcl {

/// A critical message box for errors and Qt's own (not the desktop's) file dialog, which opens in the
/// folder its last files came from (kept between runs by launch/DialogFolder).
class WidgetDialogs final : public ModalDialogs {
public:
    /// A critical message box with an OK button.
    void ShowError(const AnsiString& caption, const AnsiString& text) override;
    /// The file dialog over the active window, in the folder remembered; with ofAllowMultiSelect
    /// several existing files at once.
    bool ChooseFiles(const TOpenDialog& dialog, std::vector<AnsiString>& files) override;
};

} // namespace vcl

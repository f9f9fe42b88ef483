#pragma once
// The modal dialogs the application shows: its error messages and the choice of files to open.

#include "Types.h"

#include <vector>

namespace vcl {

class TOpenDialog;

/// What the application asks the user in a modal dialog; WidgetDialogs shows the toolkit's own.
class ModalDialogs {
public:
    virtual ~ModalDialogs() = default;

    /// Shows text, captioned caption, until the user confirms it.
    virtual void ShowError(const AnsiString& caption, const AnsiString& text) = 0;
    /// Lets the user choose files as dialog's filter and options ask; true with files set when the
    /// user chose, false when they cancelled.
    virtual bool ChooseFiles(const TOpenDialog& dialog, std::vector<AnsiString>& files) = 0;
};

} // namespace vcl

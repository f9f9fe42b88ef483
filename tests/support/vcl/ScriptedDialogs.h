#pragma once
// For tests: the application's modal dialogs answered in the user's stead, while this object lives.

#include "vcl/ModalDialogs.h"

#include <vector>

namespace vcl::test {

/// Made, it is the application's dialogs; destroyed, the application's own come back. Errors are
/// recorded instead of shown, and every file choice returns files (an empty list cancels it).
class ScriptedDialogs final : public ModalDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    /// Records caption and text.
    void ShowError(const AnsiString& caption, const AnsiString& text) override;
    /// Sets chosen to files; false when files is empty.
    bool ChooseFiles(const TOpenDialog& dialog, std::vector<AnsiString>& chosen) override;

    /// Every text the error display showed, oldest first; a test may clear it.
    std::vector<AnsiString> errors;
    /// The caption of each, alongside.
    std::vector<AnsiString> captions;
    /// What the file choices return.
    std::vector<AnsiString> files;

private:
    ModalDialogs* m_previous;
};

} // namespace vcl::test

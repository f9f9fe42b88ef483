/*
 * Takes over the application's dialogs and gives the former ones back afterwards, so nested
 * objects must be destroyed in reverse order.
 */
#include "vcl/ScriptedDialogs.h"

#include "vcl/TApplication.h"

namespace vcl::test {

ScriptedDialogs::ScriptedDialogs()
    : m_previous(&Application->Dialogs())
{
    Application->SetDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // The application may be gone first, and then there is nothing to restore.
    if (Application)
        Application->SetDialogs(m_previous);
}

void ScriptedDialogs::ShowError(const AnsiString& caption, const AnsiString& text)
{
    captions.push_back(caption);
    errors.push_back(text);
}

bool ScriptedDialogs::ChooseFiles(const TOpenDialog&, std::vector<AnsiString>& chosen)
{
    chosen = files;
    return !files.empty();
}

} // namespace vcl::test

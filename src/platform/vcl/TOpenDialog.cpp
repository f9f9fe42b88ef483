/*
 * Translates a classic filter string into Qt-style name filters and keeps the files chosen in the
 * application's dialog. Execute asks for the files and hands them to Accept, which stores the
 * result.
 */
#include "TOpenDialog.h"

#include "ModalDialogs.h"
#include "PropertyTable.h"
#include "TApplication.h"

namespace vcl {

namespace {

std::vector<AnsiString> Split(const AnsiString& s, char separator)
{
    // Always yields at least one part, and empty parts are kept: "a;;b" gives "a", "" and "b".
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find(separator, start);
        // For the last part end is npos; the count is then larger than the rest, and substr stops
        // at the end of the string.
        parts.push_back(s.substr(start, end - start));
        if (end == AnsiString::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TComponent(AOwner)
{
}

std::vector<AnsiString> TOpenDialog::NameFilters(const AnsiString& filter)
{
    std::vector<AnsiString> result;
    if (filter.empty())
        return result;
    const std::vector<AnsiString> parts = Split(filter, '|');
    // Parts come in pairs of description and patterns; a last description without patterns is
    // dropped. "Video|*.avi;*.mpg|All|*.*" gives "Video (*.avi *.mpg)" and "All (*)".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        AnsiString patterns;
        for (const AnsiString& pattern : Split(parts[i + 1], ';')) {
            if (!patterns.empty())
                patterns += ' ';
            // The classic *.* means every file, also one without an extension.
            patterns += pattern == "*.*" ? AnsiString("*") : pattern;
        }
        result.push_back(parts[i] + " (" + patterns + ")");
    }
    return result;
}

bool TOpenDialog::Execute()
{
    std::vector<AnsiString> files;
    // When nothing is chosen, the files of the previous run stay in place.
    if (!ApplicationDialogs().ChooseFiles(*this, files))
        return false;
    Accept(files);
    return true;
}

void TOpenDialog::Accept(const std::vector<AnsiString>& files)
{
    // Replaces the earlier choice instead of adding to it.
    m_files.Clear();
    for (const AnsiString& f : files)
        m_files.Add(f);
    // The first file doubles as the single file name; an empty list clears it.
    m_fileName = files.empty() ? AnsiString() : files.front();
}

const PropertyTable& TOpenDialog::Properties()
{
    static const PropertyTable table = [] {
        PropertyTable t("TOpenDialog", &TComponent::Properties());
        t.String("Filter", &TOpenDialog::SetFilter)
            .Set("Options", &TOpenDialog::SetOptions,
                 NamedValues<TOpenOption>{{"ofReadOnly", ofReadOnly}, {"ofHideReadOnly", ofHideReadOnly},
                     {"ofAllowMultiSelect", ofAllowMultiSelect}, {"ofEnableSizing", ofEnableSizing}})
            // The designer's place of a component without a window; meaningless at run time.
            .Integer("Left", &TOpenDialog::SetDesignLeft)
            .Integer("Top", &TOpenDialog::SetDesignTop);
        return t;
    }();
    return table;
}

} // namespace vcl

#pragma once
// The file open dialog.

#include "TComponent.h"
#include "TStrings.h"

#include <vector>

namespace vcl {

/// A modal file choice; with ofAllowMultiSelect several existing files at once.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);

    /// Pairs of "text|pattern", patterns separated by ';'.
    const AnsiString& Filter() const { return m_filter; }
    void SetFilter(const AnsiString& filter) { m_filter = filter; }
    TOpenOptions Options() const { return m_options; }
    void SetOptions(TOpenOptions options) { m_options = options; }

    /// Asks the user through the application's dialogs; true when they chose files.
    bool Execute();
    /// The chosen files as full paths, in the order the dialog returned them.
    const TStrings& Files() const { return m_files; }
    /// The first chosen file.
    const AnsiString& FileName() const { return m_fileName; }

    /// The filter in the dialog's own form, one "text (patterns)" entry each; *.* becomes *.
    static std::vector<AnsiString> NameFilters(const AnsiString& filter);

    static const PropertyTable& Properties();

private:
    void SetDesignLeft(std::int32_t) {}
    void SetDesignTop(std::int32_t) {}
    void Accept(const std::vector<AnsiString>& files);

    AnsiString m_filter;
    TOpenOptions m_options = {ofHideReadOnly, ofEnableSizing};
    TStringList m_files;
    AnsiString m_fileName;
};

} // namespace vcl

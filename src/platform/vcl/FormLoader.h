#pragma once
// Builds a form from its parsed description: creates the components through the class registry,
// sets their properties through the typed tables, binds fields and handlers through the form class
// and resolves references between components once everything exists.

#include "DescriptionReader.h"
#include "PropertyTable.h"

#include <vector>

namespace vcl {

class TComponent;
class TForm;
class TFormClass;

/// Loads one description into one form; every fault raises an Exception naming the line.
class FormLoader : private LoadContext {
public:
    FormLoader(TForm& form, const TFormClass& formClass, AnsiString descriptionName);

    /// Creates and sets up everything that root describes, then runs each component's Loaded().
    void Load(const DescriptionObject& root);

private:
    struct Fixup {
        AnsiString name;
        int line;
        std::function<bool(TComponent&)> bind;
    };

    TNotifyEvent Handler(const AnsiString& name, int line) override;
    void Reference(const AnsiString& name, int line, std::function<bool(TComponent&)> bind) override;
    const AnsiString& DescriptionName() const override { return m_name; }

    void CreateChildren(const DescriptionObject& node, TComponent& parent);
    void ApplyProperties(TPersistent& target, const PropertyTable& table, const DescriptionObject& node);

    TForm& m_form;
    const TFormClass& m_formClass;
    AnsiString m_name;
    std::vector<TComponent*> m_created;
    std::vector<Fixup> m_fixups;
};

} // namespace vcl

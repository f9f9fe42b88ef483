/*
 * Builds the form in one walk over the parsed tree, parents before children, and leaves two jobs
 * for the end: references by name, which the property tables queue through Reference while they
 * run, and the Loaded() calls. Handler names, by contrast, are looked up at once. Any fault
 * throws, which stops the load where it stands, and nothing here undoes the components made so
 * far.
 */
#include "FormLoader.h"

#include "ClassRegistry.h"
#include "Exception.h"
#include "TFormClass.h"

namespace vcl {

FormLoader::FormLoader(TForm& form, const TFormClass& formClass, AnsiString descriptionName)
    : m_form(form), m_formClass(formClass), m_name(std::move(descriptionName))
{
}

void FormLoader::Load(const DescriptionObject& root)
{
    // Both the class name in the text and the real type of the form object must fit the form
    // class.
    if (root.className != m_formClass.ClassName() || !m_formClass.IsInstance(m_form))
        Fail(root.line, "describes " + root.className + ", not " + m_formClass.ClassName());
    m_form.BeginLoading();
    m_form.SetName(root.name);
    ApplyProperties(m_form, TForm::Properties(), root);
    CreateChildren(root, m_form);
    // References wait until here so that a property may name a component described further down.
    // The root's name stands for the form itself.
    for (const Fixup& fixup : m_fixups) {
        TComponent* target = fixup.name == root.name ? &m_form : m_form.FindComponent(fixup.name);
        if (!target)
            Fail(fixup.line, "unknown component " + fixup.name);
        if (!fixup.bind(*target))
            Fail(fixup.line, fixup.name + " is of the wrong class here");
    }
    // Runs after the fixups, so Loaded() finds references bound; parents come before their
    // children and the form comes last.
    for (TComponent* c : m_created)
        c->Loaded();
    static_cast<TComponent&>(m_form).Loaded();
}

void FormLoader::CreateChildren(const DescriptionObject& node, TComponent& parent)
{
    for (const DescriptionObject& child : node.children) {
        const ComponentClass* componentClass = FindComponentClass(child.className);
        if (!componentClass)
            Fail(child.line, "unknown class " + child.className);
        // The form's own name is taken too, because a reference to it resolves to the form.
        if (m_form.FindComponent(child.name) || child.name == m_form.Name())
            Fail(child.line, "duplicate name " + child.name);
        TComponent* component = componentClass->create(&m_form);
        // Precedes the setters, since one such as TCheckBox::SetState asks Loading() before it
        // fires OnClick.
        component->BeginLoading();
        m_created.push_back(component);
        component->SetName(child.name);
        switch (m_formClass.BindField(m_form, child.name, *component)) {
        case TFormClass::BindResult::Bound:
            break;
        case TFormClass::BindResult::NoField:
            Fail(child.line, m_formClass.ClassName() + " has no field " + child.name);
        case TFormClass::BindResult::WrongClass:
            Fail(child.line, "field " + child.name + " does not hold a " + child.className);
        }
        if (auto* control = dynamic_cast<TControl*>(component))
            if (auto* container = dynamic_cast<TWinControl*>(&parent))
                control->SetParent(container);
        ApplyProperties(*component, componentClass->properties(), child);
        CreateChildren(child, *component);
    }
}

void FormLoader::ApplyProperties(TPersistent& target, const PropertyTable& table, const DescriptionObject& node)
{
    for (const DescriptionProperty& p : node.properties) {
        try {
            table.Apply(target, p, *this);
        } catch (const EDescriptionError&) {
            // This error already names its line, so wrapping it again would only repeat the place.
            throw;
        } catch (const Exception& e) {
            // A setter's own failure (a missing bitmap, say) still names where it was asked for.
            Fail(p.line, p.path + ": " + e.Message());
        }
    }
}

TNotifyEvent FormLoader::Handler(const AnsiString& name, int line)
{
    TNotifyEvent handler;
    if (!m_formClass.FindMethod(m_form, name, handler))
        Fail(line, m_formClass.ClassName() + " has no handler " + name);
    return handler;
}

void FormLoader::Reference(const AnsiString& name, int line, std::function<bool(TComponent&)> bind)
{
    m_fixups.push_back({name, line, std::move(bind)});
}


} // namespace vcl

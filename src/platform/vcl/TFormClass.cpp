/*
 * Looks up a form class's fields, handlers, variables and routines by name and applies the stored
 * accessor to a given form.
 */
#include "TFormClass.h"

#include <cctype>

namespace vcl {

AnsiString TFormClass::ResourceName() const
{
    AnsiString name = m_className;
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

TFormClass::BindResult TFormClass::BindField(TForm& form, const AnsiString& name, TComponent& component) const
{
    const auto it = m_fields.find(name);
    if (it == m_fields.end())
        return BindResult::NoField;
    // The accessor returns false when the component is not of the field's type, and the field then
    // keeps its value.
    return it->second(form, component) ? BindResult::Bound : BindResult::WrongClass;
}

bool TFormClass::FindMethod(TForm& form, const AnsiString& name, TNotifyEvent& handler) const
{
    const auto it = m_methods.find(name);
    if (it == m_methods.end())
        return false;
    // The handler holds a reference to form, so it must not be called after the form is gone.
    handler = it->second(form);
    return true;
}

std::any TFormClass::VariableValue(const TForm& form, const AnsiString& name) const
{
    const auto it = m_variables.find(name);
    if (it == m_variables.end())
        throw Exception(m_className + " has no variable " + name);
    return it->second(form);
}

void TFormClass::Run(TForm& form, const AnsiString& name) const
{
    const auto it = m_routines.find(name);
    if (it == m_routines.end())
        throw Exception(m_className + " has no routine " + name);
    it->second(form);
}

} // namespace vcl

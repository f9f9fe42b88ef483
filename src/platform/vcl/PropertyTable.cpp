/*
 * Applies one described property to an object by finding its entry in the class's table, or in a
 * base class's table, and running the setter stored there. Dotted paths are handed on to the
 * sub-object's own table, and failures go through the LoadContext, which throws.
 */
#include "PropertyTable.h"

#include <limits>

namespace vcl {

void PropertyTable::Apply(TPersistent& target, const DescriptionProperty& p, LoadContext& context) const
{
    const auto dot = p.path.find('.');
    if (dot == AnsiString::npos) {
        const Setter* setter = FindSetter(p.path);
        if (!setter)
            context.Fail(p.line, m_className + " has no property " + p.path);
        (*setter)(target, p, context);
        return;
    }
    // Each call takes one step off the path: "Font.Name" looks up the object Font, then applies
    // "Name" through that object's table.
    const AnsiString head = p.path.substr(0, dot);
    const ObjectEntry* object = FindObject(head);
    if (!object)
        context.Fail(p.line, m_className + " has no property " + head);
    DescriptionProperty rest = p;
    rest.path = p.path.substr(dot + 1);
    object->table().Apply(object->get(target), rest, context);
}

std::int32_t PropertyTable::ToInteger(const DescriptionProperty& p, const NamedValues<std::int32_t>& named,
                                      const char* name, LoadContext& c)
{
    if (p.value.kind == DescriptionValue::Kind::Identifier && !named.empty())
        return Find(named, p.value.text, p, name, c);
    if (p.value.kind != DescriptionValue::Kind::Integer)
        c.Fail(p.line, AnsiString(name) + " needs a number");
    // Checked before the cast, which would turn 2147483648 into -2147483648.
    if (p.value.integer < std::numeric_limits<std::int32_t>::min()
        || p.value.integer > std::numeric_limits<std::int32_t>::max())
        c.Fail(p.line, AnsiString(name) + " out of range");
    return static_cast<std::int32_t>(p.value.integer);
}

const PropertyTable::Setter* PropertyTable::FindSetter(const AnsiString& name) const
{
    // The nearest class is searched first, so an entry in a derived class hides one of the same
    // name in its base.
    for (const PropertyTable* t = this; t; t = t->m_base)
        if (const auto it = t->m_setters.find(name); it != t->m_setters.end())
            return &it->second;
    return nullptr;
}

const PropertyTable::ObjectEntry* PropertyTable::FindObject(const AnsiString& name) const
{
    for (const PropertyTable* t = this; t; t = t->m_base)
        if (const auto it = t->m_objects.find(name); it != t->m_objects.end())
            return &it->second;
    return nullptr;
}

} // namespace vcl

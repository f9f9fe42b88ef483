#pragma once
// The typed table of a class's properties, as stored descriptions name them. Each entry knows the
// value's type and converts it; an entry of a base class applies to derived ones.

#include "DescriptionReader.h"
#include "TNotifyEvent.h"
#include "TPersistent.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace vcl {

class TComponent;

/// What the loader offers a property entry: handlers by name, deferred references, failures.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    /// The form's handler of that name; fails when the form class has none.
    virtual TNotifyEvent Handler(const AnsiString& name, int line) = 0;
    /// Binds a component reference once the whole description is loaded; bind returns false when
    /// the component's class does not fit.
    virtual void Reference(const AnsiString& name, int line, std::function<bool(TComponent&)> bind) = 0;
    /// The name of the description being loaded.
    virtual const AnsiString& DescriptionName() const = 0;
    /// Raises EDescriptionError for a fault at a line.
    [[noreturn]] void Fail(int line, const AnsiString& what)
    {
        throw EDescriptionError(DescriptionError(DescriptionName(), line, what));
    }
};

/// Named values an entry accepts in place of a number or an enumeration value.
template <class V>
using NamedValues = std::vector<std::pair<AnsiString, V>>;

/// The properties of one class, with its base class's table behind it.
class PropertyTable {
public:
    using Setter = std::function<void(TPersistent&, const DescriptionProperty&, LoadContext&)>;
    using SubObject = std::function<TPersistent&(TPersistent&)>;

    /// A table for className; base is the table of its base class, or null.
    explicit PropertyTable(AnsiString className, const PropertyTable* base = nullptr)
        : m_className(std::move(className)), m_base(base)
    {
    }

    const AnsiString& ClassName() const { return m_className; }

    /// Sets the property that p names (dotted paths go through sub-objects) on target.
    void Apply(TPersistent& target, const DescriptionProperty& p, LoadContext& context) const;

    /// A signed 32-bit number, or one of the named values.
    template <class C>
    PropertyTable& Integer(const char* name, void (C::*set)(std::int32_t), NamedValues<std::int32_t> named = {})
    {
        return Add(name, [set, named = std::move(named), name](TPersistent& t, const DescriptionProperty& p,
                             LoadContext& c) {
            (Target<C>(t).*set)(ToInteger(p, named, name, c));
        });
    }

    /// True or False.
    template <class C>
    PropertyTable& Boolean(const char* name, void (C::*set)(bool))
    {
        return Add(name, [set, name](TPersistent& t, const DescriptionProperty& p, LoadContext& c) {
            const NamedValues<bool> values = {{"False", false}, {"True", true}};
            (Target<C>(t).*set)(ToNamed(p, values, name, c));
        });
    }

    /// One of the enumeration's names.
    template <class C, class E>
    PropertyTable& Enum(const char* name, void (C::*set)(E), NamedValues<E> names)
    {
        return Add(name, [set, names = std::move(names), name](TPersistent& t, const DescriptionProperty& p,
                             LoadContext& c) { (Target<C>(t).*set)(ToNamed(p, names, name, c)); });
    }

    /// A set [a, b] of the enumeration's names.
    template <class C, class E>
    PropertyTable& Set(const char* name, void (C::*set)(TSet<E>), NamedValues<E> names)
    {
        return Add(name, [set, names = std::move(names), name](TPersistent& t, const DescriptionProperty& p,
                             LoadContext& c) {
            if (p.value.kind != DescriptionValue::Kind::Set)
                c.Fail(p.line, AnsiString(name) + " needs a set");
            TSet<E> result;
            for (const AnsiString& item : p.value.items)
                result.Include(Find(names, item, p, name, c));
            (Target<C>(t).*set)(result);
        });
    }

    /// A quoted string.
    template <class C>
    PropertyTable& String(const char* name, void (C::*set)(const AnsiString&))
    {
        return Add(name, [set, name](TPersistent& t, const DescriptionProperty& p, LoadContext& c) {
            if (p.value.kind != DescriptionValue::Kind::String)
                c.Fail(p.line, AnsiString(name) + " needs a string");
            (Target<C>(t).*set)(p.value.text);
        });
    }

    /// The name of another component of the description, bound after loading.
    template <class C, class T>
    PropertyTable& Reference(const char* name, void (C::*set)(T*))
    {
        return Add(name, [set, name](TPersistent& t, const DescriptionProperty& p, LoadContext& c) {
            if (p.value.kind != DescriptionValue::Kind::Identifier)
                c.Fail(p.line, AnsiString(name) + " needs a component name");
            C& target = Target<C>(t);
            c.Reference(p.value.text, p.line, [&target, set](TComponent& component) {
                T* typed = dynamic_cast<T*>(&component);
                if (typed)
                    (target.*set)(typed);
                return typed != nullptr;
            });
        });
    }

    /// The name of a handler of the form class.
    template <class C>
    PropertyTable& Event(const char* name, TNotifyEvent C::*member)
    {
        return Add(name, [member, name](TPersistent& t, const DescriptionProperty& p, LoadContext& c) {
            if (p.value.kind != DescriptionValue::Kind::Identifier)
                c.Fail(p.line, AnsiString(name) + " needs a handler name");
            Target<C>(t).*member = c.Handler(p.value.text, p.line);
        });
    }

    /// A sub-object whose own table takes the rest of a dotted path (Font.Name).
    template <class C, class P>
    PropertyTable& Object(const char* name, P& (C::*get)(), const PropertyTable& (*table)())
    {
        m_objects[name] = {[get](TPersistent& t) -> TPersistent& { return (Target<C>(t).*get)(); }, table};
        return *this;
    }

private:
    struct ObjectEntry {
        SubObject get;
        const PropertyTable& (*table)();
    };

    PropertyTable& Add(const char* name, Setter setter)
    {
        m_setters[name] = std::move(setter);
        return *this;
    }

    template <class C>
    static C& Target(TPersistent& t)
    {
        return dynamic_cast<C&>(t);
    }

    template <class V>
    static V Find(const NamedValues<V>& values, const AnsiString& word, const DescriptionProperty& p,
                  const char* name, LoadContext& c)
    {
        for (const auto& [n, v] : values)
            if (n == word)
                return v;
        c.Fail(p.line, "unknown value " + word + " for " + name);
    }

    template <class V>
    static V ToNamed(const DescriptionProperty& p, const NamedValues<V>& values, const char* name, LoadContext& c)
    {
        if (p.value.kind != DescriptionValue::Kind::Identifier)
            c.Fail(p.line, AnsiString(name) + " needs a name");
        return Find(values, p.value.text, p, name, c);
    }

    static std::int32_t ToInteger(const DescriptionProperty& p, const NamedValues<std::int32_t>& named,
                                  const char* name, LoadContext& c);

    const Setter* FindSetter(const AnsiString& name) const;
    const ObjectEntry* FindObject(const AnsiString& name) const;

    AnsiString m_className;
    const PropertyTable* m_base;
    std::map<AnsiString, Setter, std::less<>> m_setters;
    std::map<AnsiString, ObjectEntry, std::less<>> m_objects;
};

} // namespace vcl

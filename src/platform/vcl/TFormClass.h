#pragma once
// A form class's table: the name of its stored description, the fields and handlers that the
// description binds by name, and the class's own variables and routines by name.

#include "Exception.h"
#include "TForm.h"

#include <any>
#include <functional>
#include <map>
#include <type_traits>

namespace vcl {

/// The typed table of one form class: TFormClass::Of<T>("T").Field("Panel1", &T::Panel1).Method(...).
class TFormClass {
public:
    /// The table of form class T, whose stored description is className in upper case.
    template <class T>
    static TFormClass Of(const char* className)
    {
        static_assert(std::is_base_of_v<TForm, T>, "a form class derives from TForm");
        TFormClass result(className);
        result.m_isInstance = [](const TForm& form) { return dynamic_cast<const T*>(&form) != nullptr; };
        return result;
    }

    /// The component named name is stored in member.
    template <class T, class C>
    TFormClass& Field(const char* name, C* T::*member)
    {
        m_fields[name] = [member](TForm& form, TComponent& component) {
            C* typed = dynamic_cast<C*>(&component);
            if (typed)
                dynamic_cast<T&>(form).*member = typed;
            return typed != nullptr;
        };
        return *this;
    }

    /// The handler named name is method.
    template <class T>
    TFormClass& Method(const char* name, void (T::*method)(TObject*))
    {
        m_methods[name] = [method](TForm& form) -> TNotifyEvent {
            T& target = dynamic_cast<T&>(form);
            return [&target, method](TObject* sender) { (target.*method)(sender); };
        };
        return *this;
    }

    /// The class's own variable named name is member. The description binds only components; a
    /// form's state is read by name through Value, as its components are found by name.
    template <class T, class V>
    TFormClass& Variable(const char* name, V T::*member)
    {
        m_variables[name] = [member](const TForm& form) { return std::any(dynamic_cast<const T&>(form).*member); };
        return *this;
    }

    /// The class's own routine named name, which takes no arguments, is method; Run calls it by name.
    template <class T>
    TFormClass& Routine(const char* name, void (T::*method)())
    {
        m_routines[name] = [method](TForm& form) { (dynamic_cast<T&>(form).*method)(); };
        return *this;
    }

    /// The value of form's variable named name; raises Exception when the class has no variable of
    /// that name and type.
    template <class V>
    V Value(const TForm& form, const AnsiString& name) const
    {
        const std::any value = VariableValue(form, name);
        if (const V* typed = std::any_cast<V>(&value))
            return *typed;
        throw Exception(m_className + "." + name + " is of another type");
    }
    /// Calls form's routine named name; raises Exception when the class has none of that name.
    void Run(TForm& form, const AnsiString& name) const;

    const AnsiString& ClassName() const { return m_className; }
    /// The name of the stored description: the class name in upper case.
    AnsiString ResourceName() const;
    /// Whether form is an instance of this class.
    bool IsInstance(const TForm& form) const { return m_isInstance && m_isInstance(form); }

    enum class BindResult { Bound, NoField, WrongClass };
    /// Stores component in the field of that name.
    BindResult BindField(TForm& form, const AnsiString& name, TComponent& component) const;
    /// Whether the class has a handler of that name; sets handler to it bound to form.
    bool FindMethod(TForm& form, const AnsiString& name, TNotifyEvent& handler) const;

private:
    explicit TFormClass(AnsiString className) : m_className(std::move(className)) {}
    std::any VariableValue(const TForm& form, const AnsiString& name) const;

    AnsiString m_className;
    std::function<bool(const TForm&)> m_isInstance;
    std::map<AnsiString, std::function<bool(TForm&, TComponent&)>, std::less<>> m_fields;
    std::map<AnsiString, std::function<TNotifyEvent(TForm&)>, std::less<>> m_methods;
    std::map<AnsiString, std::function<std::any(const TForm&)>, std::less<>> m_variables;
    std::map<AnsiString, std::function<void(TForm&)>, std::less<>> m_routines;
};

} // namespace vcl

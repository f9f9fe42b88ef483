#pragma once
// The component classes that stored descriptions may name.

#include "Types.h"

namespace vcl {

class PropertyTable;
class TComponent;

/// How to make a component of one class and which properties it has.
struct ComponentClass {
    const char* name;
    TComponent* (*create)(TComponent* owner);
    const PropertyTable& (*properties)();
};

/// The class of that name, or null.
const ComponentClass* FindComponentClass(const AnsiString& name);

} // namespace vcl

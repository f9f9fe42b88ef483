#pragma once
// Reading and writing the properties of X windows, for every layer's X11 code.

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace x11 {

/// A format-32 property of that type (cardinals, atoms, windows, pixmaps) as its 32-bit items;
/// empty when it is missing or of another type.
std::vector<unsigned long> ReadLongs(Display* display, Window window, Atom property, Atom type);
/// The first window a window-typed property names; None when it is missing or of another type.
Window ReadWindow(Display* display, Window window, Atom property);
/// A STRING property's bytes; nullopt when it is missing or of another type.
std::optional<std::string> ReadString(Display* display, Window window, Atom property);
/// True when the window has the property, of whatever type.
bool HasProperty(Display* display, Window window, Atom property);

/// Sets a format-32 property of that type to one item.
void WriteLong(Display* display, Window window, Atom property, Atom type, unsigned long value);
/// Sets a format-32 property of that type to the items.
void WriteLongs(Display* display, Window window, Atom property, Atom type, const std::vector<unsigned long>& values);
/// Sets a STRING property to the bytes.
void WriteString(Display* display, Window window, Atom property, const std::string& text);

} // namespace x11

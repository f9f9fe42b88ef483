#include "x11/Properties.h"

#include <X11/Xatom.h>

namespace x11 {

namespace {

// Up to 256 KiB of a property: more than any we read holds.
constexpr long kMaxLength = 65536; // in 32-bit units

// A property's value as Xlib hands it over, freed with it.
struct Value {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;

    Value(Display* display, Window window, Atom property, Atom wanted, long length)
    {
        unsigned long after = 0;
        if (XGetWindowProperty(display, window, property, 0, length, False, wanted, &type, &format, &count, &after,
                &data) != Success) {
            type = None;
            data = nullptr;
        }
    }
    ~Value()
    {
        if (data)
            XFree(data);
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
};

} // namespace

std::vector<unsigned long> ReadLongs(Display* display, Window window, Atom property, Atom type)
{
    const Value value(display, window, property, type, kMaxLength);
    std::vector<unsigned long> items;
    if (!value.data || value.type != type || value.format != 32)
        return items;
    // Format 32 arrives as an array of C longs, widened with the sign of the 32 bits.
    const auto* longs = reinterpret_cast<const unsigned long*>(value.data);
    for (unsigned long i = 0; i < value.count; ++i)
        items.push_back(longs[i] & 0xFFFFFFFFUL);
    return items;
}

Window ReadWindow(Display* display, Window window, Atom property)
{
    const std::vector<unsigned long> windows = ReadLongs(display, window, property, XA_WINDOW);
    return windows.empty() ? None : windows[0];
}

std::optional<std::string> ReadString(Display* display, Window window, Atom property)
{
    const Value value(display, window, property, XA_STRING, kMaxLength);
    if (!value.data || value.type != XA_STRING || value.format != 8)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value.data), value.count);
}

bool HasProperty(Display* display, Window window, Atom property)
{
    return Value(display, window, property, AnyPropertyType, 0).type != None;
}

void WriteLong(Display* display, Window window, Atom property, Atom type, unsigned long value)
{
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&value), 1);
}

void WriteLongs(Display* display, Window window, Atom property, Atom type, const std::vector<unsigned long>& values)
{
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void WriteString(Display* display, Window window, Atom property, const std::string& text)
{
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

} // namespace x11

#pragma once
// Resources compiled into the program, looked up by name: stored descriptions, bitmaps, the icon.

#include "Types.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace vcl {

/// Makes a resource known under name (a copy of the bytes is kept); a second one replaces the first.
void RegisterResource(const AnsiString& name, const void* data, std::size_t size);

/// The resource's bytes, or nothing when no resource has that name.
std::optional<std::string_view> FindResource(const AnsiString& name);

} // namespace vcl

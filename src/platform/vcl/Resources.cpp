/*
 * Keeps named byte blocks in one table for the whole program.
 */
#include "Resources.h"

#include <map>

namespace vcl {

namespace {

std::map<AnsiString, std::string, std::less<>>& Table()
{
    // Built on first use, so registration also works during static initialisation.
    static std::map<AnsiString, std::string, std::less<>> table;
    return table;
}

} // namespace

void RegisterResource(const AnsiString& name, const void* data, std::size_t size)
{
    Table()[name] = std::string(static_cast<const char*>(data), size);
}

std::optional<std::string_view> FindResource(const AnsiString& name)
{
    const auto it = Table().find(name);
    if (it == Table().end())
        return std::nullopt;
    // The view points into the table, so registering the name again invalidates it.
    return std::string_view(it->second);
}

} // namespace vcl

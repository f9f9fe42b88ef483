/*
 * Keeps texts in a vector and turns an index outside it, negative ones included, into an Exception
 * before the vector is read.
 */
#include "TStrings.h"

#include "Exception.h"

#include <string>

namespace vcl {

void TStrings::IndexError(std::int32_t index)
{
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

AnsiString TStringList::operator[](std::int32_t index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return m_items[static_cast<std::size_t>(index)];
}

std::int32_t TStringList::Add(const AnsiString& s)
{
    m_items.push_back(s);
    return Count() - 1;
}

} // namespace vcl

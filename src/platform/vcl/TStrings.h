#pragma once
// Lists of texts.

#include "Types.h"

#include <cstdint>
#include <vector>

namespace vcl {

/// A list of texts; operator[] outside the list raises an Exception.
class TStrings {
public:
    virtual ~TStrings() = default;
    virtual std::int32_t Count() const = 0;
    /// The text at index.
    virtual AnsiString operator[](std::int32_t index) const = 0;
    /// Appends s; returns its index.
    virtual std::int32_t Add(const AnsiString& s) = 0;
    /// Removes every text.
    virtual void Clear() = 0;

protected:
    /// Raises the error for an index outside the list.
    [[noreturn]] static void IndexError(std::int32_t index);
};

/// A list of texts kept in memory.
class TStringList : public TStrings {
public:
    std::int32_t Count() const override { return static_cast<std::int32_t>(m_items.size()); }
    AnsiString operator[](std::int32_t index) const override;
    std::int32_t Add(const AnsiString& s) override;
    void Clear() override { m_items.clear(); }

private:
    std::vector<AnsiString> m_items;
};

} // namespace vcl

#pragma once
// Integer arithmetic with the range and overflow checks that the program's arithmetic relies on.

#include "Exception.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format");

namespace vcl {

/// v converted to To; ERangeError when it does not fit.
template <std::integral To, std::integral From>
To RangeChecked(From v)
{
    if (!std::in_range<To>(v))
        throw ERangeError();
    return static_cast<To>(v);
}

template <class T>
concept CheckedInteger = std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t>;

/// a + b; EIntOverflow when the sum leaves T.
template <CheckedInteger T>
T CheckedAdd(T a, std::type_identity_t<T> b)
{
    T r;
    if (__builtin_add_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

/// a - b; EIntOverflow when the difference leaves T.
template <CheckedInteger T>
T CheckedSub(T a, std::type_identity_t<T> b)
{
    T r;
    if (__builtin_sub_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

/// v truncated toward zero; ERangeError when the result (or NaN) is outside the signed 64-bit range.
inline std::int64_t Trunc(long double v)
{
    // Written so that NaN fails too; both bounds are exact in the extended format.
    if (!(v >= -0x1p63L && v < 0x1p63L))
        throw ERangeError();
    return static_cast<std::int64_t>(v);
}

} // namespace vcl

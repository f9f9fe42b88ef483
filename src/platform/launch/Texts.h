#pragma once
// What the start says on the terminal: in the user's language, with every name printable on one line.

#include <string>
#include <string_view>

namespace launch {

/// The languages the start speaks.
enum class Language { English, Japanese };

/// Japanese when the first language of the user's locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) is,
/// English otherwise.
Language UserLanguage();

/// english or japanese, as UserLanguage() asks.
std::string InUserLanguage(std::string english, std::string japanese);

/// Whether bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

/// A name as given, quoted, on one line: control characters and bytes that are not UTF-8 as \xNN,
/// a backslash and a quote escaped, so that the line is the name's and nothing else.
std::string Quoted(std::string_view name);

} // namespace launch

// The library's escaping of strings and characters (String.escaped and
// Char.escaped), for tools that quote user text in messages or in generated
// source. Both are the texts that Printf's "%S" and "%C" put between quotes.
#pragma once

#include <string>
#include <string_view>

#include "utils/printf.h"

namespace String {

// Double quote, backslash, line feed and tab as backslash escapes, printable
// characters kept, other characters as a backslash and three digits.
inline std::string escaped(std::string_view s) { return Printf::detail::string_escaped(s); }

}  // namespace String

namespace Char {

// The same for one character, with the apostrophe escaped in place of the
// double quote.
inline std::string escaped(char c) { return Printf::detail::char_escaped(c); }

}  // namespace Char

// The line of an offset in a source file, found by rescanning the file and
// honouring the line directives ("# 10 \"orig.ml\"") that preprocessors
// write, so that messages name the source the preprocessor read.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

namespace Linenum {

// (file name, line, offset of the line start) of offset in file. Throws the
// std::system_error of the open when the file cannot be read, and one of
// EISDIR or EINVAL when it is not a regular file (which is never read).
std::tuple<std::string, int, int> for_position(const std::string& file, int offset);

// Updates the scan's file and line from the text of a directive line; a
// directive that holds no number ends in Misc::fatal_error.
void parse_sharp_line(std::string_view s);

}  // namespace Linenum

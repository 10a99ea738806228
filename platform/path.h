// File names as the kernel sees them. Names follow the Win32 conventions, so
// "\\" separates components as "/" does; the layer turns every "\\" into "/"
// before a name reaches a system call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

// The name with every "\\" turned into "/".
std::string native_path(std::string_view name);

// The same into a caller's buffer (no allocation, for the runtime): false
// when the name and its terminator do not fit.
bool native_path(const char* name, char* buf, std::size_t size);

}  // namespace Platform

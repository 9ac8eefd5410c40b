// Where the program lives, the current directory, finding other programs, heap in use.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The running executable (/proc/self/exe resolved); empty when unreadable.
std::string ProgramFilePath();
// Its directory, with a trailing '/'.
std::string ProgramDirectory();
// The current directory, with a trailing '/'; empty when it cannot be read.
std::string CurrentDirectory();
// The user's configuration folder for this program, with a trailing '/':
// $XDG_CONFIG_HOME/gemellix/ when that is an absolute path, else $HOME/.config/gemellix/
// (HOME from the password database when unset); empty when neither is known.
std::string UserConfigDirectory();

// A name containing '/' is that path; otherwise each absolute PATH directory in turn,
// never the current directory. A name ending in ".exe" (any case) that is not found is tried
// without it. Answers the path of a regular file the user may execute.
std::optional<std::string> FindProgram(std::string_view name);

// Bytes of the heap currently handed out.
size_t HeapBytesInUse();

}  // namespace platform

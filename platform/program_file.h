// Where the program lives, the current directory, finding other programs, heap in use.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The running executable (/proc/self/exe resolved); empty when unreadable.
std::string ProgramFilePath();
// The program folder, with a trailing '/': the executable's directory when ENGLISH.MSG
// lies there (a build), else <prefix>/share/gemellix/ of an installed copy (bin/gemellix
// beside share/) when that holds it, else the executable's directory all the same.
std::string ProgramDirectory();
// Whether this user may create and replace files in the folder `dir`.
bool DirectoryWritable(const std::string& dir);
// Where the files the program writes for itself go when the program folder is not
// writable, with a trailing '/': $XDG_CACHE_HOME/gemellix/ (else ~/.cache/gemellix/) for
// the compiled language file, $XDG_STATE_HOME/gemellix/ (else ~/.local/state/gemellix/)
// for the logs; empty when no home folder is known.
std::string UserCacheDirectory();
std::string UserStateDirectory();
// `dir` when it is writable; otherwise `fallback`, made (with its parents, only for this
// user) when missing. Empty when `fallback` is empty or cannot be made.
std::string OwnFilesDirectory(const std::string& dir, const std::string& fallback);
// The current directory, with a trailing '/'; empty when it cannot be read.
std::string CurrentDirectory();
// The user's configuration folder for this program, with a trailing '/':
// $XDG_CONFIG_HOME/gemellix/ when that is an absolute path, else $HOME/.config/gemellix/
// (HOME from the password database when unset); empty when neither is known.
std::string UserConfigDirectory();
// The user's home folder without a trailing '/': $HOME when it is an absolute path, else
// the password database's; empty when neither is known.
std::string HomeDirectory();
// A path as a shell reads a leading tilde: "~" and "~/..." stand for the home folder;
// any other path (and any path when no home folder is known) comes back as it is.
std::string ExpandHome(std::string_view path);

// A name containing '/' is that path; otherwise each absolute PATH directory in turn,
// never the current directory. A name ending in ".exe" (any case) that is not found is tried
// without it. Answers the path of a regular file the user may execute.
std::optional<std::string> FindProgram(std::string_view name);

// Bytes of the heap currently handed out.
size_t HeapBytesInUse();

}  // namespace platform

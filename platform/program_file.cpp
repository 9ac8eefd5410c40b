// Where the program lives, the current directory, finding other programs, heap in use.
#include "platform/program_file.h"

#include <malloc.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/paths.h"

namespace platform {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindExactly(std::string_view name) {
  const std::string given(name);
  if (given.find('/') != std::string::npos) {
    if (IsExecutableFile(given)) return given;
    return std::nullopt;
  }
  // Only the PATH directories: a program planted in the folder a search starts from must
  // never run in place of the real one.
  const char* pathVar = std::getenv("PATH");
  std::string_view dirs = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // An empty (or relative) entry would mean the current directory: passed over.
    if (!dir.empty() && dir.front() == '/') {
      const std::string candidate = AddTrailingSeparator(dir) + given;
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

constexpr const char* kLanguageFile = "ENGLISH.MSG";

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// $<variable>/gemellix/ when that is an absolute path, else $HOME/<homeRelative>gemellix/
// (HOME from the password database when unset); empty when neither is known.
std::string UserDirectory(const char* variable, std::string_view homeRelative) {
  // Relative values are to be ignored: they would change meaning with the current directory.
  const char* base = std::getenv(variable);
  if (base && base[0] == '/') return AddTrailingSeparator(base) + "gemellix/";
  const std::string home = HomeDirectory();
  if (home.empty()) return {};
  return AddTrailingSeparator(home) + std::string(homeRelative) + "gemellix/";
}

bool EndsWithExe(std::string_view name) {
  return name.size() > 4 && CompareIgnoringCase(name.substr(name.size() - 4), ".EXE") == 0;
}

}  // namespace

std::string ProgramFilePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramDirectory() {
  const std::string dir = JustDirName(ProgramFilePath());
  if (dir.empty()) return CurrentDirectory();
  const std::string exeDir = AddTrailingSeparator(dir);
  if (IsRegularFile(exeDir + kLanguageFile)) return exeDir;
  const std::string shared = JustDirName(dir);
  if (!shared.empty()) {
    const std::string installed = AddTrailingSeparator(shared) + "share/gemellix/";
    if (IsRegularFile(installed + kLanguageFile)) return installed;
  }
  return exeDir;
}

bool DirectoryWritable(const std::string& dir) {
  return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const struct passwd* entry = ::getpwuid(::getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return {};
  std::string dir = home;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string ExpandHome(std::string_view path) {
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/'))
    return std::string(path);
  std::string home = HomeDirectory();
  if (home.empty()) return std::string(path);
  if (path.size() == 1) return home;
  return (home == "/" ? std::string() : home) + std::string(path.substr(1));
}

std::string UserCacheDirectory() { return UserDirectory("XDG_CACHE_HOME", ".cache/"); }
std::string UserStateDirectory() { return UserDirectory("XDG_STATE_HOME", ".local/state/"); }

std::string OwnFilesDirectory(const std::string& dir, const std::string& fallback) {
  if (DirectoryWritable(dir)) return AddTrailingSeparator(dir);
  if (fallback.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(fallback, error);
  if (error) return {};
  // Made for this user alone: logs name the files a search found.
  ::chmod(fallback.c_str(), 0700);
  return AddTrailingSeparator(fallback);
}

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return AddTrailingSeparator(buffer.data());
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string UserConfigDirectory() { return UserDirectory("XDG_CONFIG_HOME", ".config/"); }

std::optional<std::string> FindProgram(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (auto found = FindExactly(name)) return found;
  if (EndsWithExe(name)) return FindExactly(name.substr(0, name.size() - 4));
  return std::nullopt;
}

size_t HeapBytesInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace platform

// The layers of overlay mounts, and the files a view of an overlay may stand on.
#include "platform/overlay_layers.h"

namespace platform {
namespace {

bool IsOctalEscape(std::string_view text, size_t at) {
  return at + 3 < text.size() && text[at] == '\\' && text[at + 1] >= '0' && text[at + 1] <= '3' &&
         text[at + 2] >= '0' && text[at + 2] <= '7' && text[at + 3] >= '0' && text[at + 3] <= '7';
}

// One character of an option as the kernel shows it: an octal escape or itself. `literal`
// tells a character written as an escape (a ':' so written divides no folders).
char NextChar(std::string_view text, size_t& at, bool& literal) {
  if (IsOctalEscape(text, at)) {
    const char c = static_cast<char>((text[at + 1] - '0') * 64 + (text[at + 2] - '0') * 8 +
                                     (text[at + 3] - '0'));
    at += 4;
    literal = true;
    return c;
  }
  literal = false;
  return text[at++];
}

// Splits an option's value into folder names: the mount table's octal escapes decoded,
// the overlay's own backslash escapes undone, and (when `split`) divided at each ':' that
// neither escape wrote. Empty names (the "::" before data-only layers) are dropped.
std::vector<std::string> SplitFolders(std::string_view value, bool split) {
  std::vector<std::string> folders;
  std::string folder;
  size_t at = 0;
  while (at < value.size()) {
    bool literal = false;
    char c = NextChar(value, at, literal);
    if (c == '\\') {
      // The overlay's escape: the next character stands for itself.
      if (at >= value.size()) break;
      c = NextChar(value, at, literal);
      literal = true;
    }
    if (split && c == ':' && !literal) {
      if (!folder.empty()) folders.push_back(std::move(folder));
      folder.clear();
      continue;
    }
    folder.push_back(c);
  }
  if (!folder.empty()) folders.push_back(std::move(folder));
  return folders;
}

std::vector<std::string_view> SplitOptions(std::string_view options) {
  std::vector<std::string_view> parts;
  while (!options.empty()) {
    const size_t comma = options.find(',');
    parts.push_back(options.substr(0, comma));
    options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
  }
  return parts;
}

// True when `path` is `dir` or lies below it.
bool IsWithin(std::string_view path, std::string_view dir) {
  if (dir == "/") return !path.empty() && path.front() == '/';
  if (path.size() < dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
  return path.size() == dir.size() || path[dir.size()] == '/';
}

}  // namespace

OverlayLayers ParseOverlayLayers(std::string_view superOptions) {
  OverlayLayers layers;
  for (const std::string_view option : SplitOptions(superOptions)) {
    const size_t equals = option.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = option.substr(0, equals);
    const std::string_view value = option.substr(equals + 1);
    if (key == "upperdir") {
      const std::vector<std::string> folders = SplitFolders(value, false);
      if (!folders.empty()) layers.upper = folders.front();
    } else if (key == "lowerdir" || key == "lowerdir+" || key == "datadir+") {
      for (std::string& folder : SplitFolders(value, key == "lowerdir"))
        layers.lowers.push_back(std::move(folder));
    }
  }
  return layers;
}

OverlayMounts::OverlayMounts(const std::vector<MountInfoEntry>& table) {
  for (const MountInfoEntry& entry : table) {
    if (entry.fsType != "overlay") continue;
    OverlayLayers named = ParseOverlayLayers(entry.superOptions);
    Mount mount{entry.device, entry.root, entry.mountPoint, {}};
    if (!named.upper.empty()) mount.layers.push_back(std::move(named.upper));
    for (std::string& lower : named.lowers) mount.layers.push_back(std::move(lower));
    std::erase_if(mount.layers, [](const std::string& layer) { return layer.front() != '/'; });
    if (!mount.layers.empty()) mounts_.push_back(std::move(mount));
  }
}

OverlayMounts OverlayMounts::OfThisProcess() { return OverlayMounts(ReadMountInfo()); }

std::vector<std::string> OverlayMounts::BackingPaths(const std::string& directory,
                                                     uint64_t directoryDevice,
                                                     std::string_view name) const {
  // The overlay's mount (of those showing its device, the deepest that holds the
  // directory: one overlay may be mounted at several places).
  const Mount* holder = nullptr;
  for (const Mount& mount : mounts_) {
    if (mount.device != directoryDevice || !IsWithin(directory, mount.mountPoint)) continue;
    if (holder == nullptr || mount.mountPoint.size() > holder->mountPoint.size()) holder = &mount;
  }
  std::vector<std::string> paths;
  if (holder == nullptr) return paths;
  // The entry's path inside the overlay, from its root down.
  std::string inside =
      holder->mountPoint == "/" ? directory : directory.substr(holder->mountPoint.size());
  if (holder->root != "/") inside.insert(0, holder->root);
  if (inside.empty() || inside.back() != '/') inside.push_back('/');
  inside.append(name);
  if (inside.front() != '/') inside.insert(0, 1, '/');
  for (const std::string& layer : holder->layers) {
    std::string path = layer;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") path.clear();
    paths.push_back(path + inside);
  }
  return paths;
}

}  // namespace platform

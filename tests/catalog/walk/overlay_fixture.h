// Test helper: a folder everyone may write holding root's files, and an overlay over it,
// mounted in a child's own mount namespace; the check then runs as an ordinary user.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "catalog/seams/scan_fixture.h"
#include "platform/mount_namespace.h"
#include "platform/unprivileged.h"

class SharedFolderWithOverlay {
 public:
  // `files` (name, contents) are written to the shared folder, owned by the one running
  // the test (root).
  explicit SharedFolderWithOverlay(
      std::initializer_list<std::pair<std::string, std::string>> files) {
    ::chmod(dir_.Root().c_str(), 0755);  // the ordinary user must reach the folders
    shared_ = dir_.MakeDir("shared");
    upper_ = dir_.MakeDir("upper");
    work_ = dir_.MakeDir("work");
    view_ = dir_.MakeDir("view");
    for (const std::string& folder : {shared_, upper_}) ::chmod(folder.c_str(), 0777);
    for (const auto& [name, contents] : files)
      ::chmod(dir_.Write("shared/" + name, contents).c_str(), 0644);
  }

  const std::string& Shared() const { return shared_; }
  const std::string& View() const { return view_; }
  ScratchDir& Dir() { return dir_; }

  // Runs `check` as the ordinary user in a child with the overlay mounted on View() (the
  // shared folder its lower layer): 0 when it held, mount_namespace::kCannotMount when
  // the overlay could not be made here.
  int RunAsUser(const std::function<bool()>& check) const {
    return mount_namespace::InChild([&] {
      const std::string options =
          "lowerdir=" + shared_ + ",upperdir=" + upper_ + ",workdir=" + work_;
      if (::mount("overlay", view_.c_str(), "overlay", 0, options.c_str()) != 0)
        return mount_namespace::kCannotMount;
      return unprivileged::Run(check) ? 0 : 1;
    });
  }

  // The contents of a file, or "<missing>".
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  ScratchDir dir_;
  std::string shared_, upper_, work_, view_;
};

// A check's failed expectation, told on standard error from the child that runs it.
inline bool Holds(bool condition, const std::string& what) {
  if (!condition) std::fprintf(stderr, "not so: %s\n", what.c_str());
  return condition;
}

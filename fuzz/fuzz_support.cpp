// Scratch folder, quiet logs and the catalogue for the fuzz harnesses.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "msg/error_log.h"
#include "msg/msg_file.h"
#include "msg/screen_port.h"

namespace fuzz {
namespace {

// Owns the scratch folder: made when first asked for, removed at exit.
class Scratch {
 public:
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/gemellix-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::cerr << "cannot make a scratch folder " << pattern << '\n';
      std::abort();
    }
    path_ = pattern;
    ErrLogName = path_ + "/GEMELLIX.ERR";
  }
  ~Scratch() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A screen of the usual size that shows nothing.
class SilentScreen : public ScreenPort {
 public:
  void WriteText(int, int, std::string_view, uint8_t) override {}
  void ShowErrorBox(std::string_view, std::string_view) override {}
  int Width() const override { return 80; }
  int Height() const override { return 25; }
};

}  // namespace

void QuietReports() {
  static SilentScreen screen;
  SetScreenPort(&screen);
}

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.Path();
}

std::string ScratchPath(std::string_view name) { return ScratchDir() + "/" + std::string(name); }

std::string WriteScratch(std::string_view name, std::string_view bytes) {
  const std::string path = ScratchPath(name);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot write a scratch file", path);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail("cannot write a scratch file", path);
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

std::string ReadWhole(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fd);
  return out;
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const size_t end = std::min(text.find(separator), text.size());
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return pieces;
}

void UseProgramCatalogue() {
  // Compiled into the scratch folder, so that it goes with it even when a crash ends the
  // process before its destructors run.
  const std::string msx = ScratchPath("PROGRAM.MSX");
  if (!TMsgFile::Compile(msx, GEMELLIX_SOURCE_DIR "/data/ENGLISH.MSG", kMsgSignature))
    Fail("cannot compile the program's language file");
  MsgFile = TMsgFile::Open(msx, 100, kMsgSignature);
  if (!MsgFile) Fail("cannot open the program's compiled language file");
}

namespace {

// The checks GEMELLIX_FUZZ_KNOWN names, one a line.
bool IsKnown(std::string_view what) {
  const char* known = std::getenv("GEMELLIX_FUZZ_KNOWN");
  if (known == nullptr) return false;
  for (const std::string_view line : SplitAt(known, '\n'))
    if (line == what) return true;
  return false;
}

// Appends `what` to the failures file, once per process and message.
void NoteKnown(std::string_view what) {
  static std::set<std::string, std::less<>> noted;
  if (!noted.insert(std::string(what)).second) return;
  const char* failures = std::getenv("GEMELLIX_FUZZ_FAILURES");
  if (failures == nullptr) return;
  const int fd = open(failures, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = std::string(what) + "\n";
  if (write(fd, line.data(), line.size()) < 0) std::cerr << "cannot note a known fault\n";
  close(fd);
}

}  // namespace

void Fail(std::string_view what, std::string_view detail) {
  if (IsKnown(what)) {
    NoteKnown(what);
    throw KnownFault{};
  }
  std::cerr << "FUZZ CHECK FAILED: " << what << '\n';
  if (!detail.empty()) std::cerr << detail << '\n';
  std::cerr.flush();
  // abort() runs no destructors: the scratch folder is removed here.
  std::error_code error;
  std::filesystem::remove_all(ScratchDir(), error);
  std::abort();
}

}  // namespace fuzz

// Cells and bytes the terminal backend writes for a full change and for no change;
// with --show, a colour chart and key echo on the real terminal, for checking by hand.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "ui/term/keys.h"
#include "ui/term/screen.h"
#include "ui/term/terminal_backend.h"

namespace {

// Reads the terminal's side of the pty all the time, as a terminal would, so a large
// update never blocks on a full pty buffer.
class PtyReader {
 public:
  explicit PtyReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~PtyReader() {
    stop_ = true;
    thread_.join();
  }
  // Bytes received since the last call, once the output has settled.
  long Take() {
    long seen = -1;
    while (seen != total_.load()) {
      seen = total_.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    long taken = seen - taken_;
    taken_ = seen;
    return taken;
  }
  // Characters the terminal printed since the last call: all bytes but control
  // sequences and control characters.
  long TakePrinted() {
    Take();
    std::lock_guard<std::mutex> lock(mutex_);
    long printed = 0;
    size_t i = 0;
    while (i < data_.size()) {
      auto c = static_cast<unsigned char>(data_[i]);
      if (c == 0x1B && i + 1 < data_.size() && data_[i + 1] == '[') {
        i += 2;
        while (i < data_.size() && !(data_[i] >= 0x40 && data_[i] <= 0x7E)) ++i;
        ++i;
      } else if (c == 0x1B) {
        i += 2;  // a two-byte escape such as a character set choice
        if (i <= data_.size() && (data_[i - 1] == '(' || data_[i - 1] == ')')) ++i;
      } else {
        if (c >= 0x20 && (c & 0xC0) != 0x80) ++printed;  // count UTF-8 lead bytes only
        ++i;
      }
    }
    data_.clear();
    return printed;
  }

 private:
  void Run() {
    char bytes[65536];
    while (!stop_) {
      pollfd poller{fd_, POLLIN, 0};
      if (poll(&poller, 1, 10) <= 0) continue;
      ssize_t got = read(fd_, bytes, sizeof bytes);
      if (got > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        data_.append(bytes, static_cast<size_t>(got));
        total_ += got;
      }
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<long> total_{0};
  long taken_ = 0;
  std::mutex mutex_;
  std::string data_;
  std::thread thread_;
};

void FillPattern(ui::ScreenBuffer& buffer, int round) {
  for (int row = 1; row <= buffer.Height(); ++row)
    for (int col = 1; col <= buffer.Width(); ++col)
      buffer.Put(col, row, static_cast<char32_t>('A' + (col + row + round) % 26),
                 static_cast<uint8_t>((col + round) % 15 + 1));
}

int Measure() {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  if (!std::getenv("TERM")) setenv("TERM", "xterm-256color", 1);
  // The device-attributes answer, ready before it is asked for, ends the start-up query.
  const char answer[] = "\x1b[?62c";
  if (write(master, answer, sizeof answer - 1) < 0) return 1;
  auto backend = ui::TerminalBackend::Open(slave, slave);
  if (!backend) {
    std::fprintf(stderr, "cannot open the terminal backend on a pty\n");
    return 1;
  }
  PtyReader reader(master);
  reader.TakePrinted();
  ui::ScreenBuffer buffer(80, 25);
  const int rounds = 200;
  long bytes = 0;
  long cellsBefore = backend->CellsWritten();
  auto start = std::chrono::steady_clock::now();
  for (int round = 1; round <= rounds; ++round) {
    FillPattern(buffer, round);
    backend->Present(buffer);
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  bytes = reader.Take();
  long printed = reader.TakePrinted();
  long fullCells = backend->CellsWritten() - cellsBefore;

  long cellsAtRest = backend->CellsWritten();
  backend->Present(buffer);
  long restBytes = reader.Take();
  long restCells = backend->CellsWritten() - cellsAtRest;

  double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  std::printf(
      "full 80x25 change: %.2f cells per cell per round, %.0f bytes per round, %.3f ms per round\n",
      static_cast<double>(fullCells) / (rounds * 80.0 * 25.0), static_cast<double>(bytes) / rounds,
      ms / rounds);
  std::printf("characters printed by the terminal: %.2f per cell per round\n",
              static_cast<double>(printed) / (rounds * 80.0 * 25.0));
  std::printf("unchanged redraw: %ld cells, %ld bytes\n", restCells, restBytes);
  backend.reset();
  close(slave);
  close(master);
  bool ok = fullCells == rounds * 80L * 25L && printed == rounds * 80L * 25L && restCells == 0 &&
            restBytes == 0;
  std::printf("%s\n", ok ? "each changed cell written once; nothing for no change"
                         : "MISMATCH: cells written more than once, or output at rest");
  return ok ? 0 : 1;
}

// The colour chart: every PC attribute once, code page 437 frames, and the key codes.
int Show() {
  auto backend = ui::TerminalBackend::Open();
  if (!backend) {
    std::fprintf(stderr, "no terminal\n");
    return 1;
  }
  ui::ScreenBuffer buffer(backend->Width(), backend->Height());
  auto draw = [&](const std::string& status) {
    buffer.Fill({1, 1, buffer.Width(), buffer.Height()}, U' ', 0x07);
    for (int bg = 0; bg < 16; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        char text[4];
        std::snprintf(text, sizeof text, "%X%X", bg, fg);
        buffer.WriteText(2 + fg * 3, 2 + bg, text, static_cast<uint8_t>(bg << 4 | fg));
      }
    buffer.PutCp437(52, 2, 0xC9, 0x1F);
    for (int col = 53; col < 70; ++col) buffer.PutCp437(col, 2, 0xCD, 0x1F);
    buffer.PutCp437(70, 2, 0xBB, 0x1F);
    buffer.WriteText(52, 3, "\xb0\xb1\xb2 \xfb \x07 \x0f \x04 caf\xc3\xa9 \xe4\xb8\xad", 0x1F);
    buffer.WriteText(2, 20, status, 0x0E);
    buffer.WriteText(2, 22, backend->KittyKeys() ? "kitty keys" : "modifyOtherKeys", 0x07);
    buffer.WriteText(2, 23, "Esc twice quits", 0x07);
    backend->Present(buffer);
  };
  draw("press keys");
  int escapes = 0;
  while (escapes < 2) {
    if (backend->TakeResize()) {
      buffer.Resize(backend->Width(), backend->Height());
      draw("resized");
    }
    auto event = backend->PollKey();
    if (!event) {
      platform::SleepMs(10);
      continue;
    }
    escapes = event->code == key::Esc ? escapes + 1 : 0;
    char text[80];
    std::snprintf(text, sizeof text, "key 0x%04X at %d,%d shift 0x%02X   ", event->code, event->col,
                  event->row, backend->ShiftState());
    draw(text);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--show") == 0) return Show();
  return Measure();
}

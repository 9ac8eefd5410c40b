// The memory backend and the display over it: keys in, cells out, resize, beeps.
#include "ui/term/memory_backend.h"

#include <gtest/gtest.h>

#include "platform/beep.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"

namespace ui {
namespace {

// Clicks wait in the same queue as keys, so two keys and one click count as three pending entries
// and leave in the order they were pushed. An empty queue answers with an empty optional, so a
// result may be dereferenced only while an entry is known to be waiting.
TEST(MemoryBackendTest, KeysAndClicksComeOutInOrder) {
  MemoryBackend backend;
  EXPECT_FALSE(backend.PollKey());
  backend.PushKeys({key::F(1), key::Esc});
  backend.PushMouse(key::MouseLeft, 12, 3);
  EXPECT_EQ(backend.PendingKeys(), 3u);
  EXPECT_EQ(backend.PollKey()->code, key::F(1));
  EXPECT_EQ(backend.PollKey()->code, key::Esc);
  auto click = backend.PollKey();
  ASSERT_TRUE(click);
  EXPECT_EQ(click->code, key::MouseLeft);
  EXPECT_EQ(click->col, 12);
  EXPECT_EQ(click->row, 3);
  EXPECT_FALSE(backend.PollKey());
}

TEST(MemoryBackendTest, PresentCountsOnlyChangedCells) {
  MemoryBackend backend(10, 2);
  ScreenBuffer buffer(10, 2);
  backend.Present(buffer);
  EXPECT_EQ(backend.LastChangedCells(), 20);  // the first picture is all new
  buffer.WriteText(3, 2, "ok", 0x1F);
  backend.Present(buffer);
  // Present compares the buffer with the picture shown before: only the two cells of "ok" differ,
  // and the other 18 are not counted.
  EXPECT_EQ(backend.LastChangedCells(), 2);
  EXPECT_EQ(backend.Row(2), "  ok      ");
  EXPECT_EQ(backend.Shown().At(3, 2).attr, 0x1F);
  backend.Present(buffer);
  EXPECT_EQ(backend.LastChangedCells(), 0);
  backend.Suspend();
  backend.Resume();
  backend.Present(buffer);
  EXPECT_EQ(backend.LastChangedCells(), 20);  // after lending the terminal, all again
  // Presents counts each call, also the one that changed nothing; the total adds up as 20 + 2 + 0
  // + 20 = 42.
  EXPECT_EQ(backend.Presents(), 4);
  EXPECT_EQ(backend.TotalChangedCells(), 42);
  EXPECT_EQ(backend.Suspends(), 1);
  EXPECT_EQ(backend.Resumes(), 1);
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto memory = std::make_unique<MemoryBackend>(80, 25);
    // The pointer must be taken before the move, which hands ownership to the display and leaves
    // memory empty. It lets a test play the terminal side, and must not be used once the display
    // has been removed.
    backend_ = memory.get();
    InstallDisplay(std::move(memory));
  }
  // One test removes the display itself, so this can run with none installed and has to be
  // harmless then.
  void TearDown() override { RemoveDisplay(); }
  MemoryBackend* backend_ = nullptr;
};

TEST_F(DisplayTest, FlushShowsTheBuffer) {
  Display* display = TheDisplay();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->Width(), 80);
  EXPECT_EQ(display->Height(), 25);
  display->Buffer().WriteText(1, 1, "Gemellix", 0x1E);
  // Writing to the buffer alone presents nothing; the text reaches the backend only with Flush.
  EXPECT_EQ(backend_->Presents(), 0);
  display->Flush();
  EXPECT_EQ(backend_->Row(1).substr(0, 8), "Gemellix");
}

// What the before-flush callback draws is in the very flush that called it.
TEST_F(DisplayTest, TheBeforeFlushCallbackDrawsIntoTheFlushThatCallsIt) {
  Display* display = TheDisplay();
  int calls = 0;
  display->SetBeforeFlush([&] {
    ++calls;
    TheDisplay()->Buffer().WriteText(1, 2, "held", 0x1E);
  });
  display->Flush();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(backend_->Row(2).substr(0, 4), "held");
  // A null callback clears the earlier one, so the next Flush leaves calls at 1.
  display->SetBeforeFlush(nullptr);
  display->Flush();
  EXPECT_EQ(calls, 1);
}

TEST_F(DisplayTest, ResizeResizesTheBufferAndAsksForARedraw) {
  Display* display = TheDisplay();
  int redrawWidth = 0;
  int redrawHeight = 0;
  display->SetRedraw([&](int width, int height) {
    redrawWidth = width;
    redrawHeight = height;
    // The buffer already has its new size when the callback runs, so a redraw can draw into it at
    // once.
    EXPECT_EQ(TheDisplay()->Buffer().Width(), width);
  });
  backend_->PushKey(key::Enter);
  backend_->SimulateResize(100, 30);
  // One PollKey deals with both events: it runs the redraw for the new size and still returns the
  // Enter that was queued before it.
  auto event = display->PollKey();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->code, key::Enter);
  EXPECT_EQ(redrawWidth, 100);
  EXPECT_EQ(redrawHeight, 30);
  EXPECT_EQ(display->Width(), 100);
  EXPECT_EQ(display->Height(), 30);
  // the resize is reported once
  redrawWidth = 0;
  EXPECT_FALSE(display->PollKey());
  EXPECT_EQ(redrawWidth, 0);
}

TEST_F(DisplayTest, ATooSmallTerminalShowsTheNoticeUntilTheScreenFitsAgain) {
  Display* display = TheDisplay();
  int redraws = 0;
  display->SetRedraw([&](int, int) { ++redraws; });
  display->SetMinimumSize(80, 25, "Enlarge the terminal to at least 80 columns and 25 rows.");
  display->Buffer().WriteText(1, 1, "the list", 0x1E);
  display->ShowCursor(5, 3);
  display->Flush();

  backend_->SimulateResize(30, 20);
  backend_->PushKey(key::Down);
  EXPECT_FALSE(display->PollKey());  // keys are swallowed while the screen cannot show
  EXPECT_EQ(backend_->PendingKeys(), 0u);
  EXPECT_TRUE(display->TooSmall());
  EXPECT_EQ(backend_->Shown().Width(), 30);
  EXPECT_EQ(backend_->Row(9), std::string(30, ' '));
  EXPECT_EQ(backend_->Row(10), "  Enlarge the terminal to at  ");
  EXPECT_EQ(backend_->Row(11), "least 80 columns and 25 rows. ");
  EXPECT_EQ(backend_->Shown().At(3, 10).attr, 0x07);
  EXPECT_FALSE(backend_->CursorVisible());
  // drawing goes on in the buffer, at its old size, but does not reach the terminal
  EXPECT_EQ(display->Width(), 80);
  display->Buffer().WriteText(1, 2, "meanwhile", 0x07);
  display->Flush();
  EXPECT_EQ(backend_->Row(10), "  Enlarge the terminal to at  ");

  backend_->SimulateResize(90, 20);  // wide enough, still too low
  display->PollKey();
  EXPECT_TRUE(display->TooSmall());
  backend_->SimulateResize(80, 25);
  display->PollKey();
  EXPECT_FALSE(display->TooSmall());
  EXPECT_EQ(redraws, 0);  // the size it was drawn for: shown again as it stands
  // No Flush is called here: the PollKey that finds the screen large enough presents the buffer
  // itself, with what was drawn meanwhile, and brings the cursor back.
  EXPECT_EQ(backend_->Row(1).substr(0, 8), "the list");
  EXPECT_EQ(backend_->Row(2).substr(0, 9), "meanwhile");
  EXPECT_TRUE(backend_->CursorVisible());
  EXPECT_EQ(backend_->CursorCol(), 5);

  backend_->SimulateResize(70, 20);
  display->PollKey();
  backend_->SimulateResize(100, 30);  // back at another size: redrawn for it
  display->PollKey();
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(display->Width(), 100);
}

TEST_F(DisplayTest, CursorShiftStateAndColourPassThrough) {
  Display* display = TheDisplay();
  EXPECT_FALSE(backend_->CursorVisible());
  display->ShowCursor(5, 7);
  EXPECT_TRUE(backend_->CursorVisible());
  EXPECT_EQ(backend_->CursorCol(), 5);
  EXPECT_EQ(backend_->CursorRow(), 7);
  // GotoXY only moves the cursor; whether it is visible stays as ShowCursor or HideCursor left it.
  display->GotoXY(9, 2);
  EXPECT_EQ(backend_->CursorCol(), 9);
  EXPECT_TRUE(backend_->CursorVisible());
  display->HideCursor();
  EXPECT_FALSE(backend_->CursorVisible());
  backend_->SetShiftState(key::kCtrl);
  EXPECT_EQ(display->ShiftState(), key::kCtrl);
  backend_->SetColor(false);
  EXPECT_FALSE(display->IsColor());
}

TEST_F(DisplayTest, BeepsGoToTheBackendWhileInstalled) {
  platform::Beep(880, 200);
  ASSERT_EQ(backend_->Beeps().size(), 1u);
  EXPECT_EQ(backend_->Beeps()[0], std::make_pair(880, 200));
  RemoveDisplay();
  EXPECT_EQ(TheDisplay(), nullptr);
  platform::Beep(440, 100);  // silent now, and nothing dangles
}

}  // namespace
}  // namespace ui

// Help: the help file, showing and scrolling a topic, and the reports for a missing one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "msg/error_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/screen_port.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/help_window.h"

namespace ui {
namespace {

using testing::ScreenTest;

// Tests help from the file format up to the window. The first tests parse and load help files
// without a screen and read failures from LastStatus. The window tests write a small help file,
// start help on it and call ShowHelp, which returns once a key or click closes the window. As the
// window is gone by then, an idle hook copies the screen while it is still open, and a recording
// port collects error reports.
TEST(HelpFileTest, ParsesTopicsTitlesAndTextAsWritten) {
  // The input covers the edge cases: a topic line inside a comment, a blank line within and after
  // a text, CR LF line ends, and a word that merely begins like the topic marker.
  auto file = THelpFile::Parse(
      "; comment\n; .topic 9 not a topic\n.topic 7 Index\nfirst\n\n  indented\n\n"
      ".topic 300 Questions\r\nsecond\r\n.topicx 5 no\n");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->Count(), 2u);
  ASSERT_NE(file->Find(7), nullptr);
  EXPECT_EQ(file->Find(7)->title, "Index");
  // The blank line between texts stays and indentation is kept, but the blank line before the next
  // topic is dropped.
  EXPECT_EQ(file->Find(7)->lines, (std::vector<std::string>{"first", "", "  indented"}));
  EXPECT_EQ(file->Find(300)->lines, (std::vector<std::string>{"second", ".topicx 5 no"}));
  EXPECT_EQ(file->Find(9), nullptr);
}

TEST(HelpFileTest, AFileWithoutTopicsIsRefused) {
  // Cleared first, so the code checked below must come from this call.
  LastStatus = 0;
  EXPECT_FALSE(THelpFile::Parse("; only comments\n").has_value());
  EXPECT_EQ(LastStatus, 8220);
}

TEST(HelpFileTest, AFifoOrDirectoryIsAHelpFileThatCannotBeOpened) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gemellix-help-" + std::to_string(getpid()));
  // The directory carries a help file's name, so the name alone can't give it away.
  std::filesystem::create_directories(dir / "GEMELLIX.HLP");
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here. A
  // loader that simply opened it would hang the test.
  ASSERT_EQ(mkfifo((dir / "FIFO.HLP").c_str(), 0600), 0);
  for (const char* name : {"GEMELLIX.HLP", "FIFO.HLP"}) {
    LastStatus = 0;
    EXPECT_FALSE(THelpFile::Load((dir / name).string()).has_value()) << name;  // and never waits
    EXPECT_EQ(LastStatus, 5) << name;
  }
  std::filesystem::remove_all(dir);
}

TEST(HelpFileTest, TheExtensionIsForcedToHlp) {
  EXPECT_EQ(WithHelpExtension("/opt/g/GEMELLIX.TXT"), "/opt/g/GEMELLIX.HLP");
  // The dot in the folder name g.d must not be taken for an extension: the file has none, so one
  // is added.
  EXPECT_EQ(WithHelpExtension("/opt/g.d/help"), "/opt/g.d/help.HLP");
  EXPECT_EQ(WithHelpExtension("GEMELLIX.HLP"), "GEMELLIX.HLP");
}

TEST(HelpFileTest, TheShippedHelpFileHasTheMenuTopics) {
  auto file = THelpFile::Load(std::string(GEMELLIX_DATA_DIR) + "/GEMELLIX.HLP");
  ASSERT_TRUE(file.has_value());
  for (int32_t topic : {1, 2, 3, 4, 5, 6, 7, 8, 250, 300})
    EXPECT_NE(file->Find(topic), nullptr) << topic;
}

// Records ERROR boxes instead of showing them.
class RecordingPort : public ScreenPort {
 public:
  void WriteText(int, int, std::string_view, uint8_t) override {}
  void ShowErrorBox(std::string_view l1, std::string_view l2) override {
    // Copies the text, since a string_view may point to a string that ends with the call.
    boxes.emplace_back(std::string(l1), std::string(l2));
  }
  int Width() const override { return 80; }
  int Height() const override { return 25; }
  std::vector<std::pair<std::string, std::string>> boxes;
};

class HelpWindowTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("gemellix_help_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ErrLogName = (dir_ / "GEMELLIX.ERR").string();
    std::ofstream out(dir_ / "TEST.HLP");
    out << "; test topics\n.topic 7 Long topic\n";
    // Topic 7 has 40 lines, far more than the window's 14 text rows, so it scrolls; topic 8 has
    // one line and fits.
    for (int i = 1; i <= 40; ++i) out << "line " << i << "\n";
    out << ".topic 8 Short\nonly line\n";
    out.close();
    SetScreenPort(&port_);
    shown_.reset();
    self_ = this;
  }
  void TearDown() override {
    // Help stops first, while its port and folder still exist.
    StopHelp();
    SetScreenPort(nullptr);
    ErrLogName.clear();
    std::filesystem::remove_all(dir_);
    ScreenTest::TearDown();
  }
  // Takes the screen the first time the help window waits with no key left, then sends
  // the given keys (the last of which should close it).
  void CaptureThen(std::vector<uint16_t> keys) {
    // Call this before ShowHelp, which blocks until the window closes. Keys pushed beforehand are
    // used up first, so the picture shows their effect, and the keys given here follow once it is
    // taken.
    after_ = std::move(keys);
    IdleProc = [] {
      // The hook runs repeatedly; the check on shown_ makes it take one picture and send its keys
      // once. A test wanting another picture has to reset shown_ first.
      if (self_->term_->PendingKeys() != 0 || self_->shown_) return;
      self_->shown_ = TheDisplay()->Buffer();
      for (uint16_t k : self_->after_) self_->term_->PushKey(k);
    };
  }
  // Column 1 lands at index 0, so substr(2, ...) in the tests starts at screen column 3, where the
  // text begins. Characters outside ASCII, such as frame lines, become '#' to keep one byte per
  // column. A picture must have been taken.
  std::string ShownRow(int row) {
    std::string out;
    for (int col = 1; col <= 80; ++col) {
      const char32_t c = shown_->At(col, row).ch;
      out += c < 0x80 ? static_cast<char>(c) : '#';
    }
    return out;
  }
  std::string HelpPath() { return (dir_ / "TEST.TXT").string(); }  // opened as TEST.HLP

  // The idle hook captures nothing, so it reaches the running fixture through this pointer.
  static inline HelpWindowTest* self_ = nullptr;
  std::filesystem::path dir_;
  RecordingPort port_;
  std::optional<ScreenBuffer> shown_;
  std::vector<uint16_t> after_;
};

TEST_F(HelpWindowTest, ShowsTheTopicInItsWindowAndTakesItDownAfterwards) {
  // A screen full of x makes leftovers of the window visible in the comparison at the end.
  Buf().Fill(Rect{1, 1, 80, 25}, U'x', 0x70);
  ASSERT_TRUE(StartHelp(HelpPath(), -1, -1, -1, -1, -1, -1));
  EXPECT_EQ(HelpFileName, (dir_ / "TEST.HLP").string());
  CaptureThen({key::Esc});
  ShowHelp(7);
  ASSERT_TRUE(shown_.has_value());
  // Inner area columns 2..78, rows 8..22: the title first, then the text.
  EXPECT_EQ(ShownRow(8).substr(2, 10), "Long topic");
  EXPECT_EQ(ShownRow(9).substr(2, 6), "line 1");
  // The title takes row 8, which leaves rows 9 to 22 for 14 lines of text.
  EXPECT_EQ(ShownRow(22).substr(2, 7), "line 14");
  EXPECT_EQ(HelpWindow, nullptr);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), std::string(80, 'x')) << row;
}

TEST_F(HelpWindowTest, ScrollsWithTheArrowAndPageKeys) {
  struct Case {
    std::vector<uint16_t> keys;
    std::string firstTextRow;
  };
  const Case cases[] = {
      {{key::Down}, "line 2"},
      {{key::Down, key::Up, key::Up}, "line 1"},
      {{key::PgDn}, "line 15"},
      {{key::End}, "line 27"},  // the last page: lines 27..40
      {{key::End, key::PgDn, key::Down}, "line 27"},
      {{key::End, key::Home}, "line 1"},
  };
  StartHelp(HelpPath(), -1, -1, -1, -1, -1, -1);
  for (const Case& c : cases) {
    shown_.reset();
    std::vector<uint16_t> keys = c.keys;
    term_->PushKeys({});
    for (uint16_t k : keys) term_->PushKey(k);
    CaptureThen({key::Esc});
    ShowHelp(7);  // rebuilt for every request
    ASSERT_TRUE(shown_.has_value());
    EXPECT_EQ(ShownRow(9).substr(2, c.firstTextRow.size() + 1), c.firstTextRow + " ")
        << c.keys.size();
  }
}

TEST_F(HelpWindowTest, FrameShowsTitleHeadersVersionAndIndicator) {
  // The frame texts come from the message catalogue, so it must be loaded before StartHelp gets
  // the message numbers.
  ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  PrgRev = "1.0";
  ASSERT_TRUE(StartHelp(HelpPath(), kMsgHelpMore, kMsgHelpEnd, kMsgHelpTop, kMsgHelpEscCloses,
                        kMsgHelpTitle, kMsgHelpScrollKeys));
  CaptureThen({key::Esc});
  ShowHelp(7);
  ASSERT_TRUE(shown_.has_value());
  const std::string top = ShownRow(7), bottom = ShownRow(23);
  EXPECT_NE(top.find(GetMsg(kMsgHelpTitle)), std::string::npos) << top;
  // At the top of a long topic the indicator joins two words, for being at the top and for having
  // more below.
  EXPECT_NE(top.find(" " + GetMsg(kMsgHelpTop) + "/" + GetMsg(kMsgHelpMore) + " "),
            std::string::npos)
      << top;
  EXPECT_NE(bottom.find(GetMsg(kMsgHelpEscCloses)), std::string::npos) << bottom;
  EXPECT_NE(bottom.find(GetMsg(kMsgHelpScrollKeys)), std::string::npos) << bottom;
  EXPECT_NE(bottom.find(" PrgVer : 1.0"), std::string::npos) << bottom;
  // On the last page the indicator says so.
  shown_.reset();
  CaptureThen({key::Esc});
  // Queued before ShowHelp, so End is handled before the first idle moment and the picture shows
  // the last page.
  term_->PushKey(key::End);
  ShowHelp(7);
  ASSERT_TRUE(shown_.has_value());
  EXPECT_NE(ShownRow(7).find(" " + GetMsg(kMsgHelpEnd) + " "), std::string::npos) << ShownRow(7);
  // A topic that fits shows no indicator.
  shown_.reset();
  CaptureThen({key::Esc});
  ShowHelp(8);
  EXPECT_EQ(ShownRow(7).find(GetMsg(kMsgHelpTop)), std::string::npos) << ShownRow(7);
  // The version text and the catalogue are globals that would otherwise carry over into later
  // tests.
  PrgRev.clear();
  MsgFile.reset();
}

TEST_F(HelpWindowTest, ClickOnTheCloseSpotLeaves) {
  ASSERT_TRUE(StartHelp(HelpPath(), -1, -1, -1, -1, -1, -1));
  term_->PushMouse(key::MouseLeft, 79, 20);  // the scroll bar, low: a page down
  term_->PushMouse(key::MouseLeft, 3, 7);    // the close spot at the top left
  ShowHelp(7);
  // An empty queue shows that the first click didn't close the window: both clicks were read.
  EXPECT_EQ(term_->PendingKeys(), 0u);
  EXPECT_EQ(HelpWindow, nullptr);
}

TEST_F(HelpWindowTest, AskingTwiceRebuildsAndShowsTheSameTopic) {
  ASSERT_TRUE(StartHelp(HelpPath(), -1, -1, -1, -1, -1, -1));
  for (int i = 0; i < 2; ++i) {
    shown_.reset();
    CaptureThen({key::Esc});
    ShowHelp(8);
    ASSERT_TRUE(shown_.has_value()) << i;
    EXPECT_EQ(ShownRow(9).substr(2, 9), "only line");
    EXPECT_EQ(HelpWindow, nullptr);
  }
  EXPECT_TRUE(port_.boxes.empty());
}

TEST_F(HelpWindowTest, MissingFileIsReportedOnceAtStartAndThenAtEveryRequest) {
  const std::string missing = (dir_ / "NONE.HLP").string();
  EXPECT_FALSE(StartHelp(missing, -1, -1, -1, -1, -1, -1));
  ASSERT_EQ(port_.boxes.size(), 1u);
  EXPECT_EQ(port_.boxes[0].first, "Unable to initialize help window: ");
  EXPECT_EQ(port_.boxes[0].second, missing + ": etFatal + File not found");
  // Help that failed to start still remembers the file name, and every request reports it again:
  // one box from the start plus two from here makes three.
  ShowHelp(7);
  ShowHelp(7);
  ASSERT_EQ(port_.boxes.size(), 3u);
  EXPECT_EQ(port_.boxes[1].first, "Problem starting help engine: " + missing);
  EXPECT_EQ(port_.boxes[2].first, "Problem starting help engine: " + missing);
  EXPECT_EQ(port_.boxes[2].second, "etFatal + File not found");
  EXPECT_TRUE(std::filesystem::exists(ErrLogName));  // reports are logged
}

TEST_F(HelpWindowTest, UnknownTopicIsRefusedWithItsError) {
  ASSERT_TRUE(StartHelp(HelpPath(), -1, -1, -1, -1, -1, -1));
  ShowHelp(999);
  ASSERT_EQ(port_.boxes.size(), 1u);
  EXPECT_EQ(port_.boxes[0].second, "etNonFatal + No help for specified topic");
  // The file itself is fine here, so the failure shows up per request: one box, its status in
  // LastStatus, and no window left behind.
  EXPECT_EQ(LastStatus, 18221);
  EXPECT_EQ(HelpWindow, nullptr);
}

}  // namespace
}  // namespace ui

// The file selection dialog on the memory screen: masks, entering directories, accepting and cancelling.
#include "ui/screens/file_dialog.h"
#include "msg/msg_numbers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalog/seams/scan_fixture.h"
#include "msg/msg_file.h"
#include "msg/screen_port.h"
#include "platform/paths.h"
#include "ui/report_catcher.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"

namespace ui {
namespace {

using Names = std::vector<std::string>;

using testing::ReportCatcher;

TEST(FileMaskTest, MasksIgnoreCaseAndEXEMeansAProgram) {
  struct Case {
    const char* name;
    bool executable;
    const char* mask;
    bool matches;
  };
  const Case cases[] = {
      {"Report.txt", false, "*.TXT", true}, {"Report.txt", false, "r*.txt", true},
      {"README", false, "*.*", true},       {"a.c", false, "?.c", true},
      {"notes.md", false, "*.txt", false},  {"less", true, "*.EXE", true},
      {"gcc-12", true, "g*.exe", true},     {"make", true, "g*.EXE", false},
      {"notes.txt", false, "*.EXE", false}, {"setup.exe", false, "*.EXE", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileMatchesMask(c.name, c.executable, c.mask), c.matches) << c.name << " " << c.mask;
}

class FileDialogTest : public testing::ScreenTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void SetUp() override {
    ScreenTest::SetUp();
    dir_.Write("Report.txt", "upper");
    dir_.Write("report.txt", "lower");
    dir_.Write("notes.md", "md");
    dir_.Write("sub/inner.txt", "in");
    dir_.Write("sub/deeper/x.txt", "x");
    dir_.MakeDir("Zeta");
    chmod(dir_.Write("tool", "#!/bin/sh\n").c_str(), 0755);
    chmod(dir_.Write("script.sh", "#!/bin/sh\n").c_str(), 0700);
    symlink("sub", dir_.Path("linked").c_str());
    symlink("nowhere", dir_.Path("dangling").c_str());
  }
  void Type(std::string_view text) {
    for (char c : text) term_->PushKey(static_cast<uint8_t>(c));
  }
  // Empties the name field, which starts with the mask, and types a text there.
  void Retype(std::string_view text, size_t maskLength) {
    for (size_t i = 0; i < maskLength; ++i) term_->PushKey(key::Backspace);
    Type(text);
  }
  // Opens the dialog on a mask in the scratch directory, runs it over the keys pushed so
  // far and a final Esc, and answers it for a look at where it ended.
  std::unique_ptr<TFileDialog> Run(const std::string& mask = "*.*") {
    auto dialog = TFileDialog::Create(10, 5, dir_.Path(mask), " Pick ", 50);
    term_->PushKey(key::Esc);
    dialog->Process();
    return dialog;
  }

  ScratchDir dir_;
};

TEST_F(FileDialogTest, ListsSubdirectoriesAndMatchingFilesSorted) {
  auto dialog = Run("*.txt");
  EXPECT_EQ(dialog->Directory(), dir_.Root());
  EXPECT_EQ(dialog->GetName(), "*.txt");
  // Links count as what they name; one that leads nowhere is left out.
  EXPECT_EQ(dialog->Directories().Names(), (Names{"..", "linked", "sub", "Zeta"}));
  // Names equal but for case sort by their bytes: upper case first.
  EXPECT_EQ(dialog->Files().Names(), (Names{"Report.txt", "report.txt"}));
  dialog->Draw();
  EXPECT_EQ(TextAt(22, 6, 5), "*.txt");
  EXPECT_EQ(TextAt(22, 8, static_cast<int>(dir_.Root().size())), dir_.Root());
  EXPECT_EQ(TextAt(12, 12, 7), "../    ");
  EXPECT_EQ(TextAt(30, 13, 10), "report.txt");
  // The root has nothing above it.
  DirectoryListing root;
  int32_t status = -1;
  ASSERT_TRUE(ReadDirectoryListing("/", "*.*", root, status));
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(root.directories.empty());
  EXPECT_NE(root.directories.front(), "..");
}

TEST_F(FileDialogTest, TypedExeMaskListsOnlyProgramsAndStaysOpen) {
  Retype("*.EXE", 3);
  term_->PushKey(key::Enter);
  auto dialog = Run();
  EXPECT_EQ(dialog->LastCommand(), cmd::Quit);  // Enter did not end it; the Esc after did
  EXPECT_EQ(dialog->Files().Names(), (Names{"script.sh", "tool"}));
  EXPECT_EQ(dialog->Mask(), "*.EXE");
  EXPECT_EQ(dialog->GetName(), "*.EXE");
}

TEST_F(FileDialogTest, ADirectoryNameEntersItKeepingTheMask) {
  struct Case {
    std::string typed;
    std::string directory;
  };
  const Case cases[] = {{"sub", dir_.Path("sub")},
                        {"linked/", dir_.Path("linked")},
                        {"sub/deeper/..", dir_.Path("sub")},
                        {dir_.Path("sub"), dir_.Path("sub")},
                        {"..", platform::JustDirName(dir_.Root())}};
  for (const Case& c : cases) {
    Retype(c.typed, 5);
    term_->PushKey(key::Enter);
    auto dialog = Run("*.txt");
    EXPECT_EQ(dialog->LastCommand(), cmd::Quit) << c.typed;
    EXPECT_EQ(dialog->Directory(), c.directory) << c.typed;
    EXPECT_EQ(dialog->Mask(), "*.txt") << c.typed;
    EXPECT_EQ(dialog->GetName(), "*.txt") << c.typed;
  }
  Retype("sub", 5);
  term_->PushKey(key::Enter);
  EXPECT_EQ(Run("*.txt")->Files().Names(), (Names{"inner.txt"}));
}

TEST_F(FileDialogTest, AcceptedNamesComeBackWholeAndSpelledAsListedOrTyped) {
  struct Case {
    std::vector<uint16_t> keys;
    std::string name;
  };
  const Case cases[] = {
      // The file list: Down to the second file, Enter puts focus on the name, Enter accepts.
      {{key::Tab, key::Tab, key::Tab, key::Down, key::Enter, key::Enter}, dir_.Path("report.txt")},
      {{key::Tab, key::Tab, key::Tab, key::Down, key::Up, key::Enter, key::Enter},
       dir_.Path("Report.txt")},
      {{'R', 'e', 'p', 'o', 'r', 't', '.', 't', 'x', 't', key::Enter}, dir_.Path("Report.txt")},
      // A file that does not exist yet may be named (a new catalogue file).
      {{'s', 'u', 'b', '/', 'N', 'e', 'w', key::Enter}, dir_.Path("sub/New")},
      // The Select button accepts the name too.
      {{'n', 'o', 't', 'e', 's', '.', 'm', 'd', 0x1F00 /* Alt+S */}, dir_.Path("notes.md")},
  };
  for (const Case& c : cases) {
    Retype("", 5);
    for (uint16_t k : c.keys) term_->PushKey(k);
    auto dialog = Run("*.txt");
    EXPECT_EQ(dialog->LastCommand(), cmd::Select) << c.name;
    EXPECT_EQ(dialog->GetName(), c.name);
    // The Esc that Run pushed was not needed.
    while (term_->PendingKeys() > 0) term_->PollKey();
  }
}

TEST_F(FileDialogTest, SelectWithoutANameOrWithAMaskOnTheButtonGoesToTheDirectories) {
  // An empty name: Enter does nothing; the Select button moves to the directory list.
  term_->PushKeys({key::Backspace, key::Backspace, key::Backspace, key::Backspace, key::Backspace,
                   key::Enter, 0x1F00 /* Alt+S */});
  auto dialog = Run("*.txt");
  EXPECT_EQ(dialog->LastCommand(), cmd::Quit);
  EXPECT_EQ(dialog->CurrentControl(), TFileDialog::kDirectoryList);
}

TEST_F(FileDialogTest, TheDirectoryListWritesNamesIntoTheFieldAndEntersOnEnter) {
  // Tab twice to the directory list; Down to "linked" puts that name into the field.
  term_->PushKeys({key::Tab, key::Tab, key::Down});
  auto dialog = Run("*.txt");
  EXPECT_EQ(dialog->GetName(), "linked");
  term_->PushKeys({key::Tab, key::Tab, key::Down, key::Down, key::Enter});
  dialog = Run("*.txt");
  EXPECT_EQ(dialog->Directory(), dir_.Path("sub"));
  EXPECT_EQ(dialog->Files().Names(), (Names{"inner.txt"}));
  // ".." at the top goes up.
  term_->PushKeys({key::Tab, key::Tab, key::Enter});
  dialog = Run("sub/*.txt");
  EXPECT_EQ(dialog->Directory(), dir_.Root());
}

TEST_F(FileDialogTest, ADirectoryTypedIntoItsFieldIsEnteredOnEnter) {
  term_->PushKeys({key::Tab, key::End});
  Type("/sub");
  term_->PushKey(key::Enter);
  auto dialog = Run("*.txt");
  EXPECT_EQ(dialog->LastCommand(), cmd::Quit);
  EXPECT_EQ(dialog->Directory(), dir_.Path("sub"));
}

TEST_F(FileDialogTest, ADirectoryThatCannotBeReadIsReportedAndTheDialogStays) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: every directory can be read";
  ReportCatcher catcher;
  const std::string locked = dir_.MakeDir("locked");
  chmod(locked.c_str(), 0);
  Retype("locked", 5);
  term_->PushKey(key::Enter);
  auto dialog = Run("*.txt");
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(catcher.reports, (std::vector<std::string>{GetMsg(kMsgUnreadableDirectory) + locked}));
  EXPECT_EQ(dialog->LastCommand(), cmd::Quit);
  EXPECT_EQ(dialog->Directory(), dir_.Root());
  EXPECT_EQ(dialog->GetName(), "locked");  // left for the user to correct
}

TEST_F(FileDialogTest, OpeningOnADirectoryThatCannotBeReadReportsItAndShowsEmptyLists) {
  ReportCatcher catcher;
  auto dialog = Run("missing/*.txt");
  EXPECT_EQ(catcher.reports,
            (std::vector<std::string>{GetMsg(kMsgUnreadableDirectory) + dir_.Path("missing")}));
  EXPECT_EQ(dialog->Directory(), dir_.Path("missing"));
  EXPECT_TRUE(dialog->Files().Names().empty());
}

TEST_F(FileDialogTest, BrowseChangesTheTextOnlyWhenAFileIsAccepted) {
  std::string text = "keep.me";
  term_->PushKeys({key::Tab, key::Tab, key::Tab, key::Down, key::Esc});
  EXPECT_FALSE(BrowseForFile(" Pick ", dir_.Path("*.txt"), text));
  EXPECT_EQ(text, "keep.me");
  // A path already chosen opens its own directory, with its name in the field.
  text = dir_.Path("sub/inner.txt");
  term_->PushKey(key::Enter);
  EXPECT_TRUE(BrowseForFile(" Pick ", "*.EXE", text));
  EXPECT_EQ(text, dir_.Path("sub/inner.txt"));
  term_->PushKeys({key::Backspace, key::Backspace, key::Backspace, 'm', 'd', key::Enter});
  EXPECT_TRUE(BrowseForFile(" Pick ", "*.EXE", text));
  EXPECT_EQ(text, dir_.Path("sub/inner.md"));
}

}  // namespace
}  // namespace ui

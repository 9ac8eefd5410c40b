// Tests of the settings-file tree: reading rules, the writer, node and value operations.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/settings_file.h"
#include "msg/status.h"
#include "platform/file.h"
#include "platform/temp_dir.h"

namespace {

// Reads `text` as a settings file whose root is named ">".
std::unique_ptr<TConfigNode> ReadTree(const TempDir& dir, const std::string& text) {
  // Load takes an open TConfigText, so the text goes through a real file. Every call uses the name
  // tree.ini in `dir`, which is why tests save under other names such as out.ini.
  const std::string path = dir.Write("tree.ini", text);
  auto file = TConfigText::OpenRead(path);
  // Null stands for two failures, a file that did not open and a load that failed, so callers
  // assert the result before using it.
  if (!file) return nullptr;
  return TConfigNode::Load(">", *file, 1);
}

// Values are numbered from 1, hence the loop bounds. A missing node gives the single text "<no
// node>", while a node without values gives an empty list, so the two cannot be mistaken for each
// other.
std::vector<std::string> ValuesOf(TConfigNode& root, const std::string& path) {
  std::vector<std::string> values;
  TConfigNode* node = root.FindNode(path);
  if (!node) return {"<no node>"};
  for (int i = 1; i <= static_cast<int>(node->Values().size()); ++i)
    values.push_back(node->ValueText(i));
  return values;
}

struct ReadCase {
  const char* name;
  const char* text;
  const char* path;
  std::vector<std::string> values;  // {"<no node>"} when the path finds nothing
};

class ReadingTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingTest, ReadsNodesAndValues) {
  const ReadCase& c = GetParam();
  TempDir dir;
  auto root = ReadTree(dir, c.text);
  ASSERT_TRUE(root);
  EXPECT_EQ(ValuesOf(*root, c.path), c.values) << c.text;
}

// Each case checks one path only, so some texts appear twice to look at both sides of a rule. In
// "A { = 1 } } B { = 2 }" the first "}" closes A and the second one meets the root, which ends the
// reading: A keeps "1" and B is never made.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadingTest,
    ::testing::Values(
        ReadCase{"LastLineWithoutLineEnd", "A\n{\n= one\n= two", ">:A", {"one", "two"}},
        ReadCase{"CarriageReturnLineEnds", "A\r\n{\r\n= one\r\n}\r\n", ">:A", {"one"}},
        ReadCase{"CloseAtRootEndsTheFile", "A\n{\n= 1\n}\n}\nB\n{\n= 2\n}\n", ">:B", {"<no node>"}},
        ReadCase{"LinesBeforeTheRootCloseStay", "A\n{\n= 1\n}\n}\nB\n{\n= 2\n}\n", ">:A", {"1"}},
        ReadCase{"SecondEqualsBelongsToTheValue", "A\n{\n= x=y = z \n}\n", ">:A", {"x=y = z"}},
        ReadCase{"EqualsAnywhereMakesAValue", "A\n{\nkey=v\n}\n", ">:A", {"v"}},
        ReadCase{
            "StripsControlsAndBlanks", "\t  A \t\n  {\n \t=   v w\t \x01\n}\n", ">:A", {"v w"}},
        ReadCase{"CommentsAndBlankLinesIgnored",
                 "; c\nA\n* c\n\n{\n; = not a value\n=1\n}\n",
                 ">:A",
                 {"1"}},
        ReadCase{
            "NameIsTheLastLineBeforeTheBrace", "first\nsecond\n{\n= 1\n}\n", ">:SECOND", {"1"}},
        ReadCase{"NamesIgnoreCase", "MixedCase\n{\n= 1\n}\n", ">:mIXEDcASE", {"1"}},
        ReadCase{"Nested", "A\n{\n= a\nB\n{\n= b\n}\n= a2\n}\n", ">:A:B", {"b"}},
        ReadCase{"ValuesAroundAChild", "A\n{\n= a\nB\n{\n= b\n}\n= a2\n}\n", ">:A", {"a", "a2"}},
        ReadCase{"OpenNodeEndsAtEndOfFile", "A\n{\nB\n{\n= b", ">:A:B", {"b"}},
        ReadCase{"RootValues", "= r1\nA\n{\n}\n= r2\n", ">", {"r1", "r2"}},
        ReadCase{"ExtraSeparatorsInPath", "A\n{\nB\n{\n= b\n}\n}\n", "::>::A:::B:", {"b"}},
        ReadCase{"EmptyValue", "A\n{\n=\n= \n}\n", ">:A", {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The text starts with "{", so no earlier line can supply a name. The node exists in memory with
// its value, but Save leaves out the whole block, "lost" included.
TEST(ReadingTest, NamelessNodeIsReadButNotSaved) {
  TempDir dir;
  auto root = ReadTree(dir, "{\n= lost\n}\nA\n{\n= kept\n}\n");
  ASSERT_TRUE(root);
  // The size has to be asserted, not just expected, because the lines below index the children.
  ASSERT_EQ(root->Children().size(), 2u);
  EXPECT_EQ(root->Children()[0]->Name(), "");
  EXPECT_EQ(root->Children()[0]->ValueText(1), "lost");

  ASSERT_TRUE(root->Save(dir / "out.ini"));
  EXPECT_EQ(TempDir::Read(dir / "out.ini"), "A\n{\n    = kept\n}\n");
}

TEST(ReadingTest, LongLinesKeepTheirFirst255Bytes) {
  TempDir dir;
  const std::string longText(300, 'x');
  // The 12 blanks and the "= " in front of the value must not count towards the limit. If they
  // did, the value would come back with 241 bytes instead of 255.
  auto root = ReadTree(dir, longText + "\n{\n            = " + longText + "\n}\n");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->Children().size(), 1u);
  EXPECT_EQ(root->Children()[0]->Name(), std::string(255, 'X'));
  EXPECT_EQ(root->Children()[0]->ValueText(1), std::string(255, 'x'));
}

TEST(ReadingTest, DeepNestingFailsTheLoadInsteadOfOverflowing) {
  TempDir dir;
  std::string text;
  // Every "N" and "{" pair opens a node inside the one before and none is closed, so the load
  // would have to go 400 levels deep.
  for (int i = 0; i < 400; ++i) text += "N\n{\n";
  // LastStatus is shared state that outlives a call. Clearing it first proves that the 8 expected
  // below was set by this load.
  LastStatus = 0;
  EXPECT_FALSE(ReadTree(dir, text));
  EXPECT_EQ(LastStatus, 8);
}

TEST(ReadingTest, OnlyExistingPlainFilesOpen) {
  TempDir dir;
  LastStatus = 0;
  EXPECT_FALSE(TConfigText::OpenRead(dir / "missing.ini"));
  EXPECT_EQ(LastStatus, 2);
  EXPECT_FALSE(TConfigText::OpenRead(dir.Path()));  // a directory
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
  // Code that opened it plainly would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "pipe.ini").c_str(), 0600), 0);
  EXPECT_FALSE(TConfigText::OpenRead(dir / "pipe.ini"));  // refused, never waited on

  const std::string real = dir.Write("real.ini", "A\n{\n= 1\n}\n");
  // The rule about plain files applies to what a link points at: a link to a regular file opens
  // and delivers that file's lines.
  ASSERT_EQ(symlink(real.c_str(), (dir / "link.ini").c_str()), 0);
  auto linked = TConfigText::OpenRead(dir / "link.ini");
  ASSERT_TRUE(linked);
  std::string line;
  EXPECT_TRUE(linked->ReadLine(line));
  EXPECT_EQ(line, "A");
}

TEST(ReadingTest, ReadLineDeliversEveryLineOnce) {
  TempDir dir;
  // The three lines end in three ways: "\r\n", a bare "\n" after nothing, and the end of the file.
  // The empty line must be delivered as "" and not be taken for the end.
  auto file = TConfigText::OpenRead(dir.Write("lines.ini", "one\r\n\ntwo"));
  ASSERT_TRUE(file);
  std::vector<std::string> lines;
  for (std::string line; file->ReadLine(line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two"}));
  std::string line = "unchanged";
  EXPECT_FALSE(file->ReadLine(line));
  EXPECT_FALSE(file->WriteLine("no"));  // a file open for reading takes no lines
}

// The four SetValue calls also build the tree, as each makes the nodes its path lacks. ">:outer"
// has to find the node made as "Outer", or the file would hold two blocks for it.
TEST(WritingTest, IndentsByLevelAndWritesNamesInUpperCase) {
  TempDir dir;
  TConfigNode root(">", 1);
  ASSERT_TRUE(root.SetValue(">:Outer:Inner", "deep", 1));
  ASSERT_TRUE(root.SetValue(">:outer", "mid", 1));
  ASSERT_TRUE(root.SetValue(">", "top", 1));
  ASSERT_TRUE(root.SetValue(">:Second", "", 1));

  ASSERT_TRUE(root.Save(dir / "out.ini"));
  // The root gets neither a name line nor braces, so its children start at column 0 and each level
  // below adds four blanks. A node's children come before its own values, which puts "mid" after
  // the INNER block and "top" last.
  EXPECT_EQ(TempDir::Read(dir / "out.ini"),
            "OUTER\n"
            "{\n"
            "    INNER\n"
            "    {\n"
            "        = deep\n"
            "    }\n"
            "    = mid\n"
            "}\n"
            "SECOND\n"
            "{\n"
            "    = \n"
            "}\n"
            "= top\n");

  // What was written reads back as the same tree.
  auto again = ReadTree(dir, TempDir::Read(dir / "out.ini"));
  ASSERT_TRUE(again);
  EXPECT_EQ(ValuesOf(*again, ">:OUTER:INNER"), std::vector<std::string>{"deep"});
  EXPECT_EQ(ValuesOf(*again, ">:SECOND"), std::vector<std::string>{""});
  EXPECT_EQ(ValuesOf(*again, ">"), std::vector<std::string>{"top"});
}

TEST(WritingTest, LineBreaksInsideAValueDoNotChangeTheTree) {
  TempDir dir;
  TConfigNode root(">", 1);
  // Written as it stands, this value would end A at its "}" and open a second node B. It must stay
  // on one line, so each of its five line breaks reads back as one blank.
  ASSERT_TRUE(root.SetValue(">:A", "one\n}\nB\n{\n= two", 1));
  ASSERT_TRUE(root.Save(dir / "out.ini"));
  auto again = ReadTree(dir, TempDir::Read(dir / "out.ini"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Children().size(), 1u);
  EXPECT_EQ(ValuesOf(*again, ">:A"), std::vector<std::string>{"one } B { = two"});
}

// Found by the settings_file fuzz harness. A node takes its name from the line before its
// "{", and that line may itself begin with "{" (a second block straight after a first, or
// a line such as "{x"). Such a name cannot stand on a line of its own, so the writer puts
// it on the "{" line before the node instead.
TEST(WritingTest, ANameBeginningWithABraceSurvivesASave) {
  TempDir dir;
  for (const std::string text :
       {"B\n{\n}\n{\n= v\n}\n", "{x\n{\n= v\n}\n", "B\n{\n}\n{x\n}\n{\n= v\n}\n",
        "{\n}\n{\n= v\n}\n", "A\n{\n{\n}\n{\n{\n}\n{\n= deep\n}\n}\n}\n"}) {
    auto first = ReadTree(dir, text);
    ASSERT_TRUE(first) << text;
    ASSERT_TRUE(first->Save(dir / "out.ini"));
    auto again = ReadTree(dir, TempDir::Read(dir / "out.ini"));
    ASSERT_TRUE(again) << text;
    // The trees are compared, not the files, because the saved layout may differ from the
    // hand-written text. The failure message shows both.
    EXPECT_TRUE(SameTree(*first, *again)) << text << "\nwritten as:\n"
                                          << TempDir::Read(dir / "out.ini");
  }
  // The "}" that closes B does not count as a name. The last line left to serve as one is the "{"
  // that opened B, so the second block is named "{".
  auto braced = ReadTree(dir, "B\n{\n}\n{\n= v\n}\n");
  ASSERT_TRUE(braced);
  ASSERT_EQ(braced->Children().size(), 2u);
  EXPECT_EQ(braced->Children()[1]->Name(), "{");
}

// Every file read, saved and read again gives the same tree, and a second save writes the
// same file as the first.
TEST(WritingTest, ReadSaveReadGivesTheSameTree) {
  const std::string longName = std::string(254, 'n') + " tail";  // cut right after the blank
  // These texts sit where the reading rules meet: a line that could be a value or a name, empty
  // values, cut lines, and nodes left open or without a name.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a node named =", "=\n{\n= 1\n}\n"},
      {"a name holding =", "key = v\n{\n= 1\n}\n= root\n"},
      {"a value before a name", "= v\nA\n{\n}\n"},
      {"only an empty value", "A\n{\n=\n}\n"},
      {"empty values among others", "A\n{\n= \n= x\n=\n}\n"},
      {"a brace line as a name", "A\n{\n}\n{\n= lost\n}\n"},
      {"a nameless node", "{\nB\n{\n= b\n}\n}\n= r\n"},
      {"a carriage return inside a line", "A\rB\n{\n= x\ry\n}\n"},
      {"a long name cut on a blank", longName + "\n{\n= " + longName + "\n}\n"},
      {"an open node at the end", "A\n{\nB\n{\n= b"},
      {"comments and a closing brace at the root", "; c\nA\n{\n= 1\n}\n}\nB\n{\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case keeps one case's once.ini and twice.ini from standing in for the next
    // one's if a save writes nothing.
    TempDir dir;
    auto first = ReadTree(dir, c.text);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->Save(dir / "once.ini"));
    auto second = ReadTree(dir, TempDir::Read(dir / "once.ini"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(SameTree(*first, *second)) << TempDir::Read(dir / "once.ini");
    // Equal trees alone would not show a layout that shifts with each save, so the second file is
    // also compared with the first byte for byte.
    ASSERT_TRUE(second->Save(dir / "twice.ini"));
    EXPECT_EQ(TempDir::Read(dir / "twice.ini"), TempDir::Read(dir / "once.ini"));
  }
}

TEST(WritingTest, ANodeNamedEqualsGainsNoValue) {
  TempDir dir;
  // A line holding "=" is normally a value, here an empty one of the root. The "{" on the next
  // line turns it into a node's name, and it must not be counted as both.
  auto root = ReadTree(dir, "=\n{\n= 1\n}\n");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->Values().empty());
  EXPECT_EQ(ValuesOf(*root, ">:="), std::vector<std::string>{"1"});
}

// Found by the settings_file fuzz harness: a name or value longer than 255 bytes is cut,
// and where the cut left blanks (or other bytes of code 32 or less) at its end, the next
// load stripped them, so the tree read back differed.
TEST(WritingTest, ATextCutBeforeBlanksSurvivesASave) {
  TempDir dir;
  // The cut at 255 bytes falls among the blanks: 250 letters and 5 of the 10 blanks are left, and
  // "yz" is lost.
  const std::string cutBeforeBlanks = std::string(250, 'x') + std::string(10, ' ') + "yz";
  auto first = ReadTree(dir, cutBeforeBlanks + "\n{\n= " + cutBeforeBlanks + "\n}\n");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->Children().size(), 1u);
  ASSERT_TRUE(first->Save(dir / "out.ini"));
  auto again = ReadTree(dir, TempDir::Read(dir / "out.ini"));
  ASSERT_TRUE(again);
  ASSERT_EQ(again->Children().size(), 1u);
  // The second load is compared with the first and not with a fixed text. What matters is that
  // both agree, whichever way the blanks at the cut are handled.
  EXPECT_EQ(again->Children()[0]->Name(), first->Children()[0]->Name());
  EXPECT_EQ(again->Children()[0]->ValueText(1), first->Children()[0]->ValueText(1));
}

TEST(WritingTest, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string old = "OLD\n{\n    = settings\n}\n";
  const std::string path = dir.Write("keep.ini", old);
  TConfigNode root(">", 1);
  // The values come to 890 bytes when written, well over the 100 at which the first fault strikes.
  // That fault therefore hits in the sixth line, with part of the new content already out.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(root.AddValue(">", "value number " + std::to_string(i)));

  struct Fault {
    const char* name;
    platform::IoFaults faults;
  };
  // The two faults cover both stages of a save: writing the new content to the ".tmp" file, and
  // renaming that file over the old one.
  platform::IoFaults midway;
  midway.writeFailAfterBytes = 100;
  platform::IoFaults rename;
  rename.renameErrno = EIO;
  for (const Fault& fault : {Fault{"write fails midway", midway}, Fault{"rename fails", rename}}) {
    {
      // The inner block ends the faults before the checks below, which read files themselves, and
      // before the last Save, which has to succeed.
      platform::ScopedIoFaults faults(fault.faults);
      EXPECT_FALSE(root.Save(path)) << fault.name;
    }
    EXPECT_EQ(TempDir::Read(path), old) << fault.name;
    // TempDir::Read answers "<missing>" for a file that is not there, so this checks that a failed
    // save removes its temporary file.
    EXPECT_EQ(TempDir::Read(path + ".tmp"), "<missing>") << fault.name;
  }
  // The same tree saves once the faults are gone, so the failures above came from the faults and
  // not from the tree.
  EXPECT_TRUE(root.Save(path));
  EXPECT_NE(TempDir::Read(path), old);
}

// LIST holds two values that differ only in case, EMPTY exists without values, and the tests use
// MISSING for a node that does not exist. Each test gets a freshly read tree, so changes do not
// carry over.
class ValueOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ReadTree(dir_, "LIST\n{\n= one\n= Two\n= two\n}\nEMPTY\n{\n}\n");
    // A fatal failure in SetUp makes the framework skip the test body, so the tests may use root_
    // without checking it.
    ASSERT_TRUE(root_);
  }
  std::vector<std::string> List() { return ValuesOf(*root_, ">:LIST"); }

  TempDir dir_;
  std::unique_ptr<TConfigNode> root_;
};

// An index that names an existing value replaces it, and the other indexes tried here append
// without leaving a gap: 5 on a list of three makes the fourth value, and 0 on a new node makes
// its first.
TEST_F(ValueOpsTest, SetValueReplacesOrAppends) {
  EXPECT_TRUE(root_->SetValue(">:LIST", "5th", 5));  // no value 5: appended as the fourth
  EXPECT_EQ(List(), (std::vector<std::string>{"one", "Two", "two", "5th"}));
  EXPECT_TRUE(root_->SetValue(">:LIST", "a=b", 1));  // stored unchanged, "=" and all
  EXPECT_EQ(root_->FindNode(">:LIST")->ValueText(1), "a=b");
  EXPECT_TRUE(root_->SetValue(">:NEW:DEEP", "made", 0));  // the path is made first
  EXPECT_TRUE(root_->SetValue(">:NEW:DEEP", "x=y", 2));   // appended unchanged too
  EXPECT_EQ(ValuesOf(*root_, ">:NEW:DEEP"), (std::vector<std::string>{"made", "x=y"}));
  EXPECT_FALSE(root_->SetValue("other:LIST", "x", 1));  // not below this root
}

// Unlike SetValue, AddValue reads its text like a line of the file when it holds "=": "key =  v=w
// " loses everything up to the first "=" and the outer blanks, leaving "v=w". Without "=" the
// blanks stay. It also makes no missing nodes.
TEST_F(ValueOpsTest, AddValueKeepsWhatFollowsTheFirstEquals) {
  EXPECT_TRUE(root_->AddValue(">:EMPTY", "key =  v=w "));
  EXPECT_TRUE(root_->AddValue(">:EMPTY", " plain "));
  EXPECT_EQ(ValuesOf(*root_, ">:EMPTY"), (std::vector<std::string>{"v=w", " plain "}));
  EXPECT_FALSE(root_->AddValue(">:MISSING", "x"));
  EXPECT_EQ(root_->FindNode(">:MISSING"), nullptr);
}

TEST_F(ValueOpsTest, ReplaceAndDeleteFindTheFirstEqualIgnoringCase) {
  // "TWO" equals both "Two" and "two" when case is ignored. Only the first of them changes, so the
  // third value stays.
  EXPECT_TRUE(root_->ReplaceValue(">:LIST", "TWO", "2"));
  EXPECT_EQ(List(), (std::vector<std::string>{"one", "2", "two"}));
  EXPECT_TRUE(root_->ReplaceValue(">:LIST", "absent", "new"));  // appended
  EXPECT_EQ(List(), (std::vector<std::string>{"one", "2", "two", "new"}));
  EXPECT_FALSE(root_->ReplaceValue(">:MISSING", "a", "b"));

  EXPECT_TRUE(root_->DeleteValue(">:LIST", "ONE"));
  EXPECT_EQ(List(), (std::vector<std::string>{"2", "two", "new"}));
  // The delete above removed the only match, so a second one finds nothing and reports false.
  EXPECT_FALSE(root_->DeleteValue(">:LIST", "one"));
  EXPECT_FALSE(root_->DeleteValue(">:MISSING", "2"));

  EXPECT_TRUE(root_->TruncateValues(">:LIST", 1));
  EXPECT_EQ(List(), std::vector<std::string>{"2"});
}

TEST_F(ValueOpsTest, CountsAndTextsByIndex) {
  EXPECT_EQ(root_->ValueCount(">:LIST"), 3);
  EXPECT_EQ(root_->ValueCount(">:EMPTY"), 0);
  // A count of 0 does not tell a missing node from an empty one. Code that needs the difference
  // has to use FindNode.
  EXPECT_EQ(root_->ValueCount(">:MISSING"), 0);
  TConfigNode* list = root_->FindNode(">:list");
  ASSERT_TRUE(list);
  // Indexes outside 1 to 3 give an empty text, the same answer as for a value that is itself
  // empty.
  EXPECT_EQ(list->ValueText(0), "");
  EXPECT_EQ(list->ValueText(4), "");
  EXPECT_EQ(list->ValueText(-1), "");
  ASSERT_TRUE(list->FindValue("TWO"));
  EXPECT_EQ(list->FindValue("TWO")->Text(), "Two");
  // The whole text has to match, so the beginning of a value is not enough.
  EXPECT_EQ(list->FindValue("tw"), nullptr);
}

TEST_F(ValueOpsTest, EnsurePathMakesOnlyWhatIsMissing) {
  EXPECT_TRUE(root_->EnsurePath(">:list:sub"));
  // This path differs from the one above only in case. It must find SUB again, and the single
  // child counted below proves that no second one was made.
  EXPECT_TRUE(root_->EnsurePath(">:LIST:SUB"));
  ASSERT_TRUE(root_->FindNode(">:LIST"));
  EXPECT_EQ(root_->FindNode(">:LIST")->Children().size(), 1u);
  EXPECT_EQ(root_->FindNode(">:LIST:SUB")->Name(), "SUB");
  // The root is loaded at level 1, which puts LIST at 2 and SUB at 3.
  EXPECT_EQ(root_->FindNode(">:LIST:SUB")->Level(), 3);
  EXPECT_FALSE(root_->EnsurePath("X:LIST"));
}

// The two kinds of failure differ in what they do to the caller's text: a missing node leaves it
// alone, while a missing value in an existing node empties it.
TEST_F(ValueOpsTest, GetStringAcceptsPathsWithoutTheRoot) {
  std::string text = "unchanged";
  EXPECT_TRUE(root_->GetString("LIST", 2, text));
  EXPECT_EQ(text, "Two");
  EXPECT_TRUE(root_->GetString(">:LIST", 1, text));
  EXPECT_EQ(text, "one");

  text = "unchanged";
  EXPECT_FALSE(root_->GetString("MISSING", 1, text));
  EXPECT_EQ(text, "unchanged");  // no node: left as it was

  EXPECT_FALSE(root_->GetString("EMPTY", 1, text));
  EXPECT_EQ(text, "");  // the node is there without that value: emptied
}

struct IntegerCase {
  const char* text;
  bool ok;
  int32_t number;
};

class GetIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(GetIntegerTest, ReadsDecimalAndHexForms) {
  const IntegerCase& c = GetParam();
  TConfigNode root(">", 1);
  ASSERT_TRUE(root.SetValue(">:N", c.text, 1));
  // No case expects -7777, so finding it afterwards proves that a failed read did not touch the
  // caller's number.
  int32_t number = -7777;
  EXPECT_EQ(root.GetInteger("N", 1, number), c.ok) << '"' << c.text << '"';
  EXPECT_EQ(number, c.ok ? c.number : -7777) << '"' << c.text << '"';
}

// Hex needs a mark, a trailing "h" or a leading "0x" or "$": "2Ah" is 2 * 16 + 10 = 42, while
// "12abc" has none and fails. A mark without digits fails too. 2147483648 is one more than an
// int32_t can hold and is refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Forms, GetIntegerTest,
    ::testing::Values(
        IntegerCase{"42", true, 42}, IntegerCase{"  42  ", true, 42}, IntegerCase{"-5", true, -5},
        IntegerCase{"2Ah", true, 42}, IntegerCase{"2aH", true, 42}, IntegerCase{"0x2A", true, 42},
        IntegerCase{"0X2a", true, 42}, IntegerCase{"$ff", true, 255}, IntegerCase{"0h", true, 0},
        IntegerCase{"h", false, 0}, IntegerCase{"0x", false, 0}, IntegerCase{"12abc", false, 0},
        IntegerCase{"4 2", false, 0}, IntegerCase{"", false, 0},
        IntegerCase{"2147483647", true, 2147483647}, IntegerCase{"2147483648", false, 0}));

TEST(GetIntegerTest, MissingNodeFails) {
  TConfigNode root(">", 1);
  int32_t number = 3;
  EXPECT_FALSE(root.GetInteger("NONE", 1, number));
  EXPECT_EQ(number, 3);
}

struct BooleanCase {
  const char* text;
  bool answer;
  bool flag;
};

class GetBooleanTest : public ::testing::TestWithParam<BooleanCase> {};

TEST_P(GetBooleanTest, LooksForYesAndNo) {
  const BooleanCase& c = GetParam();
  TConfigNode root(">", 1);
  ASSERT_TRUE(root.SetValue(">:B", c.text, 1));
  // The flag starts as the opposite of the expected result, so GetBoolean must write it in every
  // case. That includes "maybe" and the empty text, where it returns false and still clears the
  // flag.
  bool flag = !c.flag;
  EXPECT_EQ(root.GetBoolean("B", 1, flag), c.answer) << c.text;
  EXPECT_EQ(flag, c.flag) << c.text;
}

// The words are looked for anywhere in the text and in either case: "Oh yes!" counts as yes, and
// "none" counts as no because it begins with "no".
INSTANTIATE_TEST_SUITE_P(
    Words, GetBooleanTest,
    ::testing::Values(BooleanCase{"YES", true, true}, BooleanCase{"yes", true, true},
                      BooleanCase{"Oh yes!", true, true}, BooleanCase{"No", true, false},
                      BooleanCase{"none", true, false}, BooleanCase{"maybe", false, false},
                      BooleanCase{"", false, false}));

// With no node at all the flag keeps its value, unlike a node whose text is neither yes nor no,
// which clears it.
TEST(GetBooleanTest, MissingNodeLeavesTheFlag) {
  TConfigNode root(">", 1);
  bool flag = true;
  EXPECT_FALSE(root.GetBoolean("NONE", 1, flag));
  EXPECT_TRUE(flag);
}

}  // namespace

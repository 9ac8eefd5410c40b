// The names of the message numbers: each names a text of the language file, once.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/msg_source.h"

namespace {

const std::string kHeader = GEMELLIX_DATA_DIR "/../msg/msg_numbers.h";
const std::string kLanguageFile = GEMELLIX_DATA_DIR "/ENGLISH.MSG";

struct NamedNumber {
  std::string name;
  int32_t number;
  int line;
};

// Every constant the header declares, in the order it declares them. A declaration of
// another form fails the test, so that none escapes the checks below.
std::vector<NamedNumber> ReadHeader() {
  std::ifstream in(kHeader);
  EXPECT_TRUE(in) << kHeader;
  const std::regex named(R"(inline constexpr int32_t (kMsg\w+) = (\d+);(\s*//.*)?)");
  std::vector<NamedNumber> names;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::smatch match;
    if (std::regex_match(text, match, named)) {
      names.push_back({match[1], std::stoi(match[2]), line});
    } else {
      EXPECT_EQ(text.find("constexpr"), std::string::npos) << "line " << line << ": " << text;
    }
  }
  return names;
}

// The texts of the language file by number.
std::map<int32_t, std::string> ReadLanguageFile() {
  std::ifstream in(kLanguageFile);
  EXPECT_TRUE(in) << kLanguageFile;
  std::map<int32_t, std::string> texts;
  for (std::string line; std::getline(in, line);) {
    const MsgSourceLine parsed = ParseMsgSourceLine(line);
    if (parsed.isMessage) texts[parsed.number] = parsed.text;
  }
  return texts;
}

TEST(MsgNumbersTest, EveryNameIsOneNumberInNumberOrderAndNoNumberHasTwoNames) {
  const std::vector<NamedNumber> names = ReadHeader();
  ASSERT_FALSE(names.empty());
  std::set<std::string> seen;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(seen.insert(names[i].name).second) << names[i].name << " is declared twice";
    if (i > 0) {
      EXPECT_GT(names[i].number, names[i - 1].number)
          << "line " << names[i].line << ": " << names[i].name << " follows " << names[i - 1].name
          << (names[i].number == names[i - 1].number ? " (the same number)" : "");
    }
  }
}

TEST(MsgNumbersTest, EveryNamedNumberHasATextInTheLanguageFile) {
  const std::map<int32_t, std::string> texts = ReadLanguageFile();
  for (const NamedNumber& named : ReadHeader()) {
    const auto text = texts.find(named.number);
    ASSERT_NE(text, texts.end()) << named.name << " = " << named.number << " has no text";
    EXPECT_NE(text->second, "Reserved") << named.name << " = " << named.number;
  }
}

// The header read as text is the header compiled: a few of its names, spread over the range.
TEST(MsgNumbersTest, TheReadHeaderMatchesTheCompiledConstants) {
  std::map<std::string, int32_t> read;
  for (const NamedNumber& named : ReadHeader()) read[named.name] = named.number;
  EXPECT_EQ(read["kMsgOk"], kMsgOk);
  EXPECT_EQ(read["kMsgYes"], kMsgYes);
  EXPECT_EQ(read["kMsgProgramNotStarted"], kMsgProgramNotStarted);
  EXPECT_EQ(read["kMsgJanuary"], kMsgJanuary);
  EXPECT_EQ(read["kMsgLeftHidden"], kMsgLeftHidden);
}

}  // namespace

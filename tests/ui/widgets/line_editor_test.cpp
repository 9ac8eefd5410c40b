// The visible part of an edit field holding wide characters: cut and padded by cells.
#include "ui/widgets/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/scoped_ctype.h"
#include "ui/widgets/window.h"

namespace ui {
namespace {

TEST(LineEditorTest, TheVisiblePartFillsTheFieldByCells) {
  testing::ScopedCtype utf8("C.UTF-8");
  if (!utf8.Ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "abc  "},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
       "\xe6\x97\xa5\xe6\x9c\xac "},      // 日本 and a blank, not half of 語
      {"e\xcc\x81tre", "e\xcc\x81tre "},  // the accent takes no cell
  };
  for (const auto& [value, shown] : cases) {
    std::string text = value;
    LineEditor editor(&text, std::string(40, 'X'), 5);
    EXPECT_EQ(editor.Shown(), shown) << value;
    EXPECT_EQ(TextWidth(editor.Shown()), 5) << value;
  }
}

}  // namespace
}  // namespace ui

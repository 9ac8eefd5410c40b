// The printing mode over a folder and an overlay mounted on it, run by an ordinary user:
// a view and the file below it are one file, never printed as a group.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/app_fixture.h"
#include "app/print_mode.h"
#include "catalog/walk/overlay_fixture.h"
#include "config/settings.h"

namespace app {
namespace {

class PrintModeMountsTest : public testing::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    SetScreenPort(nullptr);
    SetDefaults(Settings);
  }
  void TearDown() override {
    SetDefaults(Settings);
    CatalogueTest::TearDown();
  }
};

TEST_F(PrintModeMountsTest, AnOverlaysViewIsNeverPrintedWithTheFileBelowIt) {
  if (!mount_namespace::CanDropToAnotherUser())
    GTEST_SKIP() << "needs root to hand the search to another user";
  SharedFolderWithOverlay tree(
      {{"only.txt", "the only copy"}, {"pair1.txt", "two copies"}, {"pair2.txt", "two copies"}});
  Settings.SearchDir1.Assign(tree.Shared());
  Settings.SearchDir2.Assign(tree.View());
  ErrLogName.clear();  // the ordinary user cannot write the scratch folder
  const std::string expected = tree.Shared() + "/pair1.txt\n" + tree.Shared() + "/pair2.txt\n";
  const int result = tree.RunAsUser([&] {
    std::ostringstream out;
    std::ostringstream err;
    const bool completed = RunPrintMode(out, err);
    return Holds(completed, "the search completed: " + err.str()) &&
           Holds(out.str() == expected, "printed:\n" + out.str());
  });
  if (result == mount_namespace::kCannotMount) GTEST_SKIP() << "no overlay can be mounted here";
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace app

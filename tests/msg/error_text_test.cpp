// Tests of status texts: class prefixes, the special codes and the heading for unknown codes.
#include "msg/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errno_status.h"

namespace {

TEST(ErrorTextTest, Table) {
  const std::pair<int32_t, std::string> cases[] = {
      {2, "etFatal + File not found"},
      {20008, "etWarning + Insufficient Memory"},
      {10002, "etNonFatal + File not found"},
      {30005, "etMessage + File access denied"},
      {10300, "User Abort"},
      {300, "Run-time error 300"},  // 300 alone is no code of the list
      {8600, "File is not a gif file"},
      {18608, "Error in extension block"},
      {8609, "Run-time error 8609"},
      {10000, ""},
      {0, ""},
      {7, "Run-time error 7"},
      {10007, "Run-time error 10007"},
      {40002, "File not found"},  // a class beyond etMessage has no prefix
      {-2, "Run-time error -2"},
      {30, "etFatal + The system cannot read from the specified device"},
      {154, "etFatal + CRC error in data"},
      {1103, "etFatal + Attempt to read/write bad data"},
      {8052, "etFatal + Specified row is out of range"},
      {216, "etFatal + General Protection fault"},
      {7001, "etFatal + Bad format (number/date/time, etc."},
      {8500, "etFatal + Nil pointer where there shouldn't be one"},
      {8501, "etFatal + Bad parameter to a procedure"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ErrorText(code), text) << code;
}

// A full disk or quota is reported as the write that failed, not as a broken device.
TEST(ErrorTextTest, FullDiskIsADiskWriteError) {
  for (int err : {ENOSPC, EDQUOT})
    EXPECT_EQ(ErrorText(platform::StatusFromErrno(err)), "etFatal + Disk write error") << err;
}

}  // namespace

// System error numbers become the program's status codes.
#include "platform/errno_status.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Checks status codes for errno values; several errors may share one, as EMFILE and ENFILE share
// 4, and even errno 0 gives 31, so a failure without a reason never reads as success.
TEST(StatusFromErrno, MapsEveryNamedError) {
  const std::pair<int, int32_t> cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3},  {EMFILE, 4},  {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},
      {EBADF, 6},    {ENOMEM, 8},   {EROFS, 19},  {EIO, 23},   {EBUSY, 32}, {ETXTBSY, 32},
      {ENOSPC, 101}, {EDQUOT, 101}, {EINVAL, 31}, {ELOOP, 31}, {0, 31},
  };
  for (const auto& [err, status] : cases) EXPECT_EQ(StatusFromErrno(err), status) << err;
}

}  // namespace
}  // namespace platform

// Mapping of system error numbers onto the program's status codes.
#pragma once

#include <cstdint>

namespace platform {

// ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM 5, EBADF 6, ENOMEM 8, EROFS 19,
// EIO 23, EBUSY/ETXTBSY 32, ENOSPC/EDQUOT 101 (a disk write error); anything else
// (including 0 passed by mistake) is 31.
int32_t StatusFromErrno(int err);

}  // namespace platform

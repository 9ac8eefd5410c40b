// Mapping of system error numbers onto the program's status codes.
#include "platform/errno_status.h"

#include <cerrno>

namespace platform {

int32_t StatusFromErrno(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EROFS: return 19;
    case EIO: return 23;
    case EBUSY:
    case ETXTBSY: return 32;
    // A full disk or an exhausted quota is a write that failed, not a broken device.
    case ENOSPC:
    case EDQUOT: return 101;
    default: return 31;
  }
}

}  // namespace platform

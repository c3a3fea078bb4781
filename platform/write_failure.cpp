#include "platform/write_failure.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string writeFailureCause(int error, const std::string &folder) {
  switch (error) {
    case ENOSPC:
      return "there is no space left on the disk of " + folder;
    case EDQUOT:
      return "this user's disk quota on the disk of " + folder + " is used up";
    case EACCES:
    case EPERM:
      return "this user may not write in " + folder;
    case EROFS:
      return "the disk of " + folder + " is read-only";
    case ENOENT:
      return "the folder " + folder + " is gone";
    case ENOTDIR:
      return "the folder " + folder + " is gone: a file of that name stands in its place";
    case EIO:
      return "the disk of " + folder + " failed to write (input/output error)";
    case EFBIG:
      return "the file is larger than the disk of " + folder + " allows";
    default:
      return std::string("writing in ") + folder + " failed: " + std::strerror(error);
  }
}

std::string writeFailureFix(int error) {
  switch (error) {
    case ENOSPC:
      return "free space on that disk";
    case EDQUOT:
      return "free space of this user's on that disk, or have the quota raised";
    case EACCES:
    case EPERM:
      return "get the right to write there";
    case EROFS:
      return "make the disk writable";
    case ENOENT:
    case ENOTDIR:
      return "make the folder again";
    case EIO:
      return "check the disk";
    default:
      return "mend the cause";
  }
}

}  // namespace platform

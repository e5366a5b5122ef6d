#include "kyr/platform/io/io_error.h"

#include <cerrno>

namespace kyr {

IoError IoErrorFromErrno(int systemError) {
  switch (systemError) {
    case 0:
      return IoError::None;
    case ENOENT:
      return IoError::NotFound;
    case ENOTDIR:
    case ELOOP:
      return IoError::PathNotFound;
    case EEXIST:
    case ENOTEMPTY:
      return IoError::AlreadyExists;
    case EACCES:
    case EPERM:
    case EISDIR:
      return IoError::AccessDenied;
    case EROFS:
    case ETXTBSY:
      return IoError::WriteProtected;
    case EAGAIN:
      return IoError::Locked;
    case ENAMETOOLONG:
    case EILSEQ:
      return IoError::InvalidName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return IoError::DiskFull;
    case EIO:
      return IoError::ReadFault;
    case EMFILE:
    case ENFILE:
      return IoError::TooManyFiles;
    case ENOMEM:
      return IoError::OutOfMemory;
    case EBADF:
      return IoError::NotOpen;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
      return IoError::InvalidParameter;
    default:
      return IoError::General;
  }
}

}  // namespace kyr

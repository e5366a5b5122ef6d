#pragma once

#include <cstdint>

namespace kyr {

/// The platform error code of a failed file, directory or stream operation. The values are the
/// ones that the engine's status maps to SQLSTATEs and messages, and keep their numbers. A code
/// with the Warning bit set reports something worth knowing that is no failure; the status takes
/// it as no error.
enum class IoError : std::uint32_t {
  None = 0,
  General = 0x0101,         ///< a failure that no other code describes
  WriteFault = 0x020D,      ///< fewer bytes were written than given
  ReadFault = 0x020E,       ///< the medium could not be read
  DiskFull = 0x020F,        ///< no room is left on the device or in the quota
  NotFound = 0x0302,        ///< the file or directory does not exist
  PathNotFound = 0x031C,    ///< a directory on the way is missing or is no directory
  AlreadyExists = 0x0403,   ///< the target exists already
  AccessDenied = 0x0507,    ///< the system refuses the access
  WriteProtected = 0x0518,  ///< the file system or file may not be changed
  Locked = 0x0708,          ///< another opener's share mode refuses this opening
  InvalidName = 0x0909,     ///< the name is not a usable path
  BadData = 0x0C10,         ///< the bytes read cannot be what the reader expects
  TooManyFiles = 0x0D01,    ///< the process or system has no file handle left
  OutOfMemory = 0x0D02,     ///< the system has no memory left for the request
  NotOpen = 0x0E01,         ///< the stream has no open file
  InvalidParameter = 0x0E02,
  Warning = 0x80000000,
  EndOfData = Warning | 0x0212,  ///< a read ran past the end and delivered fewer bytes
};

/// Whether the code reports no failure: None or a warning.
constexpr bool IsSuccess(IoError error) {
  return (static_cast<std::uint32_t>(error) & static_cast<std::uint32_t>(IoError::Warning)) != 0 ||
         error == IoError::None;
}

/// The code for an errno value of a failed system call.
IoError IoErrorFromErrno(int systemError);

}  // namespace kyr

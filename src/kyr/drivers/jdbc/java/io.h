#pragma once

#include <cstdint>
#include <vector>

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

/// java.io.InputStream.
class java_io_InputStream : public java_lang_Object {
  KYR_JAVA_HANDLE(java_io_InputStream, java_lang_Object)
  /// Reads the next piece of at most `length` (above 0) bytes and appends it to `bytes`. The
  /// count read; -1 at the end of the stream; 0 when the stream threw, with the exception left
  /// in the thread's slot.
  jint read(std::vector<std::uint8_t>& bytes, jint length) const;
};

/// java.io.ByteArrayInputStream.
class java_io_ByteArrayInputStream : public java_io_InputStream {
  KYR_JAVA_HANDLE(java_io_ByteArrayInputStream, java_io_InputStream)
};

}  // namespace kyr

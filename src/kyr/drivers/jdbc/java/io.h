#pragma once

#include <cstdint>
#include <vector>

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

/// java.io.InputStream; `available` gives the count of bytes that can be read without waiting.
#define KYR_JAVA_INPUT_STREAM_METHODS(X, H) X(H, jint, available, "()I", (), ())

class java_io_InputStream : public java_lang_Object {
  KYR_JAVA_HANDLE(java_io_InputStream, java_lang_Object)
  KYR_JAVA_INPUT_STREAM_METHODS(KYR_JAVA_DECLARE, java_io_InputStream)
  /// Reads the next piece of at most `length` (above 0) bytes and appends it to `bytes`. The
  /// count read; -1 at the end of the stream; 0 when the stream threw, with the exception left
  /// in the thread's slot.
  jint read(std::vector<std::uint8_t>& bytes, jint length) const;
};

/// java.io.ByteArrayInputStream, whose `available` is exact.
#define KYR_JAVA_BYTE_ARRAY_INPUT_STREAM_METHODS(X, H) X(H, jint, available, "()I", (), ())

class java_io_ByteArrayInputStream : public java_io_InputStream {
  KYR_JAVA_HANDLE(java_io_ByteArrayInputStream, java_io_InputStream)
  KYR_JAVA_BYTE_ARRAY_INPUT_STREAM_METHODS(KYR_JAVA_DECLARE, java_io_ByteArrayInputStream)
  using java_io_InputStream::read;
  /// Reads at most `length` bytes into `buffer` from `offset` on, as Java's read(b, off, len)
  /// does, in one call of the stream: the count read, 0 for a `length` of 0 before the end;
  /// -1 at the end of the stream; 0 when the stream threw, with the exception left in the
  /// thread's slot. `buffer` holds at least `offset + length` bytes; a negative offset or
  /// length, or a null buffer for a positive length, throws IndexOutOfBoundsException as Java
  /// does.
  jint read(std::uint8_t* buffer, jint offset, jint length) const;
};

}  // namespace kyr

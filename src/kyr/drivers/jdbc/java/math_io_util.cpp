/*
 * Binds the Java classes for decimals, byte streams, dates, enumerations and properties to their
 * handle classes. Methods that just call Java come from the macro tables; the two `read` methods
 * and setProperty are written out, since the former copy bytes from a Java array into C++ memory
 * and the latter has a returned handle to free.
 */
#include <limits>
#include <memory>

#include "kyr/drivers/jdbc/java/io.h"
#include "kyr/drivers/jdbc/java/math.h"
#include "kyr/drivers/jdbc/java/util.h"

namespace kyr {

KYR_JAVA_CLASS(java_math_BigDecimal, "java/math/BigDecimal")
KYR_JAVA_CLASS(java_io_InputStream, "java/io/InputStream")
KYR_JAVA_CLASS(java_io_ByteArrayInputStream, "java/io/ByteArrayInputStream")
KYR_JAVA_CLASS(java_util_Date, "java/util/Date")
KYR_JAVA_CLASS(java_util_Enumeration, "java/util/Enumeration")
KYR_JAVA_CLASS(java_util_Properties, "java/util/Properties")

KYR_JAVA_DEFINE_CONSTRUCTOR(java_math_BigDecimal, "(D)V", (double value), (value))

KYR_JAVA_BIG_DECIMAL_METHODS(KYR_JAVA_DEFINE, java_math_BigDecimal)
KYR_JAVA_INPUT_STREAM_METHODS(KYR_JAVA_DEFINE, java_io_InputStream)
KYR_JAVA_BYTE_ARRAY_INPUT_STREAM_METHODS(KYR_JAVA_DEFINE, java_io_ByteArrayInputStream)

jint java_io_InputStream::read(std::vector<std::uint8_t>& bytes, jint length) const {
  static constinit const JavaMethod kMethod{"read", "([BII)I"};
  JavaCall call;
  if (!call || !GetObject() || length <= 0) return 0;
  jbyteArray buffer = call.Environment()->NewByteArray(length);
  if (WqWrapper::CatchException(call.Environment()) || !buffer) return 0;
  jint count = 0;
  // A stream may hand back nothing for a while without being at its end.
  do {
    // `Run` gives 0 for a failed call too, so without the test of `Threw` an exception would keep
    // the loop going.
    count = call.Run<jint>(theClass, kMethod, GetObject(), static_cast<jobject>(buffer), jint{0},
                           length);
  } while (count == 0 && !call.Threw());
  // At the end of the stream or after an exception, `bytes` has not been touched.
  if (count <= 0) return call.Threw() ? 0 : count;
  const std::size_t start = bytes.size();
  bytes.resize(start + static_cast<std::size_t>(count));
  call.Environment()->GetByteArrayRegion(buffer, 0, count, reinterpret_cast<jbyte*>(&bytes[start]));
  return count;
}

jint java_io_ByteArrayInputStream::read(std::uint8_t* buffer, jint offset, jint length) const {
  static constinit const JavaMethod kMethod{"read", "([BII)I"};
  JavaCall call;
  if (!call || !GetObject()) return 0;
  // Java reads into an array as long as the caller's buffer, and checks the range on it.
  const bool valid = offset >= 0 && length >= 0 && (buffer || length == 0) &&
                     offset <= std::numeric_limits<jint>::max() - length;
  // A bad range still goes to Java, with an empty array, so that Java throws its own exception.
  // For offset 4 and length 8 the array has 12 bytes.
  jbyteArray array = call.Environment()->NewByteArray(valid ? offset + length : 0);
  if (WqWrapper::CatchException(call.Environment()) || !array) return 0;
  const jint count =
      call.Run<jint>(theClass, kMethod, GetObject(), static_cast<jobject>(array), offset, length);
  // Only the bytes read are copied back: with offset 4 and a count of 3, bytes 4 to 6 of `buffer`
  // are written and the rest keep their values.
  if (count > 0)
    call.Environment()->GetByteArrayRegion(array, offset, count,
                                           reinterpret_cast<jbyte*>(buffer + offset));
  return count;
}

// The numbers reach Java unchanged, and this constructor counts years from 1900 and months from 0:
// (100, 0, 31) is 31 January 2000.
KYR_JAVA_DEFINE_CONSTRUCTOR(java_util_Date, "(III)V", (jint year, jint month, jint day),
                            (year, month, day))

KYR_JAVA_DATE_METHODS(KYR_JAVA_DEFINE, java_util_Date)
KYR_JAVA_ENUMERATION_METHODS(KYR_JAVA_DEFINE, java_util_Enumeration)

KYR_JAVA_DEFINE_CONSTRUCTOR(java_util_Properties, "()V", (), ())

void java_util_Properties::setProperty(const String& key, const String& value) const {
  static constinit const JavaMethod kMethod{
      "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Object;"};
  // Java gives back the text that the key had, of no use here.
  std::unique_ptr<java_lang_Object> replaced(
      Invoke<java_lang_Object*>(theClass, kMethod, key, value));
}

}  // namespace kyr

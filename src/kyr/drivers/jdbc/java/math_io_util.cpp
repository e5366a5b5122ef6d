#include <algorithm>

#include "kyr/drivers/jdbc/java/io.h"
#include "kyr/drivers/jdbc/java/math.h"
#include "kyr/drivers/jdbc/java/util.h"

namespace kyr {

KYR_JAVA_CLASS(java_math_BigDecimal, "java/math/BigDecimal")
KYR_JAVA_CLASS(java_io_InputStream, "java/io/InputStream")
KYR_JAVA_CLASS(java_io_ByteArrayInputStream, "java/io/ByteArrayInputStream")
KYR_JAVA_CLASS(java_util_Date, "java/util/Date")
KYR_JAVA_CLASS(java_util_Enumeration, "java/util/Enumeration")

double java_math_BigDecimal::doubleValue() const {
  static constinit const JavaMethod kMethod{"doubleValue", "()D"};
  return Call<jdouble>(theClass, kMethod);
}

jint java_io_InputStream::read(std::vector<std::uint8_t>& bytes, jint length) const {
  static constinit const JavaMethod kMethod{"read", "([BII)I"};
  JavaCall call;
  if (!call || !GetObject() || length <= 0) return 0;
  jbyteArray buffer = call.Environment()->NewByteArray(length);
  if (WqWrapper::CatchException(call.Environment()) || !buffer) return 0;
  jint count = 0;
  // A stream may hand back nothing for a while without being at its end.
  do {
    count = call.Run<jint>(theClass, kMethod, GetObject(), static_cast<jobject>(buffer), jint{0},
                           length);
  } while (count == 0 && !call.Threw());
  if (count <= 0) return call.Threw() ? 0 : count;
  const std::size_t start = bytes.size();
  bytes.resize(start + static_cast<std::size_t>(count));
  call.Environment()->GetByteArrayRegion(buffer, 0, count, reinterpret_cast<jbyte*>(&bytes[start]));
  return count;
}

jint java_util_Date::getYear() const {
  static constinit const JavaMethod kMethod{"getYear", "()I"};
  return Call<jint>(theClass, kMethod);
}

jint java_util_Date::getMonth() const {
  static constinit const JavaMethod kMethod{"getMonth", "()I"};
  return Call<jint>(theClass, kMethod);
}

jint java_util_Date::getDate() const {
  static constinit const JavaMethod kMethod{"getDate", "()I"};
  return Call<jint>(theClass, kMethod);
}

jint java_util_Date::getHours() const {
  static constinit const JavaMethod kMethod{"getHours", "()I"};
  return Call<jint>(theClass, kMethod);
}

jint java_util_Date::getMinutes() const {
  static constinit const JavaMethod kMethod{"getMinutes", "()I"};
  return Call<jint>(theClass, kMethod);
}

jint java_util_Date::getSeconds() const {
  static constinit const JavaMethod kMethod{"getSeconds", "()I"};
  return Call<jint>(theClass, kMethod);
}

bool java_util_Enumeration::hasMoreElements() const {
  static constinit const JavaMethod kMethod{"hasMoreElements", "()Z"};
  return Call<jboolean>(theClass, kMethod) == JNI_TRUE;
}

java_lang_Object* java_util_Enumeration::nextElement() const {
  static constinit const JavaMethod kMethod{"nextElement", "()Ljava/lang/Object;"};
  return CallHandle<java_lang_Object>(theClass, kMethod);
}

}  // namespace kyr

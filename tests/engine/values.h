/*
 * Builds XaqAny values of many kinds for the engine's tests, and gives them a foreign structure
 * type, control over the shared type converter and a text encoder. Each value helper pairs the
 * address of a parameter or local with the Reflection of its type, so the value must own its
 * content by the time the helper returns. PointReflection supplies the callbacks for Point.
 * ConverterScope swaps a static of ODbTypeConversion, so its effect reaches beyond the test's own
 * objects until the scope ends.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kyr/engine/type_conversion.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/component/any.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/sequence.h"
#include "kyr/platform/component/service_manager.h"
#include "kyr/platform/time/date_time.h"

// Values of every kind for the tests of values, conversions and literals.
namespace kyr::test {

inline XaqAny Char(char16_t v) { return XaqAny(&v, Char_getReflection()); }
inline XaqAny Bool(bool v) { return XaqAny(&v, BOOL_getReflection()); }
inline XaqAny Byte(std::uint8_t v) { return XaqAny(&v, BYTE_getReflection()); }
inline XaqAny Short(std::int16_t v) { return XaqAny(&v, INT16_getReflection()); }
inline XaqAny Long(std::int32_t v) { return XaqAny(&v, INT32_getReflection()); }
inline XaqAny Hyper(std::int64_t v) { return XaqAny(&v, INT64_getReflection()); }
inline XaqAny Float(float v) { return XaqAny(&v, Float_getReflection()); }
inline XaqAny Double(double v) { return XaqAny(&v, Double_getReflection()); }
inline XaqAny Text(const wum::OUString& v) { return XaqAny(&v, OUString_getReflection()); }
inline XaqAny DateOf(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  // Date takes the day first, so the arguments are turned round: DateOf(2000, 5, 8) builds Date(8,
  // 5, 2000).
  const Date date(day, month, year);
  return XaqAny(&date, Date_getReflection());
}
inline XaqAny TimeOf(std::int32_t word) {
  const Time time(word);
  return XaqAny(&time, Time_getReflection());
}
inline XaqAny DateTimeOf(std::uint32_t date, std::int32_t time) {
  const DateTime stamp{Date(date), Time(time)};
  return XaqAny(&stamp, DateTime_getReflection());
}
inline XaqAny Bytes(const std::vector<std::uint8_t>& bytes) {
  // The length is narrowed to 32 bits; an empty vector gives length 0, and its data pointer may
  // then be null.
  const ByteSequence sequence(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return XaqAny(&sequence, Xaq_getSequenceReflection(BYTE_getReflection(), 1));
}

/// A structure that the engine does not know.
struct Point {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
class PointReflection final : public Reflection {
 public:
  PointReflection() : Reflection(TypeClass::Struct, u"test.Point") {}
  std::size_t getSize() const override { return sizeof(Point); }
  // Constructs in storage that the caller provides; a null source yields the default point (0, 0).
  void initObject(void* object, const void* source) const override {
    new (object) Point(source ? *static_cast<const Point*>(source) : Point());
  }
  void deinitObject(void*) const override {}
  bool equalObjects(const void* a, const void* b) const override {
    return *static_cast<const Point*>(a) == *static_cast<const Point*>(b);
  }
};
inline XaqAny PointOf(std::int32_t x, std::int32_t y) {
  // One static reflection serves each call, so the pointer handed to the value stays valid after
  // the return.
  static const PointReflection reflection;
  const Point point{x, y};
  return XaqAny(&point, &reflection);
}

/// The process's type converter, as the environment hands it to the conversions.
inline XTypeConverterRef ProcessConverter() {
  return XTypeConverterRef::query(
      xaq::getProcessServiceManager()->createInstance(kTypeConverterServiceName));
}

/// Sets the conversions' converter for the life of the object, or empties it.
class ConverterScope {
 public:
  // The old converter is saved in the initializer list, before the body overwrites the static.
  // Nested scopes therefore restore correctly as they end in reverse order.
  explicit ConverterScope(bool present = true) : saved_(ODbTypeConversion::xTypeConverter) {
    ODbTypeConversion::xTypeConverter = present ? ProcessConverter() : XTypeConverterRef();
  }
  ~ConverterScope() { ODbTypeConversion::xTypeConverter = saved_; }
  ConverterScope(const ConverterScope&) = delete;
  ConverterScope& operator=(const ConverterScope&) = delete;

 private:
  XTypeConverterRef saved_;
};

inline std::string Utf8(const wum::OUString& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The bound keeps a high surrogate in the last position from reading past the text.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The shift binds tighter than the or: 0xE9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace kyr::test

#pragma once

#include <cstdint>
#include <cstring>

#include "kyr/platform/component/reflection.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// One value of any type that a `Reflection` describes, or no value (void).
///
/// Values of the types that fit 8 bytes (numbers, booleans, characters and the calendar types)
/// live inside the object; others (strings, sequences, structures) live in one shared block
/// that copies share and nothing changes. Copying never allocates and is safe from several
/// threads at once.
///
/// A typed getter asked for another type than the value's answers that type's zero: 0, false,
/// u'\0' or the empty string.
class XaqAny {
 public:
  XaqAny() noexcept = default;
  /// A copy of the object at `data`, read as `type`; see `set`.
  XaqAny(const void* data, const Reflection* type) { set(data, type); }
  XaqAny(const XaqAny& other) noexcept;
  XaqAny(XaqAny&& other) noexcept;
  XaqAny& operator=(const XaqAny& other) noexcept;
  XaqAny& operator=(XaqAny&& other) noexcept;
  ~XaqAny();

  /// Never null; the void reflection for no value.
  const Reflection* getReflection() const { return type_; }
  TypeClass getTypeClass() const { return type_->getTypeClass(); }
  bool hasValue() const { return getTypeClass() != TypeClass::Void; }
  /// The value's object, as its reflection describes it; null for void. Valid until the
  /// value is changed or destroyed.
  const void* get() const;

  /// Becomes a copy of the object at `data`, which must be of the type `type` describes; a
  /// null `data` gives that type's default value, and the void reflection gives void. When
  /// the copy throws, the value is unchanged.
  void set(const void* data, const Reflection* type);
  /// Becomes void.
  void clear() noexcept;

  void setChar(char16_t value) { SetInPlace(value, Char_getReflection()); }
  void setBOOL(bool value) { SetInPlace(value, BOOL_getReflection()); }
  void setBYTE(std::uint8_t value) { SetInPlace(value, BYTE_getReflection()); }
  void setINT16(std::int16_t value) { SetInPlace(value, INT16_getReflection()); }
  void setINT32(std::int32_t value) { SetInPlace(value, INT32_getReflection()); }
  void setINT64(std::int64_t value) { SetInPlace(value, INT64_getReflection()); }
  void setFloat(float value) { SetInPlace(value, Float_getReflection()); }
  void setDouble(double value) { SetInPlace(value, Double_getReflection()); }
  void setString(const wum::OUString& value) { set(&value, OUString_getReflection()); }
  /// Becomes a string value that no copy shares and gives it to be filled; valid as `get()`
  /// is. When the value already is such a string, its characters' storage is kept, so that
  /// reading many texts one after another into one value allocates only while they grow.
  wum::OUString& setStringToFill();

  char16_t getChar() const { return Read<char16_t>(Char_getReflection()); }
  bool getBOOL() const { return Read<bool>(BOOL_getReflection()); }
  std::uint8_t getBYTE() const { return Read<std::uint8_t>(BYTE_getReflection()); }
  std::int16_t getINT16() const { return Read<std::int16_t>(INT16_getReflection()); }
  std::int32_t getINT32() const { return Read<std::int32_t>(INT32_getReflection()); }
  std::int64_t getINT64() const { return Read<std::int64_t>(INT64_getReflection()); }
  float getFloat() const { return Read<float>(Float_getReflection()); }
  double getDouble() const { return Read<double>(Double_getReflection()); }
  const wum::OUString& getString() const;

  /// Equal reflections and equal objects (`Reflection::equalObjects`). Two voids are equal;
  /// numbers compare as IEEE numbers do, so a NaN equals nothing.
  friend bool operator==(const XaqAny& a, const XaqAny& b);

 private:
  struct Block;

  template <class T>
  T Read(const Reflection* type) const {
    return type_ == type || type_->equals(type) ? *static_cast<const T*>(get()) : T{};
  }
  /// `set` for a type that lives in the object.
  template <class T>
  void SetInPlace(const T& value, const Reflection* type) {
    // A value refilled with its own type, row after row: its other bytes are still the zeros
    // that `set` left, so only the object's own bytes change.
    if (type_ == type) {
      std::memcpy(inPlace_, &value, sizeof value);
      return;
    }
    set(&value, type);
  }
  void Release() noexcept;

  const Reflection* type_ = Void_getReflection();
  union {
    alignas(8) unsigned char inPlace_[8] = {};
    Block* block_;
  };
};

}  // namespace kyr

#include "kyr/platform/component/reflection.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "kyr/platform/component/sequence.h"
#include "kyr/platform/time/date_time.h"

namespace kyr {

Reflection::Reflection(TypeClass typeClass, wum::OUString name)
    : typeClass_(typeClass), name_(std::move(name)) {}

Reflection::Reflection(TypeClass typeClass, wum::OUString name, InPlace)
    : typeClass_(typeClass), inPlace_(true), name_(std::move(name)) {}

Reflection::~Reflection() = default;

bool Reflection::equals(const Reflection* other) const {
  return other == this ||
         (other != nullptr && other->typeClass_ == typeClass_ && other->name_ == name_);
}

bool Reflection::equalObjects(const void* a, const void* b) const { return a == b; }

namespace {

/// The reflection of a C++ type with `==`; kept in place when it may be.
template <class T>
class TypeReflection final : public Reflection {
 public:
  // The place inside an `XaqAny` holds 8 bytes at an 8-byte boundary.
  static constexpr bool kInPlace =
      std::is_trivially_copyable_v<T> && sizeof(T) <= 8 && 8 % alignof(T) == 0;

  TypeReflection(TypeClass typeClass, const char16_t* name)
      : TypeReflection(typeClass, name, std::bool_constant<kInPlace>{}) {}

  std::size_t getSize() const override { return sizeof(T); }
  void initObject(void* object, const void* source) const override {
    if (source == nullptr) {
      new (object) T();
    } else {
      new (object) T(*static_cast<const T*>(source));
    }
  }
  void deinitObject(void* object) const override { static_cast<T*>(object)->~T(); }
  bool equalObjects(const void* a, const void* b) const override {
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
  }

 private:
  TypeReflection(TypeClass typeClass, const char16_t* name, std::true_type)
      : Reflection(typeClass, name, InPlace{}) {}
  TypeReflection(TypeClass typeClass, const char16_t* name, std::false_type)
      : Reflection(typeClass, name) {}
};

/// No value: nothing to copy, and every void equals every other.
class VoidReflection final : public Reflection {
 public:
  VoidReflection() : Reflection(TypeClass::Void, u"void", InPlace{}) {}
  std::size_t getSize() const override { return 0; }
  void initObject(void*, const void*) const override {}
  void deinitObject(void*) const override {}
  bool equalObjects(const void*, const void*) const override { return true; }
};

/// Sequences of any element, as `BaseSequence` objects that share their elements.
class SequenceReflection final : public Reflection {
 public:
  explicit SequenceReflection(const Reflection& element)
      : Reflection(TypeClass::Sequence, u"[]" + element.getName()) {}

  std::size_t getSize() const override { return sizeof(BaseSequence); }
  void initObject(void* object, const void* source) const override {
    if (source == nullptr) {
      new (object) BaseSequence();
    } else {
      new (object) BaseSequence(*static_cast<const BaseSequence*>(source));
    }
  }
  void deinitObject(void* object) const override {
    static_cast<BaseSequence*>(object)->~BaseSequence();
  }
  bool equalObjects(const void* a, const void* b) const override {
    return *static_cast<const BaseSequence*>(a) == *static_cast<const BaseSequence*>(b);
  }
};

// The runtime's reflections are never destroyed, so that values in other static objects
// may outlive the end of main. Each C++ type has one.
template <class T>
const Reflection* Builtin(TypeClass typeClass, const char16_t* name) {
  static const Reflection* const reflection = new TypeReflection<T>(typeClass, name);
  return reflection;
}

}  // namespace

const Reflection* Void_getReflection() {
  static const Reflection* const reflection = new VoidReflection;
  return reflection;
}

const Reflection* Char_getReflection() { return Builtin<char16_t>(TypeClass::Char, u"char16"); }
const Reflection* BOOL_getReflection() { return Builtin<bool>(TypeClass::Boolean, u"bool"); }
const Reflection* BYTE_getReflection() { return Builtin<std::uint8_t>(TypeClass::Byte, u"uint8"); }
const Reflection* INT16_getReflection() {
  return Builtin<std::int16_t>(TypeClass::Int16, u"int16");
}
const Reflection* INT32_getReflection() {
  return Builtin<std::int32_t>(TypeClass::Int32, u"int32");
}
const Reflection* INT64_getReflection() {
  return Builtin<std::int64_t>(TypeClass::Int64, u"int64");
}
const Reflection* Float_getReflection() { return Builtin<float>(TypeClass::Float, u"float"); }
const Reflection* Double_getReflection() { return Builtin<double>(TypeClass::Double, u"double"); }
const Reflection* OUString_getReflection() {
  return Builtin<wum::OUString>(TypeClass::String, u"string");
}
const Reflection* Date_getReflection() { return Builtin<Date>(TypeClass::Struct, u"Date"); }
const Reflection* Time_getReflection() { return Builtin<Time>(TypeClass::Struct, u"Time"); }
const Reflection* DateTime_getReflection() {
  return Builtin<DateTime>(TypeClass::Struct, u"DateTime");
}

const Reflection* Xaq_getSequenceReflection(const Reflection* element, std::uint32_t dimensions) {
  static std::mutex mutex;
  // By element; never destroyed, like the reflections.
  static auto* const sequences = new std::map<const Reflection*, std::unique_ptr<Reflection>>;
  for (; dimensions > 0; --dimensions) {
    std::lock_guard lock(mutex);
    std::unique_ptr<Reflection>& sequence = (*sequences)[element];
    if (!sequence) sequence = std::make_unique<SequenceReflection>(*element);
    element = sequence.get();
  }
  return element;
}

}  // namespace kyr

#include "kyr/platform/component/property_value.h"

#include <new>

namespace kyr {
namespace {

class PropertyValueReflection final : public Reflection {
 public:
  PropertyValueReflection() : Reflection(TypeClass::Struct, u"kyr.PropertyValue") {}

  std::size_t getSize() const override { return sizeof(PropertyValue); }
  void initObject(void* object, const void* source) const override {
    if (source) {
      new (object) PropertyValue(*static_cast<const PropertyValue*>(source));
    } else {
      new (object) PropertyValue();
    }
  }
  void deinitObject(void* object) const override {
    static_cast<PropertyValue*>(object)->~PropertyValue();
  }
  bool equalObjects(const void* a, const void* b) const override {
    return *static_cast<const PropertyValue*>(a) == *static_cast<const PropertyValue*>(b);
  }
};

}  // namespace

const Reflection* PropertyValue_getReflection() {
  static const PropertyValueReflection reflection;
  return &reflection;
}

}  // namespace kyr

/*
 * Describes AdabasKernelState to code that handles values by type at run time, giving its size and
 * how to build and destroy one in place.
 */
#include "kyr/engine/adabas_kernel_state.h"

#include <new>

namespace kyr {
namespace {

class AdabasKernelStateReflection final : public Reflection {
 public:
  AdabasKernelStateReflection()
      : Reflection(TypeClass::Struct, u"kyr.internal.AdabasKernelState") {}

  std::size_t getSize() const override { return sizeof(AdabasKernelState); }
  // Builds into memory the caller provides; a null source gives empty strings and kernelState 0.
  void initObject(void* object, const void* source) const override {
    if (source) {
      new (object) AdabasKernelState(*static_cast<const AdabasKernelState*>(source));
    } else {
      new (object) AdabasKernelState();
    }
  }
  // Ends the strings' lifetimes but leaves the memory itself to the caller.
  void deinitObject(void* object) const override {
    static_cast<AdabasKernelState*>(object)->~AdabasKernelState();
  }
};

}  // namespace

const Reflection* AdabasKernelState_getReflection() {
  static const AdabasKernelStateReflection reflection;
  return &reflection;
}

}  // namespace kyr

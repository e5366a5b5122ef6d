#pragma once

#include <atomic>
#include <cstdint>

#include "kyr/platform/component/interface.h"

namespace kyr {

/// The base of a component's implementation: it counts the references, atomically, and
/// deletes the object with the last. A component derives from it and from the interfaces it
/// offers, and overrides `queryInterface` to answer them:
///
///     bool queryInterface(Uik uik, XInterfaceRef& result) override {
///       if (uik == XTypeConverter::getSmartUik()) return (result = this).is();
///       return XaqObject::queryInterface(uik, result);
///     }
///
/// Made with `new` and handed at once to a `Reference`.
class XaqObject : public virtual XInterface {
 public:
  XaqObject(const XaqObject&) = delete;
  XaqObject& operator=(const XaqObject&) = delete;

  void acquire() override;
  void release() override;
  /// Answers `XInterface` only.
  bool queryInterface(Uik uik, XInterfaceRef& result) override;

 protected:
  XaqObject() = default;
  ~XaqObject() override = default;

 private:
  std::atomic<std::uint32_t> count_{0};
};

}  // namespace kyr

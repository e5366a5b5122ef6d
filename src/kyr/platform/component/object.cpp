#include "kyr/platform/component/object.h"

namespace kyr {

void XaqObject::acquire() { count_.fetch_add(1, std::memory_order_relaxed); }

void XaqObject::release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool XaqObject::queryInterface(Uik uik, XInterfaceRef& result) {
  result = uik == XInterface::getSmartUik() ? static_cast<XInterface*>(this) : nullptr;
  return result.is();
}

}  // namespace kyr

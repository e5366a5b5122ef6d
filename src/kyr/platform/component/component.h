#pragma once

#include "kyr/platform/component/interface.h"
#include "kyr/platform/component/listener_container.h"

namespace kyr {

/// An object whose owner can end it explicitly, telling the objects that listen to it.
class XComponent : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XComponent; }

  /// Tells every listener that the object goes and ends its links to others. A second call
  /// changes nothing.
  virtual void dispose() = 0;
  virtual void addEventListener(const XEventListenerRef& listener) = 0;
  virtual void removeEventListener(const XEventListenerRef& listener) = 0;
};
using XComponentRef = Reference<XComponent>;

}  // namespace kyr

#pragma once

#include <functional>

#include "kyr/platform/component/any.h"
#include "kyr/platform/component/interface.h"
#include "kyr/platform/component/sequence.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// Makes components by the name of the service they offer. Safe to use from several threads.
class XServiceManager : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XServiceManager; }

  /// Makes one instance of a service from the arguments it is created with.
  using Factory = std::function<XInterfaceRef(const Sequence<XaqAny>& arguments)>;

  /// A new instance of the service `name`; empty when no service has that name. What the
  /// factory throws reaches the caller.
  virtual XInterfaceRef createInstance(const wum::OUString& name) = 0;
  virtual XInterfaceRef createInstanceWithArguments(const wum::OUString& name,
                                                    const Sequence<XaqAny>& arguments) = 0;

  /// Offers a service under `name`, in place of any offered under it before.
  virtual void registerService(const wum::OUString& name, Factory factory) = 0;
  /// Stops offering the service `name`. Answers whether it was offered.
  virtual bool revokeService(const wum::OUString& name) = 0;
};
using XServiceManagerRef = Reference<XServiceManager>;

namespace xaq {

/// The process's one service manager. It offers the type converter from the start.
XServiceManagerRef getProcessServiceManager();

}  // namespace xaq
}  // namespace kyr

#pragma once

#include <vector>

#include "kyr/platform/component/interface.h"
#include "kyr/platform/component/sequence.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class XIdlClass;
using XIdlClassRef = Reference<XIdlClass>;

/// The description of a component class: its name, the classes it is based on and the
/// interfaces it offers.
class XIdlClass : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XIdlClass; }

  virtual const wum::OUString& getName() const = 0;
  virtual Sequence<XIdlClassRef> getSuperclasses() const = 0;
  /// The identities of the interfaces the class offers, its bases' not included.
  virtual Sequence<Uik> getInterfaces() const = 0;
  /// Whether the class offers the interface, itself or through a base.
  virtual bool offers(Uik uik) const = 0;
};

/// A new description of a class named `name`, based on `superclass` (which may be empty),
/// offering `interfaces`.
XIdlClassRef createStandardClass(const wum::OUString& name, const XIdlClassRef& superclass,
                                 std::vector<Uik> interfaces);

/// The description of `XaqObject`, the base of components: it offers `XInterface`. Every call
/// gives the same object.
XIdlClassRef XaqObject_getIdlClass();

}  // namespace kyr

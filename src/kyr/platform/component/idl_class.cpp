#include "kyr/platform/component/idl_class.h"

#include <algorithm>
#include <utility>

#include "kyr/platform/component/object.h"

namespace kyr {
namespace {

class StandardClass final : public XIdlClass, public XaqObject {
 public:
  StandardClass(wum::OUString name, XIdlClassRef superclass, std::vector<Uik> interfaces)
      : name_(std::move(name)),
        superclass_(std::move(superclass)),
        interfaces_(std::move(interfaces)) {}

  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XIdlClass::getSmartUik()) return (result = static_cast<XIdlClass*>(this)).is();
    return XaqObject::queryInterface(uik, result);
  }

  const wum::OUString& getName() const override { return name_; }
  Sequence<XIdlClassRef> getSuperclasses() const override {
    return superclass_ ? Sequence<XIdlClassRef>{superclass_} : Sequence<XIdlClassRef>();
  }
  Sequence<Uik> getInterfaces() const override {
    return Sequence<Uik>(interfaces_.data(), static_cast<std::uint32_t>(interfaces_.size()));
  }
  bool offers(Uik uik) const override {
    return std::find(interfaces_.begin(), interfaces_.end(), uik) != interfaces_.end() ||
           (superclass_ && superclass_->offers(uik));
  }

 private:
  wum::OUString name_;
  XIdlClassRef superclass_;
  std::vector<Uik> interfaces_;
};

}  // namespace

XIdlClassRef createStandardClass(const wum::OUString& name, const XIdlClassRef& superclass,
                                 std::vector<Uik> interfaces) {
  return XIdlClassRef(new StandardClass(name, superclass, std::move(interfaces)));
}

XIdlClassRef XaqObject_getIdlClass() {
  static const XIdlClassRef description =
      createStandardClass(u"XaqObject", {}, {XInterface::getSmartUik()});
  return description;
}

}  // namespace kyr

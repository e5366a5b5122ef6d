/*
 * Keeps a table from service names to factories and makes components by calling them. One mutex
 * guards the table and is held only while the table is read or changed, so factories run outside
 * it. The process shares a single manager, made on first request with the type converter already
 * registered.
 */
#include "kyr/platform/component/service_manager.h"

#include <map>
#include <mutex>
#include <utility>

#include "kyr/platform/component/object.h"
#include "kyr/platform/component/type_converter.h"
#include "kyr/platform/component/type_converter_service.h"

namespace kyr {
namespace {

class ServiceManager final : public XServiceManager, public XaqObject {
 public:
  ServiceManager() {
    services_[kTypeConverterServiceName] = [](const Sequence<XaqAny>&) {
      return CreateTypeConverterService();
    };
  }

  XInterfaceRef createInstance(const wum::OUString& name) override {
    return createInstanceWithArguments(name, {});
  }

  XInterfaceRef createInstanceWithArguments(const wum::OUString& name,
                                            const Sequence<XaqAny>& arguments) override {
    Factory factory;
    {
      std::lock_guard lock(mutex_);
      auto found = services_.find(name);
      if (found == services_.end()) return {};
      // A copy, because another thread may replace or revoke the entry once the lock is gone; this
      // call then still finishes with the factory it found.
      factory = found->second;
    }
    // Unlocked, so that a service may make the services it needs.
    return factory(arguments);
  }

  void registerService(const wum::OUString& name, Factory factory) override {
    std::lock_guard lock(mutex_);
    services_[name] = std::move(factory);
  }

  bool revokeService(const wum::OUString& name) override {
    std::lock_guard lock(mutex_);
    return services_.erase(name) > 0;
  }

  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XServiceManager::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }

 private:
  std::mutex mutex_;
  std::map<wum::OUString, Factory, std::less<>> services_;
};

}  // namespace

namespace xaq {

XServiceManagerRef getProcessServiceManager() {
  // Never released, so that it serves to the very end of the process.
  static ServiceManager* const manager = [] {
    auto* made = new ServiceManager;
    // This count has no matching release, so references that callers drop do not bring it to zero.
    made->acquire();
    return made;
  }();
  return manager;
}

}  // namespace xaq
}  // namespace kyr

#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace kyr {

/// The identity of an interface, by which `queryInterface` asks for it. Every interface has
/// its own number.
enum class Uik : std::uint32_t {
  XInterface = 1,
  XEventListener = 2,
  XTypeConverter = 3,
  XServiceManager = 4,
  XComponent = 15,
  XDatabaseDescriptor = 16,
  XIdlClass = 17,
  XKernelStateListener = 18,
  // What the address-book services offer.
  XNameAccess = 40,
  XPropertySet = 41,
  XJobFactory = 42,
  XAddressBookSchemataSupplier = 43,
  XAddressBookRecordContainer = 44,
  XAddressBookResultSetDescriptorFactory = 45,
  XDatabaseCursor = 46,
  XDatabaseBookmarkCursor = 47,
  XDatabaseUpdateCursor = 48,
};

class XInterface;
template <class I>
class Reference;
using XInterfaceRef = Reference<XInterface>;

/// The base of every interface of a component. Components count their references and are
/// destroyed with the last; hold them through `Reference`.
///
/// Interfaces derive from it virtually, so that an object that offers several of them is one
/// `XInterface`, whose address is the object's identity.
class XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XInterface; }

  virtual void acquire() = 0;
  virtual void release() = 0;
  /// Sets `result` to the object's interface of `uik`, or to empty when the object offers
  /// none. Answers whether `result` is set.
  virtual bool queryInterface(Uik uik, XInterfaceRef& result) = 0;

 protected:
  virtual ~XInterface() = default;
};

/// A counted reference to the interface I of a component, or empty.
template <class I>
class Reference {
 public:
  Reference() = default;
  Reference(std::nullptr_t) {}
  Reference(I* object) : object_(object) {
    if (object_) object_->acquire();
  }
  template <class Other>
  requires std::is_convertible_v<Other*, I*> Reference(const Reference<Other>& other)
      : Reference(other.get()) {}
  Reference(const Reference& other) : Reference(other.object_) {}
  Reference(Reference&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Reference& operator=(Reference other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Reference() {
    if (object_) object_->release();
  }

  /// The interface I of the object behind `other`, asked for by its Uik; empty when `other`
  /// is empty or its object does not offer I.
  static Reference query(const XInterfaceRef& other);

  I* get() const { return object_; }
  I* operator->() const { return object_; }
  I& operator*() const { return *object_; }
  bool is() const { return object_ != nullptr; }
  explicit operator bool() const { return is(); }
  void clear() { *this = Reference(); }

  /// Whether both reach the same object, or both are empty.
  template <class Other>
  bool operator==(const Reference<Other>& other) const {
    return Identity(object_) == Identity(other.get());
  }

 private:
  template <class Other>
  static const XInterface* Identity(Other* object) {
    return object;
  }

  I* object_ = nullptr;
};

template <class I>
Reference<I> Reference<I>::query(const XInterfaceRef& other) {
  XInterfaceRef found;
  if (!other || !other->queryInterface(I::getSmartUik(), found)) return {};
  // Interfaces share their `XInterface` base, so reaching I from it takes dynamic_cast.
  return Reference(dynamic_cast<I*>(found.get()));
}

}  // namespace kyr

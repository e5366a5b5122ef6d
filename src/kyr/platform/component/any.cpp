#include "kyr/platform/component/any.h"

#include <atomic>
#include <cstring>
#include <new>

namespace kyr {

// A value too big or too complex to live in place, shared by the copies of one value.
struct XaqAny::Block {
  static constexpr std::align_val_t kAlignment{alignof(std::max_align_t)};
  static constexpr std::size_t kDataOffset =
      (sizeof(std::atomic<std::uint32_t>) + alignof(std::max_align_t) - 1) /
      alignof(std::max_align_t) * alignof(std::max_align_t);

  std::atomic<std::uint32_t> count{1};

  void* data() { return reinterpret_cast<unsigned char*>(this) + kDataOffset; }

  static Block* Make(const Reflection& type, const void* source) {
    void* memory = ::operator new(kDataOffset + type.getSize(), kAlignment);
    Block* block = new (memory) Block;
    try {
      type.initObject(block->data(), source);
    } catch (...) {
      block->~Block();
      ::operator delete(memory, kAlignment);
      throw;
    }
    return block;
  }

  void Drop(const Reflection& type) noexcept {
    if (count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    type.deinitObject(data());
    this->~Block();
    ::operator delete(this, kAlignment);
  }
};

XaqAny::XaqAny(const XaqAny& other) noexcept : type_(other.type_) {
  if (type_->inPlace_) {
    std::memcpy(inPlace_, other.inPlace_, sizeof inPlace_);
  } else {
    block_ = other.block_;
    block_->count.fetch_add(1, std::memory_order_relaxed);
  }
}

XaqAny::XaqAny(XaqAny&& other) noexcept : type_(other.type_) {
  std::memcpy(inPlace_, other.inPlace_, sizeof inPlace_);
  other.type_ = Void_getReflection();
}

XaqAny& XaqAny::operator=(const XaqAny& other) noexcept {
  if (this != &other) {
    XaqAny copy(other);
    *this = std::move(copy);
  }
  return *this;
}

XaqAny& XaqAny::operator=(XaqAny&& other) noexcept {
  if (this != &other) {
    Release();
    type_ = other.type_;
    std::memcpy(inPlace_, other.inPlace_, sizeof inPlace_);
    other.type_ = Void_getReflection();
  }
  return *this;
}

XaqAny::~XaqAny() { Release(); }

void XaqAny::Release() noexcept {
  if (!type_->inPlace_) block_->Drop(*type_);
}

const void* XaqAny::get() const {
  if (!hasValue()) return nullptr;
  return type_->inPlace_ ? static_cast<const void*>(inPlace_) : block_->data();
}

void XaqAny::set(const void* data, const Reflection* type) {
  if (type->getTypeClass() == TypeClass::Void) {
    clear();
    return;
  }
  if (type->inPlace_) {
    // Nothing here can throw, so the value is overwritten where it is. A null source asks for
    // the default value, which for these types is all zero bytes.
    Release();
    std::memset(inPlace_, 0, sizeof inPlace_);
    if (data != nullptr) std::memcpy(inPlace_, data, type->getSize());
    type_ = type;
    return;
  }
  XaqAny value;
  value.block_ = Block::Make(*type, data);
  value.type_ = type;
  *this = std::move(value);
}

void XaqAny::clear() noexcept {
  Release();
  type_ = Void_getReflection();
}

wum::OUString& XaqAny::setStringToFill() {
  const Reflection* type = OUString_getReflection();
  // A block that only this value holds cannot be seen through any copy.
  if (type_ != type || block_->count.load(std::memory_order_acquire) != 1) set(nullptr, type);
  return *static_cast<wum::OUString*>(block_->data());
}

const wum::OUString& XaqAny::getString() const {
  static const wum::OUString kEmpty;
  return type_->equals(OUString_getReflection()) ? *static_cast<const wum::OUString*>(get())
                                                 : kEmpty;
}

bool operator==(const XaqAny& a, const XaqAny& b) {
  return a.type_->equals(b.type_) && a.type_->equalObjects(a.get(), b.get());
}

}  // namespace kyr

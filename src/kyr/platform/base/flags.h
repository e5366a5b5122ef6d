#pragma once

#include <initializer_list>
#include <type_traits>

namespace kyr {

/// The number behind an enumerator.
template <class Enum>
constexpr std::underlying_type_t<Enum> ToUnderlying(Enum value) {
  return static_cast<std::underlying_type_t<Enum>>(value);
}

/// A set of the bits that an enumeration names: `Flags<Mode> mode{Mode::Read, Mode::Write}`.
template <class Enum>
class Flags {
 public:
  using Bits = std::underlying_type_t<Enum>;

  constexpr Flags() = default;
  constexpr Flags(Enum flag) : bits_(ToUnderlying(flag)) {}
  constexpr Flags(std::initializer_list<Enum> flags) {
    for (Enum flag : flags) Set(flag);
  }
  static constexpr Flags FromBits(Bits bits) { return Flags(static_cast<Enum>(bits)); }

  constexpr Bits ToBits() const { return bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  /// Whether every one of `flags` is set.
  constexpr bool Has(Flags flags) const { return (bits_ & flags.bits_) == flags.bits_; }
  constexpr bool HasAny(Flags flags) const { return (bits_ & flags.bits_) != 0; }

  constexpr Flags& Set(Flags flags, bool on = true) {
    return *this = on ? *this | flags : Without(flags);
  }
  constexpr Flags& Clear(Flags flags) { return Set(flags, false); }
  constexpr Flags Without(Flags flags) const { return FromBits(bits_ & ~flags.bits_); }

  friend constexpr Flags operator|(Flags a, Flags b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr Flags operator&(Flags a, Flags b) { return FromBits(a.bits_ & b.bits_); }
  friend constexpr bool operator==(Flags a, Flags b) = default;

 private:
  Bits bits_ = 0;
};

}  // namespace kyr

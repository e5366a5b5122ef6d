#pragma once

namespace kyr {

/// A callback that an application hands the library: an instance pointer and a function that
/// takes the instance and the caller's argument and returns a long.
class Link {
 public:
  using Function = long (*)(void* instance, void* caller);

  constexpr Link() = default;
  constexpr Link(void* instance, Function function) : instance_(instance), function_(function) {}

  /// Whether a function is set.
  constexpr bool IsSet() const { return function_ != nullptr; }
  /// Calls the function with the instance and `caller`; 0 when no function is set.
  long Call(void* caller) const { return function_ ? function_(instance_, caller) : 0; }

  constexpr void* GetInstance() const { return instance_; }
  constexpr Function GetFunction() const { return function_; }

  friend constexpr bool operator==(const Link&, const Link&) = default;

 private:
  void* instance_ = nullptr;
  Function function_ = nullptr;
};

}  // namespace kyr

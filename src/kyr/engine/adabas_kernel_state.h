#pragma once

#include <cstdint>

#include "kyr/platform/component/any.h"
#include "kyr/platform/component/interface.h"
#include "kyr/platform/component/reflection.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// The state of a local Adabas D database's kernel, with which the Adabas D driver tells the
/// application's kernel-state listener (`KyrEnvironment::kernelStateListener`). It travels in
/// an `XaqAny` under `AdabasKernelState_getReflection()`.
struct AdabasKernelState {
  String databaseName;
  /// The connect option CTRLUSER.
  String controlUser;
  /// The connect option CTRLPWD.
  String controlPassword;
  std::int32_t kernelState = 0;
};

/// The application's listener that the Adabas D driver tells of kernel states; the application
/// sets it as `KyrEnvironment::kernelStateListener`.
class XKernelStateListener : public virtual XInterface {
 public:
  static constexpr Uik getSmartUik() { return Uik::XKernelStateListener; }

  /// `state` holds an `AdabasKernelState`.
  virtual void kernelStateChanged(const XaqAny& state) = 0;
};

/// The description of `AdabasKernelState`, a structure named "kyr.internal.AdabasKernelState".
/// Every call gives the same object.
const Reflection* AdabasKernelState_getReflection();

}  // namespace kyr

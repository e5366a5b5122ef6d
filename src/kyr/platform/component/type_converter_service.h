#pragma once

#include "kyr/platform/component/interface.h"

namespace kyr {

/// A new instance of the runtime's type converter, which offers `XTypeConverter`. The
/// service manager makes it for `kTypeConverterServiceName`.
XInterfaceRef CreateTypeConverterService();

}  // namespace kyr

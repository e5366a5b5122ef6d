#pragma once

#include "kyr/platform/text/string.h"

namespace kyr {

/// The name of the machine the process runs on, as the system reports it (not looked up in
/// any name service); empty when the system gives none.
String pek_getLocalHostname();

}  // namespace kyr

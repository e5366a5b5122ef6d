/*
 * Fills the engine's driver record for DB2 with the functions that make, copy and release
 * connections' resources.
 */
#include "kyr/drivers/db2/driver.h"

#include "kyr/drivers/db2/connection.h"
#include "kyr/drivers/db2/entry_points.h"

namespace kyr {
namespace {

KyrConnection* Make(KyrEnvironment* environment, const String& connect) {
  return new KyrDB2Connection(environment, connect);
}

KyrConnection* Clone(KyrEnvironment* environment, const KyrConnection& other) {
  return new KyrDB2Connection(environment, other.OptionsForCopy());
}

void Release(KyrEnvironment* environment) {
  // The handle is freed first: that needs the client's entry points, which the next call clears.
  KyrDB2Connection::FreeEnv(environment);
  ForgetLibrary_DB2();
}

constexpr KyrDriver kDB2Driver{"DB2", Make, Clone, nullptr, KyrDB2Connection::ServerNames, Release};

}  // namespace

const KyrDriver& KyrDB2Driver() { return kDB2Driver; }

}  // namespace kyr

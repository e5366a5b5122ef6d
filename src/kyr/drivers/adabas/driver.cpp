#include "kyr/drivers/adabas/driver.h"

#include "kyr/drivers/adabas/connection.h"
#include "kyr/drivers/adabas/entry_points.h"

namespace kyr {
namespace {

KyrConnection* Make(KyrEnvironment* environment, const String& connect) {
  return new KyrAdaConnection(environment, connect);
}

KyrConnection* Clone(KyrEnvironment* environment, const KyrConnection& other) {
  return new KyrAdaConnection(environment, other.OptionsForCopy());
}

void Release(KyrEnvironment* environment) {
  KyrAdaConnection::FreeEnv(environment);
  ForgetLibrary_Adabas();
}

constexpr KyrDriver kAdaDriver{"ADABAS", Make, Clone, nullptr, KyrAdaConnection::ServerNames,
                               Release};

}  // namespace

const KyrDriver& KyrAdaDriver() { return kAdaDriver; }

}  // namespace kyr

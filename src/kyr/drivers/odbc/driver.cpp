/*
 * Gives the environment one table of functions for ODBC connections and chooses between the two
 * call sets behind it. Making a connection or listing servers first tries for an ODBC 3
 * environment handle and takes ODBC 2 without one, while a copy follows the type of its original.
 * Release frees the environment handles before it forgets the libraries, since freeing calls into
 * them.
 */
#include "kyr/drivers/odbc/driver.h"

#include "kyr/drivers/odbc/connection.h"

namespace kyr {
namespace {

KyrConnection* Make(KyrEnvironment* environment, const String& connect) {
  String libraryName;
  if (KyrODBC3Connection::EnvironmentHandle(environment, libraryName))
    return new KyrODBC3Connection(environment, connect);
  return new KyrODBC2Connection(environment, connect);
}

KyrConnection* Clone(KyrEnvironment* environment, const KyrConnection& other) {
  if (other.IsA(KyrODBC3Connection::StaticType()))
    return new KyrODBC3Connection(environment, other.OptionsForCopy());
  return new KyrODBC2Connection(environment, other.OptionsForCopy());
}

// Null means no replacement: the failed connection was not an ODBC 3 one, or it still stands and
// its error is final.
KyrConnection* Fallback(KyrEnvironment* environment, const KyrConnection& failed,
                        const String& connect) {
  const auto* odbc3 = dynamic_cast<const KyrODBC3Connection*>(&failed);
  if (!odbc3 || odbc3->Stands()) return nullptr;
  return new KyrODBC2Connection(environment, connect);
}

String ServerNames(KyrStatus& status, KyrEnvironment* environment) {
  String libraryName;
  if (KyrODBC3Connection::EnvironmentHandle(environment, libraryName))
    return KyrODBC3Connection::ServerNames(status, environment);
  return KyrODBC2Connection::ServerNames(status, environment);
}

void Release(KyrEnvironment* environment) {
  KyrODBC3Connection::FreeEnv(environment);
  KyrODBC2Connection::FreeEnv(environment);
  ForgetLibrary_ODBC3();
  ForgetLibrary_ODBC();
}

constexpr KyrDriver kODBCDriver{"ODBC", Make, Clone, Fallback, ServerNames, Release};

}  // namespace

const KyrDriver& KyrODBCDriver() { return kODBCDriver; }

}  // namespace kyr

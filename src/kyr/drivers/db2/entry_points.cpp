/*
 * Defines the client's pointer variables and the loader that fills and clears them, both generated
 * from one call list.
 */
#include "kyr/drivers/db2/entry_points.h"

#include "kyr/drivers/cli/library_loader.h"

namespace kyr {

namespace db2 {
#define KYR_DB2_DEFINE(name, parameters) SQLRETURN(*pDB2##name) parameters = nullptr;
KYR_DB2_CALLS(KYR_DB2_DEFINE)
#undef KYR_DB2_DEFINE
}  // namespace db2

const char* aDB2LibraryFiles[1] = {"libdb2.so"};

namespace {

// For example, Fetch yields the pair "SQLFetch" and the address of pDB2Fetch, so a name cannot
// drift from its variable.
#define KYR_DB2_ENTRY(name, parameters) {"SQL" #name, reinterpret_cast<void**>(&db2::pDB2##name)},
const cli::EntryPoint kDB2EntryPoints[] = {KYR_DB2_CALLS(KYR_DB2_ENTRY)};
#undef KYR_DB2_ENTRY

cli::LibraryLoader& DB2Loader() {
  // Load and Forget must share this one loader, which is built on first use.
  static cli::LibraryLoader loader(aDB2LibraryFiles, kDB2EntryPoints);
  return loader;
}

}  // namespace

bool LoadLibrary_DB2(KyrEnvironment* environment, String& libraryName) {
  return DB2Loader().Load(environment, libraryName);
}

void ForgetLibrary_DB2() { DB2Loader().Forget(); }

}  // namespace kyr

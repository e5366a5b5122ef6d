#include "kyr/drivers/adabas/entry_points.h"

#include <cstdlib>
#include <mutex>

#include "kyr/drivers/cli/library_loader.h"

namespace kyr {

namespace ada {
#define KYR_ADA_DEFINE(name, parameters) SQLRETURN(*pADA##name) parameters = nullptr;
KYR_ADA_CALLS(KYR_ADA_DEFINE)
#undef KYR_ADA_DEFINE
SQLRETURN(*pADABindCol)
(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
}  // namespace ada

namespace {

constexpr const char* kClientFile = "odbclib.so";
constexpr const char* kInstallationVariable = "DBROOT";
constexpr const char* kLibraryFolder = "/lib/";

#define KYR_ADA_ENTRY(name, parameters) {"SQL" #name, reinterpret_cast<void**>(&ada::pADA##name)},
const cli::EntryPoint kAdaEntryPoints[] = {KYR_ADA_CALLS(KYR_ADA_ENTRY)};
#undef KYR_ADA_ENTRY

/// The file that the loader tries: the installation's client, named when a load begins.
struct ClientFile {
  std::mutex mutex;
  std::string path = kClientFile;
  const char* names[1] = {kClientFile};
  // The installation may be completed while the process runs: every connection looks again.
  cli::LibraryLoader loader{names, kAdaEntryPoints, cli::MissingLibrary::SoughtAgain};

  void Name() {
    const char* root = std::getenv(kInstallationVariable);
    path = root && *root ? std::string(root) + kLibraryFolder + kClientFile : kClientFile;
    names[0] = path.c_str();
  }
};

ClientFile& Client() {
  static ClientFile client;
  return client;
}

}  // namespace

bool LoadLibrary_Adabas(KyrEnvironment* environment, String& libraryName) {
  ClientFile& client = Client();
  const std::lock_guard guard(client.mutex);
  if (!client.loader.IsLoaded()) client.Name();
  return client.loader.Load(environment, libraryName);
}

void ForgetLibrary_Adabas() {
  ClientFile& client = Client();
  const std::lock_guard guard(client.mutex);
  client.loader.Forget();
}

}  // namespace kyr

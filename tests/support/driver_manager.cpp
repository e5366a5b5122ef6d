/*
 * Opens the driver manager's two libraries and each file named on a "Driver=" line of
 * odbcinst.ini, once per process. The handles are dropped without dlclose, which is what keeps the
 * libraries loaded.
 */
#include "support/driver_manager.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kyr::test {

void KeepDriverManagerLoaded() {
  static const bool loaded = [] {
    std::vector<std::string> files{"libodbc.so.2", "libodbcinst.so.2"};
    if (const char* folder = std::getenv("ODBCSYSINI")) {
      std::ifstream ini(std::string(folder) + "/odbcinst.ini");
      for (std::string line; std::getline(ini, line);)
        if (line.rfind("Driver=", 0) == 0) files.push_back(line.substr(7));
    }
    for (const std::string& file : files) dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    return true;
  }();
  (void)loaded;
}

}  // namespace kyr::test

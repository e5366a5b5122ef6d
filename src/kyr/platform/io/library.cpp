#include "kyr/platform/io/library.h"

#include <dlfcn.h>

namespace kyr {

Library::Library(const String& fileName) : fileName_(fileName) {
  if (fileName.empty() || fileName.find('\0') != String::npos) return;
  handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = dlerror();
    loadError_ = reason ? reason : "";
  }
}

Library::~Library() {
  if (handle_) dlclose(handle_);
}

void* Library::GetFunction(const String& name) const {
  if (!handle_ || name.empty()) return nullptr;
  return dlsym(handle_, name.c_str());
}

}  // namespace kyr

#include "kyr/drivers/cli/library_loader.h"

#include <memory>

#include "kyr/engine/environment.h"
#include "kyr/platform/io/library.h"

namespace kyr::cli {

LibraryLoader::LibraryLoader(std::span<const char* const> fileNames,
                             std::span<const EntryPoint> entryPoints, MissingLibrary missing)
    : fileNames_(fileNames), entryPoints_(entryPoints), whenMissing_(missing) {}

String LibraryLoader::FileNames() const {
  String names;
  for (const char* name : fileNames_) {
    if (!names.empty()) names += " or ";
    names += name;
  }
  return names;
}

bool LibraryLoader::IsLoaded() const {
  std::lock_guard guard(mutex_);
  return loaded_;
}

void LibraryLoader::ClearEntryPoints() {
  for (const EntryPoint& entry : entryPoints_) *entry.variable = nullptr;
}

bool LibraryLoader::Load(KyrEnvironment* environment, String& libraryName) {
  std::lock_guard guard(mutex_);
  if (loaded_) {
    libraryName = library_->GetFileName();
    return true;
  }
  libraryName = FileNames();
  if (missing_ || !environment) return false;
  std::unique_ptr<Library> library;
  for (const char* name : fileNames_) {
    library = std::make_unique<Library>(name);
    if (library->ModulFound()) break;
    library.reset();
  }
  if (!library) {
    missing_ = whenMissing_ == MissingLibrary::NotSoughtAgain;
    return false;
  }
  for (const EntryPoint& entry : entryPoints_) {
    *entry.variable = library->GetFunction(entry.name);
    if (!*entry.variable) {
      // Nothing may call into a library that is about to be unloaded.
      ClearEntryPoints();
      return false;
    }
  }
  libraryName = library->GetFileName();
  library_ = library.release();
  loaded_ = true;
  environment->AppendLibrary(library_);
  return true;
}

void LibraryLoader::Forget() {
  std::lock_guard guard(mutex_);
  loaded_ = false;
  library_ = nullptr;
  ClearEntryPoints();
}

}  // namespace kyr::cli

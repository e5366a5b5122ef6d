#pragma once

#include <mutex>
#include <span>

#include "kyr/platform/text/string.h"

namespace kyr {

class KyrEnvironment;
class Library;

namespace cli {

/// One entry point of a client library: its exported name and the variable that holds its
/// address (null until loaded).
struct EntryPoint {
  const char* name;
  void** variable;
};

/// Whether a library that none of the files gave is looked for again by later calls.
enum class MissingLibrary { NotSoughtAgain, SoughtAgain };

/// Loads one client library at run time and fills its table of entry-point variables, once per
/// environment. The first file of the list that loads is taken. A library that none of the
/// files gives is, by default, not looked for again in the life of the process; one that lacks
/// an entry point is tried again by the next call. The library that loaded belongs to the
/// environment, which deletes it when it goes: `Forget` (called by the driver's release) clears the
/// table and the loaded state with it, so that a later environment loads the library again. All of
/// this runs under the loader's lock.
class LibraryLoader {
 public:
  LibraryLoader(std::span<const char* const> fileNames, std::span<const EntryPoint> entryPoints,
                MissingLibrary missing = MissingLibrary::NotSoughtAgain);
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;

  /// True when every entry point holds an address. `libraryName` receives the file names tried
  /// (the loaded one on success), so that a caller can name them in its message.
  bool Load(KyrEnvironment* environment, String& libraryName);
  /// Forgets the library that the environment is about to delete.
  void Forget();
  bool IsLoaded() const;
  /// The file names, joined by " or ".
  String FileNames() const;

 private:
  void ClearEntryPoints();

  mutable std::mutex mutex_;
  std::span<const char* const> fileNames_;
  std::span<const EntryPoint> entryPoints_;
  MissingLibrary whenMissing_;
  bool loaded_ = false;
  bool missing_ = false;
  Library* library_ = nullptr;  ///< handed to the environment once complete
};

}  // namespace cli
}  // namespace kyr

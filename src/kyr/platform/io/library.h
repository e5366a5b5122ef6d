#pragma once

#include "kyr/platform/text/string.h"

namespace kyr {

/// A shared library loaded at run time by its file name (searched as the dynamic loader
/// searches, unless the name holds a '/'), with every symbol resolved at once and none offered
/// to other libraries. The library is unloaded when the object goes.
class Library {
 public:
  explicit Library(const String& fileName);
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  /// Whether the library was found and loaded.
  bool ModulFound() const { return handle_ != nullptr; }
  /// The address of the exported function of that name, null when there is none.
  void* GetFunction(const String& name) const;
  const String& GetFileName() const { return fileName_; }
  /// The loader's account of why loading failed, empty when it did not.
  const String& GetLoadError() const { return loadError_; }

 private:
  String fileName_;
  String loadError_;
  void* handle_ = nullptr;
};

}  // namespace kyr

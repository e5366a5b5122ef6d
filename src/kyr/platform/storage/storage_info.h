#pragma once

#include <utility>
#include <vector>

#include "kyr/platform/text/string.h"

namespace kyr {

/// One element of a storage as its list describes it: a stream or a storage, by name.
class QwStorageInfo {
 public:
  QwStorageInfo(String name, bool isStream) : name_(std::move(name)), isStream_(isStream) {}

  const String& GetName() const { return name_; }
  bool IsStream() const { return isStream_; }
  bool IsStorage() const { return !isStream_; }

 private:
  String name_;
  bool isStream_;
};

/// The elements of a storage, in the container's order of names.
using QwStorageInfoList = std::vector<QwStorageInfo>;

}  // namespace kyr

#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kyr::test {

/// A fresh folder that is removed, with all it holds, when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& Path() const { return path_; }
  /// The path of `name` inside the folder.
  std::string operator/(std::string_view name) const { return path_ + '/' + std::string(name); }
  /// The bytes of every file below the folder, by relative name.
  std::map<std::string, std::string> Snapshot() const;

 private:
  std::string path_;
};

/// Both throw when the file cannot be read or written.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);

}  // namespace kyr::test

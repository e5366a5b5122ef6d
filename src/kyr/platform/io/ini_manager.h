#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include "kyr/platform/text/string.h"

namespace kyr {

/// The application's path settings: the program directory and the path variables that file
/// names may hold as "$(name)". Besides those the host sets, "prog" is the program directory,
/// "home" the user's home directory and "temp" the temporary directory; a variable the host sets
/// takes the place of one of these. Safe to use from any thread.
class JkxIniManager {
 public:
  /// Replaces every "$(name)" of a known variable by its value; other text stays as it is, and
  /// values are not searched again. When the result is a file URL, its path is answered.
  String SubstPathVars(std::string_view text) const;
  /// The directory of the running program without a trailing '/': as the host set it, else the
  /// directory of the program's file; empty when neither is known.
  String GetProgramPath() const;

  void SetPathVar(std::string_view name, std::string_view value);
  void SetProgramPath(std::string_view path);

 private:
  std::optional<String> LookUp(std::string_view name) const;

  mutable std::shared_mutex mutex_;
  std::map<String, String, std::less<>> variables_;
  String programPath_;
};

/// Where the library finds the application's ini manager: one for the process, which the host
/// configures at start-up.
class JkxAppIniManagerProperty {
 public:
  static JkxIniManager& GetIniManager();
};

}  // namespace kyr

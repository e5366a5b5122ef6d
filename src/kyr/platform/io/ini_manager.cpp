#include "kyr/platform/io/ini_manager.h"

#include <climits>
#include <cstdlib>
#include <mutex>

#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/system.h"
#include "kyr/platform/io/url_object.h"

namespace kyr {
namespace {

constexpr std::string_view kOpen = "$(";
constexpr char kClose = ')';
constexpr std::string_view kProgramVariable = "prog";
constexpr std::string_view kHomeVariable = "home";
constexpr std::string_view kTempVariable = "temp";
constexpr const char* kProgramFile = "/proc/self/exe";

String Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? String(value) : String();
}

}  // namespace

void JkxIniManager::SetPathVar(std::string_view name, std::string_view value) {
  const std::unique_lock lock(mutex_);
  variables_.insert_or_assign(String(name), String(value));
}

void JkxIniManager::SetProgramPath(std::string_view path) {
  const std::unique_lock lock(mutex_);
  programPath_ = path;
}

String JkxIniManager::GetProgramPath() const {
  {
    const std::shared_lock lock(mutex_);
    if (!programPath_.empty()) return programPath_;
  }
  char buffer[PATH_MAX];
  const ssize_t length = sys::ReadLink(kProgramFile, buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  return DirEntry(std::string_view(buffer, static_cast<std::size_t>(length))).GetPath().GetFull();
}

std::optional<String> JkxIniManager::LookUp(std::string_view name) const {
  {
    const std::shared_lock lock(mutex_);
    if (const auto found = variables_.find(name); found != variables_.end()) return found->second;
  }
  if (name == kProgramVariable) return GetProgramPath();
  if (name == kHomeVariable) return Environment("HOME");
  if (name == kTempVariable) {
    const String configured = Environment("TMPDIR");
    return configured.empty() || configured.front() != '/' ? String("/tmp") : configured;
  }
  return std::nullopt;
}

String JkxIniManager::SubstPathVars(std::string_view text) const {
  String result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t open = text.find(kOpen, start);
    const std::size_t close = open == std::string_view::npos ? open : text.find(kClose, open);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + kOpen.size(), close - open - kOpen.size());
    result.append(text, start, open - start);
    if (const std::optional<String> value = LookUp(name))
      result += *value;
    else
      result.append(text, open, close + 1 - open);
    start = close + 1;
  }
  result.append(text, start);
  const INetURLObject url(result);
  if (url.GetProtocol() == INetProtocol::File && !url.PathToFileName().empty())
    return url.PathToFileName();
  return result;
}

JkxIniManager& JkxAppIniManagerProperty::GetIniManager() {
  static JkxIniManager manager;
  return manager;
}

}  // namespace kyr

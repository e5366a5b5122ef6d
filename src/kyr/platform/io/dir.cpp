#include "kyr/platform/io/dir.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "kyr/platform/io/system.h"

namespace kyr {
namespace {

// Matches '*' and '?' only; every other character stands for itself.
bool Matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

Dir::Dir(const DirEntry& entry) : directory_(entry) {
  if (entry.GetName().find_first_of("*?") != String::npos) {
    pattern_ = entry.GetName();
    directory_ = entry.GetPath();
  }
  Update();
}

void Dir::Update() {
  files_.clear();
  error_ = IoError::None;
  if (!directory_.IsValid()) {
    error_ = IoError::InvalidName;
    return;
  }
  const String path = directory_.GetFull();
  DIR* listing = sys::OpenDir(path.c_str());
  if (!listing) {
    error_ = IoErrorFromErrno(errno);
    return;
  }
  // readdir reports its end and its failure alike, by null; only errno tells them apart.
  for (errno = 0; const struct dirent* item = sys::ReadDir(listing); errno = 0) {
    const std::string_view name = item->d_name;
    if (name == "." || name == ".." || (!pattern_.empty() && !Matches(pattern_, name))) continue;
    DirEntry file = DirEntry(path) + DirEntry(name);
    struct stat status {};
    const bool regular =
        item->d_type == DT_REG ||
        ((item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) &&
         sys::Stat(file.GetFull().c_str(), status) == 0 && S_ISREG(status.st_mode));
    if (regular) files_.push_back(std::move(file));
  }
  if (errno != 0) error_ = IoErrorFromErrno(errno);
  sys::CloseDir(listing);
  std::sort(files_.begin(), files_.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.GetName() < b.GetName(); });
}

}  // namespace kyr

#pragma once
// What the fuzz targets share: a scratch folder, inputs that carry several files, the checks
// that a damaged file must pass, and a reader that touches every value of a cursor.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/status.h"
#include "kyr/platform/component/exception.h"

namespace kyr::fuzz {

/// Reports a finding on standard error and aborts, which libFuzzer and the replay both count.
[[noreturn]] inline void Fault(std::string_view what, std::string_view detail = {}) {
  const std::string report = "finding: " + std::string(what) + "\n" + std::string(detail) + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::abort();
}

/// A folder of its own for the process, emptied on demand and removed at exit.
class Folder {
 public:
  // The path holds no "fz", so that an error text names a file of the targets' table only
  // where it names the file itself.
  Folder() {
    for (;;) {
      std::string pattern = (std::filesystem::temp_directory_path() / "kyr-XXXXXX").string();
      if (!mkdtemp(pattern.data())) Fault("cannot make a scratch folder");
      if (pattern.find("fz") == std::string::npos) {
        path_ = pattern;
        return;
      }
      std::filesystem::remove(pattern);
    }
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + '/' + std::string(name); }

  /// Removes everything in the folder.
  void Clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      std::filesystem::remove_all(entry.path());
  }
  void Put(std::string_view name, std::string_view bytes) const {
    std::ofstream(*this / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  /// The bytes of every file in the folder, by name.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
  }

 private:
  std::string path_;
};

/// Fails when a file of the folder differs from `before`, naming the files that do.
inline void CheckUnchanged(const Folder& folder, const std::map<std::string, std::string>& before,
                           std::string_view what) {
  const auto now = folder.Snapshot();
  if (now == before) return;
  std::string names;
  for (const auto& [name, bytes] : now)
    if (!before.contains(name) || before.at(name) != bytes) names += name + " ";
  for (const auto& [name, bytes] : before)
    if (!now.contains(name)) names += name + " (gone) ";
  Fault(std::string(what) + " changed files", names);
}

/// Splits an input into `count` parts: each but the last is preceded by its length, two bytes
/// little-endian, cut to what is left. `Join` makes such an input.
inline std::vector<std::string_view> Split(const std::uint8_t* data, std::size_t size,
                                           std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    std::size_t length = 0;
    if (rest.size() >= 2) {
      length = static_cast<unsigned char>(rest[0]) | static_cast<unsigned char>(rest[1]) << 8;
      rest.remove_prefix(2);
    } else {
      rest = {};
    }
    length = std::min(length, rest.size());
    parts.push_back(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  parts.push_back(rest);
  return parts;
}

inline std::string Join(const std::vector<std::string>& parts) {
  std::string input;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i + 1 < parts.size()) {
      if (parts[i].size() > 0xFFFF) Fault("a seed part beyond 64 KiB");
      input.push_back(static_cast<char>(parts[i].size() & 0xFF));
      input.push_back(static_cast<char>(parts[i].size() >> 8));
    }
    input += parts[i];
  }
  return input;
}

/// A failure must be an error that names the damaged file (its stem is enough: the table and
/// index names are the files' stems). Success and "no data" pass, and so does a move that the
/// cursor refuses in its state (a relative one on a table without rows), which is no damage.
inline void CheckFailure(const KyrStatus& status, std::string_view name, std::string_view what) {
  const KyrStatusCode code = status.GetCode();
  if (code == KyrStatusCode::Success || code == KyrStatusCode::SuccessWithInfo ||
      code == KyrStatusCode::NoData || status.GetSQLState() == "S1010")
    return;
  if (code != KyrStatusCode::Error)
    Fault("a failure with another code than 13", std::string(what) + ": " + status.GetMessage());
  if (status.GetMessage().find(name) == String::npos)
    Fault("an error that does not name its file",
          std::string(what) + " (" + std::string(name) + "): " + status.GetMessage());
}

/// Touches every value of the current row, converted to text as an application shows it.
inline void ReadRow(const KyrCursor& cursor) {
  const ODbRow* row = cursor.GetCurrentRow();
  if (!row) return;
  for (std::size_t i = 0; i < row->size(); ++i) {
    const ODbVariant* value = (*row)[i].get();
    if (!value || value->isNull()) continue;
    try {
      (void)value->toString();
    } catch (const Exception&) {
    }
  }
}

/// Reads at most `limit` rows forward from where the cursor stands; false when a move failed
/// other than by reaching the end.
inline bool ReadForward(KyrCursor& cursor, int limit) {
  for (int i = 0; i < limit && !cursor.IsEOF(); ++i) {
    ReadRow(cursor);
    if (!cursor.Move(KyrCursorPosition::Next, 1))
      return cursor.Status().GetCode() == KyrStatusCode::NoData || cursor.IsEOF();
  }
  return true;
}

/// The bytes of a file; empty when there is none.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// The main of a seeds program: checks that it was given the folder to write into, makes it,
/// and runs `write`, which answers the inputs by name.
template <typename Write>
int SeedsMain(int argc, char** argv, Write write) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  const std::map<std::string, std::string> seeds = write();
  if (seeds.empty()) return 1;
  for (const auto& [name, bytes] : seeds)
    std::ofstream(out / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return 0;
}

}  // namespace kyr::fuzz

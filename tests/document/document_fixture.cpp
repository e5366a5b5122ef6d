/*
 * Builds the bytes that tests expect in a document's streams, and packs whole document files with
 * gsf. The encoders rest on one another: strings and directories are put together from the
 * little-endian number. The builder writes each stream as a file in a temporary directory and lets
 * gsf pack that tree.
 */
#include "document/document_fixture.h"

#include <filesystem>
#include <vector>

#include "platform/storage/cfb_inspector.h"
#include "platform/storage/gsf.h"
#include "platform/storage/storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr::test {

// The lowest byte goes first whatever the host's order: 0x0A03 becomes 03 0A 00 00.
std::string Le32(std::uint32_t value) {
  return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                     static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
}

std::string StoredString(const std::string& text) { return Le32(text.size()) + text; }

// The map hands out its keys in ascending order, so that is the order in the stream.
std::string DirBytes(const std::map<std::uint32_t, std::string>& entries) {
  std::string bytes;
  for (const auto& [key, name] : entries) bytes += Le32(key) + StoredString(name);
  return bytes;
}

std::string CompObjBytes(const std::string& name) {
  std::string bytes = Le32(0xFFFE0001) + Le32(0x00000A03) + Le32(0xFFFFFFFF);
  bytes.append(reinterpret_cast<const char*>(kDocumentClass.GetBytes().data()), 16);
  // This length counts the closing zero: a name of 3 bytes is stored with length 4.
  bytes += Le32(name.size() + 1) + name + '\0';
  bytes += Le32(0) + Le32(0) + Le32(0x71B239F4);
  bytes += Le32(name.size() + 1);
  for (const char c : name + '\0') bytes += std::string{c, '\0'};  // ASCII names only
  return bytes + Le32(0) + Le32(0);
}

void BuildWithGsf(const std::string& file, const std::map<std::string, std::string>& streams,
                  const char* tag) {
  namespace fs = std::filesystem;
  const TempDir dir;
  const fs::path source = dir / "source";
  fs::create_directories(source);
  for (const auto& [name, bytes] : streams) {
    fs::create_directories((source / name).parent_path());
    WriteFile((source / name).string(), bytes);
  }
  // The literal is split because "\x01C" would read the C as another hex digit.
  if (tag)
    WriteFile((source / "\x01"
                        "CompObj")
                  .string(),
              CompObjBytes(tag));
  std::vector<std::string> sources;
  // Lists the top level only: "1/SQL" is passed as its directory "1".
  for (const auto& entry : fs::directory_iterator(source)) sources.push_back(entry.path());
  const std::string built = dir / "built";
  GsfCreate(built, sources);
  WriteFile(file,
            tag ? WithRootClassId(ReadFile(built), kDocumentClass.GetBytes()) : ReadFile(built));
}

}  // namespace kyr::test

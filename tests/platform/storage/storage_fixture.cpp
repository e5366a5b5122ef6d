/*
 * Writes, reads and lists streams by slash-separated paths, so that a test can fill or check a
 * storage in one call. Writing and reading share one walk to the parent storage, while listing
 * recurses from the storage it is given. Nothing here commits; that is left to the caller.
 */
#include "storage_fixture.h"

#include <stdexcept>

namespace kyr::test {
namespace {

// The storage that holds the last element of `path`, and that element's name. `holder` keeps
// the storages on the way; null when one of them did not open.
QwStorage* Parent(QwStorage& storage, const std::string& path, std::uint16_t mode,
                  QwRef<QwStorage>& holder, std::string& name) {
  QwStorage* current = &storage;
  std::size_t start = 0;
  for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    // The open runs through `current` before the assignment replaces the reference that holds it.
    // For "A/B/s", `holder` ends with B and `name` is "s".
    holder = current->OpenVovStorage(path.substr(start, slash - start), Mode(mode));
    if (holder->GetError() != IoError::None) return nullptr;
    current = holder.get();
  }
  name = path.substr(start);
  return current;
}

}  // namespace

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat quickly.
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

bool PutStream(QwStorage& storage, const std::string& path, const std::string& bytes) {
  std::string name;
  QwRef<QwStorage> holder;
  QwStorage* parent = Parent(storage, path, kWrite, holder, name);
  if (!parent) return false;
  const QwRef<QwStorageStream> stream = parent->OpenVovStream(name, Mode(kOverwrite));
  return stream->Write(bytes.data(), bytes.size()) == bytes.size() && stream->Flush();
}

std::string GetStream(QwStorage& storage, const std::string& path) {
  std::string name;
  QwRef<QwStorage> holder;
  QwStorage* parent = Parent(storage, path, kRead, holder, name);
  if (!parent) throw std::runtime_error("no storage on the way to " + path);
  const QwRef<QwStorageStream> stream = parent->OpenVovStream(name, Mode(kRead));
  std::string bytes(stream->GetSize(), '\0');
  // The error check matters for size 0, where reading nothing already matches the wanted count.
  if (stream->Read(bytes.data(), bytes.size()) != bytes.size() ||
      stream->GetError() != IoError::None)
    throw std::runtime_error("cannot read " + path);
  return bytes;
}

std::map<std::string, std::string> ListTree(QwStorage& storage) {
  std::map<std::string, std::string> tree;
  QwStorageInfoList list;
  storage.FillInfoList(list);
  for (const QwStorageInfo& info : list) {
    if (info.IsStream()) {
      tree[info.GetName()] =
          "f " + std::to_string(storage.OpenVovStream(info.GetName(), Mode(kRead))->GetSize());
      continue;
    }
    tree[info.GetName()] = "d";
    const QwRef<QwStorage> child = storage.OpenVovStorage(info.GetName(), Mode(kRead));
    // The child's paths start at the child, so "s" inside "d" becomes "d/s".
    for (const auto& [path, kind] : ListTree(*child)) tree[info.GetName() + "/" + path] = kind;
  }
  return tree;
}

}  // namespace kyr::test

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kyr/platform/storage/element_name.h"
#include "kyr/platform/storage/global_name.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// Where the bytes of a stream lie in the file that it was read from: its chain of sectors, of
/// the mini stream or of the file.
struct StoredChain {
  std::shared_ptr<const std::vector<std::uint32_t>> sectors;
  bool mini = false;
};

/// An element of a compound file in memory: a storage with the elements it holds, or a stream.
/// A stream that has not changed since the file was read keeps its bytes in the file; a changed
/// one holds all of them.
struct CompoundNode : std::enable_shared_from_this<CompoundNode> {
  enum class Kind : std::uint8_t { Storage, Stream };

  CompoundNode(Kind kind, ElementName name) : kind(kind), name(std::move(name)) {}
  CompoundNode(const CompoundNode&) = delete;
  CompoundNode& operator=(const CompoundNode&) = delete;
  ~CompoundNode();
  static std::shared_ptr<CompoundNode> Make(Kind kind, ElementName name) {
    return std::make_shared<CompoundNode>(kind, std::move(name));
  }

  bool IsStorage() const { return kind == Kind::Storage; }
  bool IsStream() const { return kind == Kind::Stream; }

  /// The element of that name, null when there is none.
  std::shared_ptr<CompoundNode> Find(const ElementName& key) const;
  /// Adds `child` under its name, which no element of this storage may have.
  void Attach(std::shared_ptr<CompoundNode> child);
  /// Takes the node out of its storage and answers it.
  std::shared_ptr<CompoundNode> Detach();
  /// Whether the node is `storage` or lies below it.
  bool IsWithin(const CompoundNode& storage) const;
  /// The names from the root down to the node, when the node lies in the tree of `root`.
  std::optional<std::vector<ElementName>> PathFrom(const CompoundNode& root) const;
  /// The node that `path` names below this root; null when there is none.
  std::shared_ptr<CompoundNode> Resolve(const std::vector<ElementName>& path);
  /// A copy of the tree below this node, changed bytes included.
  std::shared_ptr<CompoundNode> Copy() const;

  Kind kind;
  ElementName name;
  std::weak_ptr<CompoundNode> parent;

  // Of a storage:
  std::map<ElementName, std::shared_ptr<CompoundNode>> children;
  QwGlobalName classId;
  std::uint32_t stateBits = 0;
  std::uint64_t created = 0;  // the file's time stamps, kept as they were read
  std::uint64_t modified = 0;

  // Of a stream:
  std::uint64_t size = 0;
  StoredChain stored;
  std::optional<String> bytes;  // all the bytes of a changed stream
};

}  // namespace kyr

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/io_error.h"
#include "kyr/platform/storage/compound_node.h"
#include "kyr/platform/storage/compound_reader.h"
#include "kyr/platform/storage/storage.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class QwStorageStream;

/// One compound file, opened by a root storage and shared by the storages and streams opened
/// in it: the tree as the file holds it, the tree with the changes made since, and the open
/// storages and streams, which follow their elements from one tree to the next. It lives as
/// long as any of them; it holds the file open, with the root's share mode, until then.
///
/// Changes stay in memory until Commit writes the whole tree into a new file beside the old one
/// and renames it over the old one (see SiblingFile); Revert forgets them.
class CompoundFile {
 public:
  /// Opens the compound file at `path`, or creates it, as QwStorage's root constructor says.
  static IoError Open(const String& path, StreamModes mode, StorageFlags flags,
                      std::shared_ptr<CompoundFile>& file);
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;
  ~CompoundFile();

  const std::shared_ptr<CompoundNode>& GetRoot() const { return working_; }
  /// Whether the node is still an element of the tree, not removed since it was found.
  bool Holds(const CompoundNode& node) const;
  /// Records that the tree has changed since the last commit.
  void Changed() { changed_ = true; }

  /// Reads `size` bytes from `offset` of a stream of the tree; the range must lie in it.
  IoError ReadBytes(const CompoundNode& stream, std::uint64_t offset, char* data, std::size_t size);
  /// Brings all the bytes of the stream into memory, so that they can change.
  IoError Own(CompoundNode& stream);

  /// Writes the tree out as the new file, unless nothing changed since the last commit.
  IoError Commit();
  /// Goes back to the tree of the last commit.
  void Revert();
  /// Hands what the open streams below `storage` hold in their buffers to the tree.
  IoError HandOver(const CompoundNode& storage);

  void Register(QwStorage& storage) { storages_.push_back(&storage); }
  void Unregister(QwStorage& storage);
  void Register(QwStorageStream& stream) { streams_.push_back(&stream); }
  void Unregister(QwStorageStream& stream);

 private:
  CompoundFile() = default;
  IoError ReadExisting();
  IoError CreateNew();
  IoError Save(bool replace);
  bool IsUnchanged();
  bool SameBytes(const CompoundNode& changed, const CompoundNode& stored);
  void MoveTo(std::shared_ptr<CompoundNode> root);

  String target_;  // the file that the path names, links followed
  StreamModes mode_;
  bool writable_ = false;
  std::unique_ptr<QwFileStream> file_;
  CompoundImage committed_;
  std::shared_ptr<CompoundNode> working_;
  bool changed_ = false;
  std::vector<QwStorage*> storages_;
  std::vector<QwStorageStream*> streams_;
};

}  // namespace kyr

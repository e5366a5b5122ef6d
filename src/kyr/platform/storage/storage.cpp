/*
 * Works on the tree of nodes that one compound file holds in memory: a storage object is a handle
 * made of the shared file and one node. Operations on elements first check through Usable or
 * Writable that the file still holds the node, then resolve callers' names through CallerName,
 * which keeps the user type stream out of reach. Changes alter the tree at once, so other handles
 * on the same node see them, and are reported with Changed; the root's Commit passes them to the
 * file.
 */
#include "kyr/platform/storage/storage.h"

#include <algorithm>

#include "kyr/platform/storage/compound_file.h"
#include "kyr/platform/storage/storage_stream.h"
#include "kyr/platform/storage/user_type_stream.h"

namespace kyr {
namespace {

// The user type stream is small; a longer one is damaged, and what follows its fields is not read.
constexpr std::size_t kLongestUserTypeStream = 4096;

const ElementName& UserTypeName() {
  static const ElementName name{std::u16string(user_type_stream::kName)};
  return name;
}

// Makes the name of an element that callers may see and open.
IoError CallerName(const String& text, ElementName& name) {
  if (const IoError error = ElementName::Make(text, name); error != IoError::None) return error;
  // The comparison ignores case, so a spelling of the reserved name that differs only in case is
  // refused too.
  return name == UserTypeName() ? IoError::InvalidName : IoError::None;
}

// Empties a storage or stream that is opened with Truncate.
void Empty(CompoundNode& node) {
  // Detach has to take the child out of this map, or the loop would not end; begin() is asked anew
  // each time because the removal invalidates the old iterator.
  if (node.IsStorage()) {
    while (!node.children.empty()) node.children.begin()->second->Detach();
    node.classId = {};
    return;
  }
  node.bytes = String();
  node.stored = {};
  node.size = 0;
}

}  // namespace

// A failed opening leaves file_ and node_ null, so Usable answers NotOpen afterwards and the
// destructor has nothing to unregister.
QwStorage::QwStorage(const String& path, StreamModes mode, StorageFlags flags)
    : name_(path), writable_(mode.Has(StreamMode::Write)), root_(true) {
  std::shared_ptr<CompoundFile> file;
  error_ = CompoundFile::Open(path, mode, flags, file);
  if (error_ != IoError::None) return;
  file_ = std::move(file);
  node_ = file_->GetRoot();
  file_->Register(*this);
}

// The node is still missing here: OpenVovStorage sets it once the element is found or made. The
// file is null when the parent itself failed to open.
QwStorage::QwStorage(std::shared_ptr<CompoundFile> file, String name, bool writable)
    : file_(std::move(file)), name_(std::move(name)), writable_(writable) {
  if (file_) file_->Register(*this);
}

QwStorage::~QwStorage() {
  if (file_) file_->Unregister(*this);
}

String QwStorage::GetName() const { return root_ || !node_ ? name_ : node_->name.GetText(); }

bool QwStorage::Fail(IoError error) const {
  error_ = error;
  return false;
}

// A null node means that the opening failed; a node that the file no longer holds has gone from
// the tree, for instance by Remove on its parent.
IoError QwStorage::Usable() const {
  if (!node_) return IoError::NotOpen;
  return file_->Holds(*node_) ? IoError::None : IoError::NotFound;
}

IoError QwStorage::Writable() const {
  if (const IoError error = Usable(); error != IoError::None) return error;
  return writable_ ? IoError::None : IoError::AccessDenied;
}

// Needs a non-null node_, so callers ask Usable or Writable first.
IoError QwStorage::Find(const String& name, std::shared_ptr<CompoundNode>& node) const {
  ElementName key(u"");
  if (const IoError error = CallerName(name, key); error != IoError::None) return error;
  node = node_->Find(key);
  return node ? IoError::None : IoError::NotFound;
}

bool QwStorage::SetClass(const QwGlobalName& classId, std::uint32_t format,
                         const String& userTypeName) {
  if (const IoError error = Writable(); error != IoError::None) return Fail(error);
  node_->classId = classId;
  // Asks the node directly, since Find would refuse the reserved name.
  std::shared_ptr<CompoundNode> stream = node_->Find(UserTypeName());
  // A file from elsewhere may hold a storage under the reserved name; it makes room.
  if (stream && (userTypeName.empty() || !stream->IsStream())) {
    stream->Detach();
    stream = nullptr;
  }
  if (!userTypeName.empty()) {
    if (!stream) {
      stream = CompoundNode::Make(CompoundNode::Kind::Stream, UserTypeName());
      node_->Attach(stream);
    }
    stream->bytes = user_type_stream::Encode(classId, format, userTypeName);
    stream->size = stream->bytes->size();
    stream->stored = {};
  }
  file_->Changed();
  return true;
}

QwGlobalName QwStorage::GetClassName() const {
  return Usable() == IoError::None ? node_->classId : QwGlobalName();
}

String QwStorage::GetUserName() {
  IoError error = Usable();
  const std::shared_ptr<CompoundNode> stream =
      error == IoError::None ? node_->Find(UserTypeName()) : nullptr;
  // A missing user type stream is no error: the answer is empty and GetError stays as it was. Only
  // an unusable storage is recorded.
  if (!stream || !stream->IsStream()) {
    if (error != IoError::None) Fail(error);
    return {};
  }
  // Of a stream of 10000 bytes only the first 4096 are read.
  String bytes(std::min<std::uint64_t>(stream->size, kLongestUserTypeStream), '\0');
  error = file_->ReadBytes(*stream, 0, bytes.data(), bytes.size());
  if (error != IoError::None) {
    Fail(error);
    return {};
  }
  return user_type_stream::Decode(bytes);
}

void QwStorage::FillInfoList(QwStorageInfoList& list) const {
  list.clear();
  if (Usable() != IoError::None) return;
  for (const auto& [key, node] : node_->children) {
    if (!(key == UserTypeName())) list.emplace_back(key.GetText(), node->IsStream());
  }
}

bool QwStorage::IsContained(const String& name) const {
  std::shared_ptr<CompoundNode> node;
  return Usable() == IoError::None && Find(name, node) == IoError::None;
}

bool QwStorage::IsStream(const String& name) const {
  std::shared_ptr<CompoundNode> node;
  return Usable() == IoError::None && Find(name, node) == IoError::None && node->IsStream();
}

bool QwStorage::IsStorage(const String& name) const {
  std::shared_ptr<CompoundNode> node;
  return Usable() == IoError::None && Find(name, node) == IoError::None && node->IsStorage();
}

// Returns the error instead of recording it, because the caller has to set it on both this storage
// and the object it hands out.
IoError QwStorage::Open(const String& name, bool storage, StreamModes mode, StorageFlags flags,
                        std::shared_ptr<CompoundNode>& node) {
  if (const IoError error = Usable(); error != IoError::None) return error;
  ElementName key(u"");
  if (const IoError error = CallerName(name, key); error != IoError::None) return error;
  const bool writes = mode.Has(StreamMode::Write);
  if (writes && !writable_) return IoError::AccessDenied;
  const CompoundNode::Kind kind =
      storage ? CompoundNode::Kind::Storage : CompoundNode::Kind::Stream;
  if (std::shared_ptr<CompoundNode> found = node_->Find(key)) {
    // The kind is compared even for readers: asking for a stream named like an existing storage
    // gives AlreadyExists, not NotFound.
    if (found->kind != kind || flags.Has(StorageFlag::MustBeNew)) return IoError::AlreadyExists;
    if (writes && mode.Has(StreamMode::Truncate)) {
      Empty(*found);
      file_->Changed();
    }
    node = std::move(found);
    return IoError::None;
  }
  // Only Write without NoCreate gets past here, so mode 0x02 makes a missing element and 0x06
  // gives NotFound.
  if (!writes || mode.Has(StreamMode::NoCreate)) return IoError::NotFound;
  // Checked for new elements alone, so an existing one whose name holds '/' can still be opened.
  if (!key.MayBeCreated()) return IoError::InvalidName;
  node = CompoundNode::Make(kind, key);
  node_->Attach(node);
  file_->Changed();
  return IoError::None;
}

QwRef<QwStorage> QwStorage::OpenVovStorage(const String& name, StreamModes mode,
                                           StorageFlags flags) {
  QwRef<QwStorage> storage(new QwStorage(file_, name, mode.Has(StreamMode::Write)));
  storage->version_ = version_;
  std::shared_ptr<CompoundNode> node;
  if (const IoError error = Open(name, true, mode, flags, node); error != IoError::None) {
    Fail(error);
    storage->error_ = error;
    return storage;
  }
  storage->node_ = std::move(node);
  return storage;
}

QwRef<QwStorageStream> QwStorage::OpenVovStream(const String& name, StreamModes mode,
                                                StorageFlags flags) {
  QwRef<QwStorageStream> stream(new QwStorageStream(file_, name, mode.Has(StreamMode::Write)));
  std::shared_ptr<CompoundNode> node;
  if (const IoError error = Open(name, false, mode, flags, node); error != IoError::None) {
    Fail(error);
    stream->Fail(error);
    return stream;
  }
  stream->Attach(std::move(node));
  return stream;
}

bool QwStorage::Remove(const String& name) {
  std::shared_ptr<CompoundNode> node;
  if (IoError error = Writable();
      error != IoError::None || (error = Find(name, node)) != IoError::None)
    return Fail(error);
  node->Detach();
  file_->Changed();
  return true;
}

bool QwStorage::Rename(const String& name, const String& newName) {
  return MoveTo(name, *this, newName);
}

bool QwStorage::MoveTo(const String& name, QwStorage& target, const String& newName) {
  std::shared_ptr<CompoundNode> node;
  ElementName key(u"");
  // Each check runs only while the earlier ones passed, which keeps null nodes from being
  // dereferenced, and the tree is untouched until the last has passed.
  IoError error = Writable();
  if (error == IoError::None) error = target.Writable();
  if (error == IoError::None && target.file_ != file_) error = IoError::InvalidParameter;
  if (error == IoError::None) error = Find(name, node);
  if (error == IoError::None) error = CallerName(newName, key);
  if (error == IoError::None && !key.MayBeCreated()) error = IoError::InvalidName;
  // Moving A into its own child B would cut both off from the root in a ring.
  if (error == IoError::None && target.node_->IsWithin(*node)) error = IoError::InvalidParameter;
  if (error != IoError::None) return Fail(error);
  const std::shared_ptr<CompoundNode> present = target.node_->Find(key);
  // Finding the node itself is allowed: renaming "Data" to "DATA" in one storage meets its own old
  // entry.
  if (present && present != node) return Fail(IoError::AlreadyExists);
  // Siblings are keyed by name, so the name may change only while the node is in no map.
  node->Detach();
  node->name = key;
  target.node_->Attach(node);
  file_->Changed();
  return true;
}

bool QwStorage::Commit() {
  if (const IoError error = Usable(); error != IoError::None) return Fail(error);
  // Below the root only stream buffers move into the tree; nothing reaches the file until the root
  // commits.
  const IoError error = root_ ? file_->Commit() : file_->HandOver(*node_);
  return error == IoError::None || Fail(error);
}

bool QwStorage::Revert() {
  if (const IoError error = Usable(); error != IoError::None) return Fail(error);
  if (!root_) return Fail(IoError::InvalidParameter);
  file_->Revert();
  return true;
}

}  // namespace kyr

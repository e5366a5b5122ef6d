#include "kyr/platform/storage/compound_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "kyr/platform/io/system.h"
#include "kyr/platform/storage/compound_format.h"
#include "kyr/platform/storage/compound_writer.h"
#include "kyr/platform/storage/sibling_file.h"
#include "kyr/platform/storage/storage_stream.h"

namespace kyr {
namespace {

constexpr std::size_t kCompareBlock = 64 * 1024;

CompoundImage EmptyImage() {
  CompoundImage image;
  image.sectorShift = compound::kSectorShift3;
  image.root = CompoundNode::Make(CompoundNode::Kind::Storage, ElementName(u"Root Entry"));
  image.miniStream.sectors = std::make_shared<std::vector<std::uint32_t>>();
  return image;
}

}  // namespace

CompoundFile::~CompoundFile() = default;

IoError CompoundFile::Open(const String& path, StreamModes mode, StorageFlags flags,
                           std::shared_ptr<CompoundFile>& opened) {
  if (path.empty() || path.find('\0') != String::npos) return IoError::InvalidName;
  std::shared_ptr<CompoundFile> file(new CompoundFile);
  file->mode_ = mode;
  file->writable_ = mode.Has(StreamMode::Write);
  if (const IoError error = SiblingFile::ResolveTarget(path, file->target_); error != IoError::None)
    return error;
  struct stat status {};
  IoError error = IoError::None;
  if (sys::Stat(file->target_.c_str(), status) == 0)
    error = flags.Has(StorageFlag::MustBeNew) ? IoError::AlreadyExists : file->ReadExisting();
  else if (errno != ENOENT)
    error = IoErrorFromErrno(errno);
  else
    error =
        file->writable_ && !mode.Has(StreamMode::NoCreate) ? file->CreateNew() : IoError::NotFound;
  if (error == IoError::None) opened = std::move(file);
  return error;
}

IoError CompoundFile::ReadExisting() {
  file_ = std::make_unique<QwFileStream>();
  // The file is only ever read: changes go into a new file. Opening it without Truncate and with
  // NoCreate keeps it whole, even when it vanished meanwhile.
  if (!file_->Open(target_, (mode_ | StreamMode::NoCreate).Without(StreamMode::Truncate)))
    return file_->GetError();
  file_->SetBufferSize(0);
  if (const IoError error = ReadCompoundImage(*file_, committed_); error != IoError::None)
    return error;
  if (writable_ && mode_.Has(StreamMode::Truncate)) {
    working_ = EmptyImage().root;
    changed_ = true;
  } else {
    working_ = committed_.root->Copy();
  }
  return IoError::None;
}

IoError CompoundFile::CreateNew() {
  // A new file is written at once, so that its name is taken and its share mode holds.
  committed_ = EmptyImage();
  working_ = committed_.root->Copy();
  return Save(false);
}

bool CompoundFile::Holds(const CompoundNode& node) const {
  const CompoundNode* top = &node;
  std::shared_ptr<const CompoundNode> holder;
  while (const std::shared_ptr<const CompoundNode> up = top->parent.lock()) {
    holder = up;
    top = holder.get();
  }
  return top == working_.get();
}

IoError CompoundFile::ReadBytes(const CompoundNode& stream, std::uint64_t offset, char* data,
                                std::size_t size) {
  if (size == 0) return IoError::None;
  if (stream.bytes) {
    std::memcpy(data, stream.bytes->data() + offset, size);
    return IoError::None;
  }
  return ReadStoredBytes(*file_, committed_, stream, offset, data, size);
}

IoError CompoundFile::Own(CompoundNode& stream) {
  if (stream.bytes) return IoError::None;
  String bytes;
  try {
    bytes.resize(static_cast<std::size_t>(stream.size));
  } catch (const std::bad_alloc&) {
    return IoError::OutOfMemory;
  }
  if (const IoError error = ReadBytes(stream, 0, bytes.data(), bytes.size());
      error != IoError::None)
    return error;
  stream.bytes = std::move(bytes);
  stream.stored = {};
  return IoError::None;
}

IoError CompoundFile::HandOver(const CompoundNode& storage) {
  IoError failure = IoError::None;
  for (QwStorageStream* stream : streams_) {
    if (!stream->node_ || !stream->node_->IsWithin(storage)) continue;
    if (!stream->HandOver() && failure == IoError::None) {
      failure = IsSuccess(stream->GetError()) ? IoError::WriteFault : stream->GetError();
    }
  }
  return failure;
}

IoError CompoundFile::Commit() {
  if (const IoError error = HandOver(*working_); error != IoError::None) return error;
  if (!changed_) return IoError::None;
  if (IsUnchanged()) {
    changed_ = false;
    return IoError::None;
  }
  return Save(true);
}

void CompoundFile::Revert() {
  // What the buffers hold goes into the tree that is forgotten.
  for (QwStorageStream* stream : streams_) stream->HandOver();
  MoveTo(committed_.root->Copy());
  changed_ = false;
}

IoError CompoundFile::Save(bool replace) {
  SiblingFile sibling;
  if (const IoError error = sibling.Create(target_); error != IoError::None) return error;
  CompoundImage written;
  const IoError error = WriteCompoundImage(
      *working_,
      [this](const CompoundNode& stream, std::uint64_t offset, char* data, std::size_t size) {
        return ReadBytes(stream, offset, data, size);
      },
      [&sibling](std::string_view bytes) { return sibling.Append(bytes); }, written);
  if (error != IoError::None) return error;
  auto file = std::make_unique<QwFileStream>();
  if (const IoError error = sibling.Install(*file, mode_, replace); error != IoError::None)
    return error;
  file->SetBufferSize(0);
  file_ = std::move(file);
  committed_ = std::move(written);
  MoveTo(committed_.root->Copy());
  changed_ = false;
  return IoError::None;
}

void CompoundFile::MoveTo(std::shared_ptr<CompoundNode> root) {
  // Every open storage and stream finds its element in the new tree by its path of names. One
  // whose element the new tree lacks keeps the old one, outside the tree: it reports NotFound.
  const auto follow = [&](std::shared_ptr<CompoundNode>& node) {
    if (!node) return;
    const std::optional<std::vector<ElementName>> path = node->PathFrom(*working_);
    std::shared_ptr<CompoundNode> moved = path ? root->Resolve(*path) : nullptr;
    if (moved && moved->kind == node->kind) node = std::move(moved);
  };
  for (QwStorage* storage : storages_) follow(storage->node_);
  for (QwStorageStream* stream : streams_) follow(stream->node_);
  working_ = std::move(root);
}

bool CompoundFile::IsUnchanged() {
  std::vector<std::pair<const CompoundNode*, const CompoundNode*>> pending{
      {working_.get(), committed_.root.get()}};
  while (!pending.empty()) {
    const auto [now, then] = pending.back();
    pending.pop_back();
    if (now->kind != then->kind || now->name.GetUnits() != then->name.GetUnits() ||
        now->classId != then->classId || now->stateBits != then->stateBits ||
        now->size != then->size || now->children.size() != then->children.size())
      return false;
    if (now->IsStream() && now->stored.sectors != then->stored.sectors &&
        !(now->bytes && SameBytes(*now, *then)))
      return false;
    for (auto a = now->children.begin(), b = then->children.begin(); a != now->children.end();
         ++a, ++b) {
      if (!(a->first == b->first)) return false;
      pending.emplace_back(a->second.get(), b->second.get());
    }
  }
  return true;
}

bool CompoundFile::SameBytes(const CompoundNode& changed, const CompoundNode& stored) {
  std::vector<char> block(kCompareBlock);
  for (std::uint64_t offset = 0; offset < stored.size; offset += block.size()) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), stored.size - offset));
    if (ReadStoredBytes(*file_, committed_, stored, offset, block.data(), piece) != IoError::None ||
        std::memcmp(block.data(), changed.bytes->data() + offset, piece) != 0)
      return false;
  }
  return true;
}

void CompoundFile::Unregister(QwStorage& storage) {
  storages_.erase(std::find(storages_.begin(), storages_.end(), &storage));
}

void CompoundFile::Unregister(QwStorageStream& stream) {
  streams_.erase(std::find(streams_.begin(), streams_.end(), &stream));
}

}  // namespace kyr

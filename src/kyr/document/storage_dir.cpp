#include "kyr/document/storage_dir.h"

#include "kyr/document/storage.h"
#include "kyr/document/stored_text.h"
#include "kyr/engine/hash_string_list.h"

namespace kyr {
namespace {

std::uint32_t Code(IoError error) {
  return IsSuccess(error) ? 0 : static_cast<std::uint32_t>(error);
}

constexpr std::size_t kDirBufferSize = 1024;
constexpr std::size_t kKeyBytes = 4;

}  // namespace

std::uint32_t KyrStorageDir::Hash(std::string_view name) { return KyrHashString::Hash(name); }

void KyrStorageDir::IndexName(std::uint32_t key, const String& name) {
  byName_[name].insert(key);
  byFoldedName_[name].insert(key);
}

void KyrStorageDir::ForgetName(std::uint32_t key, const String& name) {
  const auto forget = [&](auto& index) {
    if (const auto indexed = index.find(name); indexed != index.end()) {
      indexed->second.erase(key);
      if (indexed->second.empty()) index.erase(indexed);
    }
  };
  forget(byName_);
  forget(byFoldedName_);
}

bool KyrStorageDir::Insert(std::uint32_t key, const String& name) {
  if (!entries_.emplace(key, name).second) return false;
  IndexName(key, name);
  modified_ = true;
  return true;
}

void KyrStorageDir::Remove(std::uint32_t key) {
  modified_ = true;
  const auto it = entries_.find(key);
  if (it == entries_.end()) return;
  ForgetName(key, it->second);
  entries_.erase(it);
}

void KyrStorageDir::Clear() {
  entries_.clear();
  byName_.clear();
  byFoldedName_.clear();
  stream_ = nullptr;
  modified_ = false;
}

const String* KyrStorageDir::Find(std::uint32_t key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::uint32_t KyrStorageDir::GetKey(const String& name, bool caseSensitive) const {
  if (const auto exact = byName_.find(name); exact != byName_.end()) return *exact->second.begin();
  if (!caseSensitive) {
    if (const auto twin = byFoldedName_.find(name); twin != byFoldedName_.end())
      return *twin->second.begin();
  }
  std::uint32_t key = Hash(name);
  // Every key is free but for the entries, so the probe ends within their number.
  while (entries_.count(key) != 0) ++key;
  return key;
}

bool KyrStorageDir::Init(QwRef<QwStorageStream> stream, KyrFileType type, const String& name) {
  stream_ = std::move(stream);
  stream_->SetBufferSize(kDirBufferSize);
  *stream_ >> *this;
  const bool whole = !owner_.Status().SetError(Code(stream_->GetError()), type, name);
  if (whole && owner_.Platform()) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      const auto next = std::next(it);
      if (!owner_.Platform()->IsStorage(std::to_string(it->first))) Remove(it->first);
      it = next;
    }
  }
  stream_->ResetError();
  modified_ = false;
  return whole;
}

bool KyrStorageDir::Flush() {
  if (!modified_ || !stream_) return true;
  *stream_ << *this;
  const IoError error = stream_->GetError();
  if (owner_.Status().SetError(Code(error), KyrFileType::Database, kStreamName)) return false;
  modified_ = false;
  return true;
}

QwStream& operator<<(QwStream& stream, const KyrStorageDir& dir) {
  stream.Seek(0);
  stream.SetStreamSize(0);
  stream.SetBufferSize(kDirBufferSize);
  stream.SetNumberFormatInt(NumberFormatInt::LittleEndian);
  for (const auto& [key, name] : dir.entries_) stream << key << ToStoredText(name);
  stream.Flush();
  return stream;
}

QwStream& operator>>(QwStream& stream, KyrStorageDir& dir) {
  if (stream.Seek(QwStream::kSeekToEnd) < kKeyBytes) return stream;
  stream.Seek(0);
  stream.SetNumberFormatInt(NumberFormatInt::LittleEndian);
  for (;;) {
    std::uint32_t key = 0;
    String name;
    stream >> key >> name;
    if (stream.IsEof() || !IsSuccess(stream.GetError())) break;
    if (!name.empty()) dir.Insert(key, FromStoredText(name));
  }
  return stream;
}

}  // namespace kyr

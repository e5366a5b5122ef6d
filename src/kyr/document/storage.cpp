#include "kyr/document/storage.h"

#include <algorithm>
#include <limits>

#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/io/dir_entry.h"

namespace kyr {
namespace {

constexpr std::size_t kStreamBufferSize = 1024;
constexpr const char* kTessarelStream = "TessarelDocument";

struct VersionTag {
  KyrDocumentVersion version;
  const char* tag;
};
constexpr VersionTag kVersionTags[] = {
    {KyrDocumentVersion::Plain, "Scotty"},
    {KyrDocumentVersion::ScrambledPassword, "Lt. Ohura"},
    {KyrDocumentVersion::ScrambledConnect, "Pille"},
    {KyrDocumentVersion::Unknown, "Spock"},
    {KyrDocumentVersion::Current, "Lt. Cmd. Data"},
};

// The code that a status takes of a platform error: a warning is no failure.
std::uint32_t Code(IoError error) {
  return IsSuccess(error) ? 0 : static_cast<std::uint32_t>(error);
}

}  // namespace

const char* DocumentVersionTag(KyrDocumentVersion version) {
  for (const VersionTag& entry : kVersionTags)
    if (entry.version == version) return entry.tag;
  return nullptr;
}

KyrDocumentVersion DocumentVersionFromTag(const String& tag) {
  for (const VersionTag& entry : kVersionTags)
    if (entry.version != KyrDocumentVersion::Unknown && tag == entry.tag) return entry.version;
  return KyrDocumentVersion::Unknown;
}

KyrStorage::KyrStorage(KyrStorageHost& host, const String& path, StreamModes mode,
                       StorageFlags flags)
    : host_(host), mode_(mode), root_(true), dir_(*this) {
  qev::OGuard guard(host_.StorageMutex());
  const bool existed = DirEntry(path).Exists();
  storage_ = QwRef<QwStorage>(new QwStorage(path, mode, flags));
  if (Status().SetError(Code(storage_->GetError()), KyrFileType::Database, path)) return;
  opened_ = true;
  if (!existed) {
    SetVersion(static_cast<std::int32_t>(KyrDocumentVersion::Current));
  } else if (storage_->GetClassName() == aClassName) {
    version_ = DocumentVersionFromTag(storage_->GetUserName());
  } else if (storage_->IsStream(kTessarelStream)) {
    version_ = KyrDocumentVersion::Tessarel;
  } else {
    // A compound file of another program.
    String message = KyrResId(KyrMessage::BadFileData);
    SearchAndReplace(message, "%%d", path);
    SearchAndReplace(message, "%%t", KyrStatus::TypeToString(KyrFileType::Database));
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, {});
    return;
  }
  OpenDirectory(KyrFileType::Database, path, mode);
}

KyrStorage::KyrStorage(KyrStorage& parent, KyrFileType type, const String& name, StreamModes mode,
                       StorageFlags flags)
    : host_(parent.host_), mode_(mode), version_(parent.version_), dir_(*this) {
  qev::OGuard guard(host_.StorageMutex());
  if (!parent.IsOpen()) {
    Status().SetSequenceError();
    return;
  }
  const bool checkCase = type == KyrFileType::Table;
  const std::uint32_t key = parent.dir_.GetKey(name, parent.IsCaseSensitive(checkCase));
  const String element = parent.HasDirectory() ? std::to_string(key) : name;
  if (flags.Has(StorageFlag::MustBeNew) && parent.storage_->IsStorage(element)) {
    Status().SetError(Code(IoError::AlreadyExists), type, name);
    return;
  }
  storage_ = parent.storage_->OpenVovStorage(element, mode, flags);
  if (Status().SetError(Code(storage_->GetError()), type, name)) return;
  opened_ = true;
  if (!HasDirectory()) return;
  if (!parent.dir_.Find(key)) parent.dir_.Insert(key, name);
  OpenDirectory(type, name, mode);
}

KyrStorage::~KyrStorage() {
  qev::OGuard guard(host_.StorageMutex());
  if (HasDirectory()) dir_.Flush();
}

bool KyrStorage::OpenDirectory(KyrFileType type, const String& name, StreamModes mode) {
  if (!HasDirectory()) return true;
  // The storage's own mode may forbid creating, which is no reason to leave the directory out.
  StreamModes dirMode = StreamModes::FromBits(
      mode.ToBits() & ~StreamModes{StreamMode::Truncate, StreamMode::NoCreate}.ToBits());
  QwRef<QwStorageStream> stream = storage_->OpenVovStream(KyrStorageDir::kStreamName, dirMode);
  // A reader of a storage without directory sees an empty one; a writer makes the stream.
  if (stream->GetError() == IoError::NotFound && !mode.Has(StreamMode::Write)) {
    storage_->ResetError();
    return true;
  }
  if (Status().SetError(Code(stream->GetError()), type, name)) return false;
  return dir_.Init(std::move(stream), type, name);
}

bool KyrStorage::IsCaseSensitive(bool checkCase) const {
  return !(checkCase && host_.TableNamesIgnoreCase());
}

String KyrStorage::ElementName(const String& name, bool checkCase) const {
  if (!HasDirectory()) return name;
  return std::to_string(dir_.GetKey(name, IsCaseSensitive(checkCase)));
}

void KyrStorage::SetVersion(std::int32_t version) {
  qev::OGuard guard(host_.StorageMutex());
  if (version < static_cast<std::int32_t>(KyrDocumentVersion::Plain) ||
      version > static_cast<std::int32_t>(KyrDocumentVersion::Current))
    version = static_cast<std::int32_t>(KyrDocumentVersion::Current);
  version_ = static_cast<KyrDocumentVersion>(version);
  if (storage_) storage_->SetClass(aClassName, 0, DocumentVersionTag(version_));
}

bool KyrStorage::Commit() {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  if (HasDirectory() && !dir_.Flush()) return false;
  if (storage_->Commit()) return true;
  Status().SetError(Code(storage_->GetError()), KyrFileType::Database, storage_->GetName());
  storage_->ResetError();
  return false;
}

bool KyrStorage::Revert() {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  if (!storage_->Revert()) {
    Status().SetError(Code(storage_->GetError()), KyrFileType::Database, storage_->GetName());
    storage_->ResetError();
    return false;
  }
  // The directory and the version go back to what the file holds.
  if (root_ && storage_->GetClassName() == aClassName)
    version_ = DocumentVersionFromTag(storage_->GetUserName());
  dir_.Clear();
  return OpenDirectory(KyrFileType::Database, storage_->GetName(), mode_);
}

QwRef<QwStorageStream> KyrStorage::OpenStream(KyrFileType type, const String& name,
                                              StreamModes mode, StorageFlags flags) {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen()) {
    Status().SetSequenceError();
    return nullptr;
  }
  QwRef<QwStorageStream> stream = storage_->OpenVovStream(name, mode, flags);
  const IoError error = stream->GetError();
  storage_->ResetError();
  if (Status().SetError(Code(error), type, name)) return nullptr;
  stream->SetBufferSize(kStreamBufferSize);
  return stream;
}

QwRef<KyrStorage> KyrStorage::OpenStorage(KyrFileType type, const String& name, StreamModes mode,
                                          StorageFlags flags) {
  qev::OGuard guard(host_.StorageMutex());
  QwRef<KyrStorage> child(new KyrStorage(*this, type, name, mode, flags));
  if (storage_) storage_->ResetError();
  if (!child->IsOpen() || Status().IsError()) return nullptr;
  return child;
}

bool KyrStorage::HasStorage(const String& name, bool checkCase) const {
  qev::OGuard guard(host_.StorageMutex());
  return IsOpen() && storage_->IsStorage(ElementName(name, checkCase));
}

bool KyrStorage::HasStreams() const {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen()) return false;
  QwStorageInfoList list;
  storage_->FillInfoList(list);
  return std::any_of(list.begin(), list.end(), [](const QwStorageInfo& info) {
    return info.IsStream() && info.GetName() != KyrStorageDir::kStreamName;
  });
}

bool KyrStorage::HasStorages() const {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen()) return false;
  if (HasDirectory()) return !dir_.IsEmpty();
  QwStorageInfoList list;
  storage_->FillInfoList(list);
  return !list.empty();
}

bool KyrStorage::GetUniqueObjectName(String& name, bool checkCase) const {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen()) return false;
  for (std::uint64_t n = 0; n <= std::numeric_limits<std::uint32_t>::max(); ++n) {
    const String candidate = name + std::to_string(n);
    if (storage_->IsContained(candidate)) continue;
    if (HasDirectory() && storage_->IsStorage(ElementName(candidate, checkCase))) continue;
    name = candidate;
    return true;
  }
  return false;
}

bool KyrStorage::MoveStorage(const String& name, KyrStorage& dest, const String& newName,
                             bool checkCase) {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen() || !dest.IsOpen()) return false;
  const std::uint32_t sourceKey = dir_.GetKey(name, IsCaseSensitive(checkCase));
  const std::uint32_t targetKey = dest.dir_.GetKey(newName, dest.IsCaseSensitive(checkCase));
  if (dest.HasDirectory() && dest.dir_.Find(targetKey)) return false;
  const String source = HasDirectory() ? std::to_string(sourceKey) : name;
  const String target = dest.HasDirectory() ? std::to_string(targetKey) : newName;
  if (!storage_->MoveTo(source, *dest.storage_, target)) {
    storage_->ResetError();
    return false;
  }
  if (HasDirectory()) dir_.Remove(sourceKey);
  if (dest.HasDirectory()) dest.dir_.Insert(targetKey, newName);
  return true;
}

bool KyrStorage::RemoveStorage(const String& name, bool checkCase) {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen()) return false;
  const std::uint32_t key = dir_.GetKey(name, IsCaseSensitive(checkCase));
  const String element = HasDirectory() ? std::to_string(key) : name;
  if (!storage_->IsStorage(element) || !storage_->Remove(element)) {
    storage_->ResetError();
    return false;
  }
  if (HasDirectory()) dir_.Remove(key);
  return true;
}

bool KyrStorage::Rename(KyrFileType type, const String& oldName, const String& newName,
                        bool useDir) {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  if (!useDir || !HasDirectory()) {
    if (!storage_->Rename(oldName, newName)) {
      Status().SetError(Code(storage_->GetError()), type, oldName);
      storage_->ResetError();
    }
    return Succeeded();
  }
  const bool caseSensitive = IsCaseSensitive(type == KyrFileType::Table);
  const std::uint32_t oldKey = dir_.GetKey(oldName, caseSensitive);
  std::uint32_t newKey = dir_.GetKey(newName, caseSensitive);
  if (newKey == oldKey) {
    // Only the case changes: the storage stays under its key, with the new name.
    dir_.Remove(oldKey);
    dir_.Insert(oldKey, newName);
    return Succeeded();
  }
  if (dir_.Find(newKey)) {
    Status().SetError(Code(IoError::AlreadyExists), type, newName);
    return false;
  }
  if (!storage_->Rename(std::to_string(oldKey), std::to_string(newKey))) {
    Status().SetError(Code(storage_->GetError()), type, oldName);
    storage_->ResetError();
    return false;
  }
  dir_.Remove(oldKey);
  dir_.Insert(newKey, newName);
  return Succeeded();
}

bool KyrStorage::Remove(KyrFileType type, const String& name, bool useDir) {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  if (!useDir || !HasDirectory()) {
    if (!storage_->Remove(name)) {
      Status().SetError(Code(storage_->GetError()), type, name);
      storage_->ResetError();
    }
    return Succeeded();
  }
  const std::uint32_t key = dir_.GetKey(name, IsCaseSensitive(type == KyrFileType::Table));
  const String element = std::to_string(key);
  if (!storage_->Remove(element) && storage_->IsStorage(element)) {
    Status().SetError(Code(storage_->GetError()), type, name);
    storage_->ResetError();
    return false;
  }
  storage_->ResetError();
  dir_.Remove(key);
  return Succeeded();
}

std::vector<String> KyrStorage::GetStorageNames(bool caseSensitive) const {
  qev::OGuard guard(host_.StorageMutex());
  std::vector<String> names;
  if (!IsOpen()) return names;
  if (!HasDirectory()) {
    QwStorageInfoList list;
    storage_->FillInfoList(list);
    for (const QwStorageInfo& info : list)
      if (info.IsStorage()) names.push_back(info.GetName());
    return names;
  }
  for (const auto& [key, name] : dir_.Entries())
    if (!name.empty()) names.push_back(name);
  const auto less = [caseSensitive](const String& a, const String& b) {
    return (caseSensitive ? Compare(a, b) : ICompare(a, b)) == StringCompare::Less;
  };
  const auto same = [caseSensitive](const String& a, const String& b) {
    return caseSensitive ? a == b : EqualsIgnoreCase(a, b);
  };
  std::stable_sort(names.begin(), names.end(), less);
  names.erase(std::unique(names.begin(), names.end(), same), names.end());
  return names;
}

std::vector<String> KyrStorage::GetStorageNamesInDirectoryOrder() const {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen() || !HasDirectory()) return GetStorageNames(true);
  std::vector<String> names;
  for (const auto& [key, name] : dir_.Entries())
    if (!name.empty()) names.push_back(name);
  return names;
}

bool KyrStorage::GetStorageName(String& name, bool first) {
  qev::OGuard guard(host_.StorageMutex());
  if (!IsOpen() || !HasDirectory()) return false;
  const auto& entries = dir_.Entries();
  if (first) walked_.reset();
  auto it = walked_ ? entries.upper_bound(*walked_) : entries.begin();
  while (it != entries.end() && it->second.empty()) ++it;
  if (it == entries.end()) return false;
  walked_ = it->first;
  name = it->second;
  return true;
}

std::vector<String> KyrStorage::GetStreamNames() const {
  qev::OGuard guard(host_.StorageMutex());
  std::vector<String> names;
  if (!IsOpen()) return names;
  QwStorageInfoList list;
  storage_->FillInfoList(list);
  for (const QwStorageInfo& info : list)
    if (info.IsStream() && !info.GetName().empty() && info.GetName() != KyrStorageDir::kStreamName)
      names.push_back(info.GetName());
  return names;
}

}  // namespace kyr

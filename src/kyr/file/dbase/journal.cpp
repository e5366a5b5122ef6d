#include "kyr/file/dbase/journal.h"

#include <cstring>

#include "kyr/file/dbase/dbf_format.h"
#include "kyr/file/dbase/file_bytes.h"
#include "kyr/platform/io/dir_entry.h"

namespace kyr {
namespace {

using namespace dbase;

constexpr std::string_view kSignature = "KYRJRNL1";
constexpr std::size_t kIdentitySize = kSignature.size() + 32 + 8 + 1 + 8 + 4;
constexpr char kRecordEntry = 'R';
constexpr char kMemoEntry = 'M';

void Append64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void Append32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint64_t Get64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

bool KyrDBFJournal::Begin(const String& path, const Identity& identity) {
  path_ = path;
  using enum StreamMode;
  if (!stream_.Open(path, StreamModes{Read, Write, Truncate, ShareDenyWrite})) {
    // The opening may have made the file before it failed; one that another opener holds is
    // not ours to remove.
    if (stream_.GetError() != IoError::Locked) DirEntry(path).Kill();
    return false;
  }
  std::string head(kSignature);
  head.append(reinterpret_cast<const char*>(identity.header.data()), identity.header.size());
  Append64(head, identity.tableSize);
  head.push_back(identity.memo ? 1 : 0);
  Append64(head, identity.memoSize);
  head.append(reinterpret_cast<const char*>(identity.nextFree.data()), identity.nextFree.size());
  // The head waits in the buffer for the first entry: a journal without entries is empty.
  return stream_.Write(head.data(), head.size()) == head.size();
}

bool KyrDBFJournal::Append(const std::string& entry) {
  stream_.Write(entry.data(), entry.size());
  return stream_.Flush() && IsSuccess(stream_.GetError());
}

bool KyrDBFJournal::KeepRecord(std::uint32_t number, std::string_view bytes) {
  std::string entry(1, kRecordEntry);
  Append32(entry, number);
  entry.append(bytes);
  return Append(entry);
}

bool KyrDBFJournal::KeepMemo(std::uint64_t offset, std::string_view bytes) {
  std::string entry(1, kMemoEntry);
  Append64(entry, offset);
  Append32(entry, static_cast<std::uint32_t>(bytes.size()));
  entry.append(bytes);
  return Append(entry);
}

IoError KyrDBFJournal::End() {
  if (!stream_.IsOpen()) return IoError::None;
  // What the journal holds no longer matters once it is gone, so neither do its stream's
  // errors; the file goes before its stream closes.
  const IoError error = DirEntry(path_).Kill();
  if (error != IoError::None && error != IoError::NotFound) {
    // A journal that cannot go is emptied: an empty one puts nothing back.
    stream_.DiscardBuffer();
    stream_.ResetError();
    if (!stream_.SetStreamSize(0)) {
      stream_.ResetError();
      return error;
    }
  }
  stream_.Close();
  stream_.ResetError();
  return IoError::None;
}

void KyrDBFJournal::Leave() {
  stream_.Close();
  stream_.ResetError();
}

KyrDBFJournal::ReadResult KyrDBFJournal::Read(QwFileStream& stream, Contents& contents) {
  const std::uint64_t size = stream.GetSize();
  if (!IsSuccess(stream.GetError())) return ReadResult::IoError;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  stream.Seek(0);
  if (stream.Read(bytes.data(), bytes.size()) != bytes.size()) return ReadResult::IoError;
  if (bytes.compare(0, kSignature.size(), kSignature, 0, bytes.size()) != 0)
    return ReadResult::Foreign;
  // A head cut short came before any entry.
  if (size < kIdentitySize) return ReadResult::Empty;
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data()) + kSignature.size();
  Identity& identity = contents.identity;
  std::memcpy(identity.header.data(), at, identity.header.size());
  at += identity.header.size();
  identity.tableSize = Get64(at);
  identity.memo = at[8] != 0;
  identity.memoSize = Get64(at + 9);
  std::memcpy(identity.nextFree.data(), at + 17, identity.nextFree.size());
  const DbfHeader header = DbfHeader::Decode(std::span<const std::uint8_t, 32>(identity.header));
  if (!header.IsValid()) return ReadResult::Foreign;
  // Whole entries only: one cut short never reached the table.
  std::size_t position = kIdentitySize;
  const auto* base = reinterpret_cast<const std::uint8_t*>(bytes.data());
  while (position < bytes.size()) {
    const char kind = bytes[position];
    const std::size_t left = bytes.size() - position - 1;
    const std::uint8_t* entry = base + position + 1;
    if (kind == kRecordEntry) {
      if (left < 4u + header.recordLength) break;
      contents.records.emplace_back(Get32(entry), bytes.substr(position + 5, header.recordLength));
      position += 5u + header.recordLength;
    } else if (kind == kMemoEntry) {
      if (left < 12) break;
      const std::uint32_t length = Get32(entry + 8);
      if (left - 12 < length) break;
      contents.memos.emplace_back(Get64(entry), bytes.substr(position + 13, length));
      position += 13u + length;
    } else {
      return ReadResult::Foreign;
    }
  }
  return contents.records.empty() && contents.memos.empty() ? ReadResult::Empty : ReadResult::Ok;
}

}  // namespace kyr

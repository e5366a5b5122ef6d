#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/io_error.h"

namespace kyr {

/// The rollback journal of a statement that changes several rows of a dBase table. It lies
/// beside the table file, under the table's name with the extension `kExtension`, for as long
/// as the statement runs, and holds what the statement may overwrite: the table as it was (its
/// header, its file's size, and the memo file's size and next-free word), then the old bytes of
/// each record and of each memo block written in place, each entry handed to the system before
/// the bytes it keeps are overwritten. A process killed part-way thus leaves what the next
/// opening of the table needs to put every row back. The table's own files keep their formats;
/// no other program needs to know the journal.
///
/// Layout, integers little-endian: the signature, the 32 header bytes of the table, the table
/// file's size (8 bytes), whether a memo file was open (1 byte), its size (8) and its
/// next-free word (4); then entries, each 'R', the record number (4) and the record's bytes,
/// or 'M', the memo file offset (8), a length (4) and that many bytes. An entry cut short is
/// one whose bytes were never overwritten.
class KyrDBFJournal {
 public:
  static constexpr std::string_view kExtension = "jnl";

  /// What the table was when the statement began.
  struct Identity {
    std::array<std::uint8_t, 32> header{};
    std::uint64_t tableSize = 0;
    bool memo = false;
    std::uint64_t memoSize = 0;
    std::array<std::uint8_t, 4> nextFree{};
  };

  /// A journal as read back.
  struct Contents {
    Identity identity;
    /// Record numbers with their old bytes, in the order in which they were kept.
    std::vector<std::pair<std::uint32_t, std::string>> records;
    /// Memo file offsets with their old bytes, in the order in which they were kept.
    std::vector<std::pair<std::uint64_t, std::string>> memos;
  };

  enum class ReadResult : std::uint8_t {
    Ok,
    Empty,    ///< a journal whose statement overwrote nothing yet
    Foreign,  ///< not a journal of this kind
    IoError,  ///< the stream's error tells
  };

  /// Creates the journal at `path` for a statement on the table `identity` describes; false,
  /// with the stream's error set, when it cannot be made.
  bool Begin(const String& path, const Identity& identity);
  bool IsBegun() const { return stream_.IsOpen(); }
  /// Keeps the old bytes of record `number`; they have reached the system when this answers
  /// true.
  bool KeepRecord(std::uint32_t number, std::string_view bytes);
  /// Keeps the old bytes at `offset` of the memo file, as KeepRecord does.
  bool KeepMemo(std::uint64_t offset, std::string_view bytes);
  /// Closes and removes the journal, or empties it where it cannot be removed: the statement's
  /// changes stand, or have been taken back. The removal's error when the file stays with its
  /// entries; the journal stays begun then.
  IoError End();
  /// Closes the journal and leaves it, entries and all, for the next opening of the table.
  void Leave();
  QwFileStream& Stream() { return stream_; }
  const String& Path() const { return path_; }

  /// Reads the journal that `stream` holds; a record entry holds as many bytes as the header
  /// it begins with gives a record.
  static ReadResult Read(QwFileStream& stream, Contents& contents);

 private:
  bool Append(const std::string& entry);

  QwFileStream stream_;
  String path_;
};

}  // namespace kyr

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "kyr/file/dbase/ndx_format.h"
#include "kyr/file/dbase/ndx_page.h"
#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

/// What an operation on an NDX file ended with.
enum class NdxResult : std::uint8_t {
  Ok,
  NotFound,
  Damaged,  ///< a header or page that cannot be right; nothing was written
  IoError,  ///< the stream's error tells what failed
};

/// The B-tree of one NDX file: its header, a cache of its pages, and the searches and changes
/// on its keys. Every key in the leaves stands for one record; interior entries carry copies of
/// the greatest key of the subtree to their left. Pages are loaded when a search reaches them
/// and stay while a KyrNDXPagePtr holds them or until Flush or Discard; changed pages reach the
/// file with Flush. Pages that a merge empties stay in the file unused; the file never shrinks.
///
/// Keys are canonical: a text key is cut to the key length and stripped of trailing blanks as
/// the file stores it, so that the cache and the file order alike.
class KyrNDXFile {
 public:
  /// A place in the leaves, for walking keys in order. It holds the pages on its way.
  class Position {
   public:
    bool IsValid() const { return !path_.empty(); }
    /// The key here; only while IsValid().
    const KyrNDXKey& Key() const { return (*path_.back().first)[path_.back().second].key; }

   private:
    friend class KyrNDXFile;
    std::vector<std::pair<KyrNDXPagePtr, std::uint16_t>> path_;
  };

  KyrNDXFile() = default;
  KyrNDXFile(const KyrNDXFile&) = delete;
  KyrNDXFile& operator=(const KyrNDXFile&) = delete;

  /// Creates the file with `header` and an empty root leaf, and leaves it open for writing.
  bool Create(const String& path, const NdxHeader& header, TextEncoding encoding);
  /// Opens the file and reads its header: Damaged when the header cannot be right.
  NdxResult Open(const String& path, StreamModes mode, TextEncoding encoding);
  /// Discards the cache and closes the file.
  void Close();
  bool IsOpen() const { return stream_.IsOpen(); }
  QwFileStream& Stream() { return stream_; }
  const NdxHeader& Header() const { return header_; }

  /// A key of this file's kind: the text cut and trimmed as stored, or the number.
  KyrNDXKey TextKey(const wum::OUString& text, std::uint32_t record) const;
  KyrNDXKey NumberKey(double number, std::uint32_t record) const;

  /// Adds a key. Equal values are allowed; the caller checks uniqueness.
  NdxResult Insert(const KyrNDXKey& key);
  /// Removes the key of that value and record: NotFound when there is none.
  NdxResult Delete(const KyrNDXKey& key);
  /// Ok when a key of that value exists (of that record, unless the record is 0).
  NdxResult Find(const KyrNDXKey& key);

  /// At the first key; invalid when the tree is empty.
  NdxResult First(Position& position);
  /// At the first key not less than `key` (by value, when its record is 0); invalid when there
  /// is none.
  NdxResult LowerBound(const KyrNDXKey& key, Position& position);
  /// To the following key; invalid after the last.
  NdxResult Next(Position& position);

  /// Writes the changed pages, and the header when the root or the page count changed.
  bool Flush();
  /// Whether a write or resize was begun since the file was opened, created, flushed whole or
  /// discarded: after a failure, whether the file may hold part of a change.
  bool IsTouched() const { return touched_; }
  /// Forgets the cache without writing and reads the header again.
  NdxResult Discard();

 private:
  using Path = std::vector<std::pair<KyrNDXPagePtr, std::uint16_t>>;

  NdxResult Load(std::uint32_t number, KyrNDXPagePtr& page);
  NdxResult ReadPage(std::uint32_t number, KyrNDXPagePtr& page);
  NdxResult ShortRead();
  bool WritePage(const KyrNDXPage& page);
  bool WriteHeader();
  KyrNDXPagePtr NewPage();
  KyrNDXKey Separator(const KyrNDXKey& key) const;
  NdxResult Descend(const KyrNDXKey& key, Path& path);
  NdxResult DescendToFirst(std::uint32_t page, Path& path);
  NdxResult SplitUp(Path& path, bool appending);
  NdxResult Rebalance(Path& path, std::size_t level);
  NdxResult Predecessor(const Path& path, KyrNDXKey& key, bool& found);
  NdxResult Remove(Path& path);
  NdxResult Settle(Path& path);
  NdxResult FindExact(const KyrNDXKey& key, Path& path);
  void Trim();

  QwFileStream stream_;
  NdxHeader header_;
  NdxHeader stored_;  ///< the header as the file holds it
  TextEncoding encoding_ = TextEncoding::System;
  /// The loaded pages in page order, each also found by its number without a search.
  class PageCache {
   public:
    KyrNDXPagePtr* Find(std::uint32_t number) {
      return number < byNumber_.size() ? byNumber_[number] : nullptr;
    }
    /// Only for a page read from the file or just made, so that a damaged number that points
    /// far beyond the file never sizes the table.
    void Put(std::uint32_t number, KyrNDXPagePtr page);
    void Erase(std::uint32_t number);
    /// Drops the pages for which `drop` answers true, in page order.
    template <typename Drop>
    void EraseIf(Drop drop) {
      for (auto it = pages_.begin(); it != pages_.end();) {
        if (drop(it->second)) {
          byNumber_[it->first] = nullptr;
          it = pages_.erase(it);
        } else {
          ++it;
        }
      }
    }
    void Clear() {
      pages_.clear();
      byNumber_.clear();
    }
    std::size_t Size() const { return pages_.size(); }
    const std::map<std::uint32_t, KyrNDXPagePtr>& Pages() const { return pages_; }

   private:
    std::map<std::uint32_t, KyrNDXPagePtr> pages_;
    /// Where each loaded page's entry of pages_ is; null for a page not loaded.
    std::vector<KyrNDXPagePtr*> byNumber_;
  };

  PageCache cache_;
  /// Insert's way down, empty between calls: it holds no page then.
  Path insertPath_;
  bool touched_ = false;
  /// The file's size as last read or written through this object; none when unknown.
  std::optional<std::uint64_t> knownSize_;
};

}  // namespace kyr

/*
 * Translates between the 512 bytes of the header page and NdxHeader, and judges whether a header
 * fits its file. Encode and Decode use the same offsets, so a change to one needs the same change
 * in the other. Decode takes the bytes as they come, even an unknown key type, so IsValid has to
 * pass before the root or the entry count is relied on.
 */
#include "kyr/file/dbase/ndx_format.h"

#include <algorithm>
#include <cstring>

#include "kyr/file/dbase/file_bytes.h"

namespace kyr {

namespace {

using namespace dbase;

// Where the entries of the header page sit.
enum HeaderAt : std::size_t {
  kRootAt = 0,
  kPageCountAt = 4,
  kKeyLengthAt = 12,
  kMaxEntriesAt = 14,
  kKeyTypeAt = 16,
  kEntrySizeAt = 18,
  kUniqueAt = 23,
  kExpressionAt = NdxValue(NdxLayout::ExpressionAt),
};

// The expression runs to the end of the page; the one written keeps a zero after it.
constexpr std::size_t kExpressionRoom = NdxValue(NdxLayout::PageSize) - kExpressionAt;

}  // namespace

NdxHeader NdxHeader::ForKey(NdxKeyType type, std::uint16_t keyLength, bool unique,
                            const String& expression) {
  NdxHeader header;
  header.keyType = type;
  header.keyLength = keyLength;
  header.entrySize = static_cast<std::uint16_t>(keyLength + NdxValue(NdxLayout::EntryOverhead));
  // The division drops the remainder, which stays unused at the end of a page: 10-byte keys make
  // entries of 18 bytes, and 504 / 18 gives 28.
  header.maxEntries = static_cast<std::uint16_t>(NdxValue(NdxLayout::EntryRoom) / header.entrySize);
  header.unique = unique;
  header.expression = expression;
  return header;
}

NdxHeader NdxHeader::Decode(std::span<const std::uint8_t, 512> bytes) {
  NdxHeader header;
  header.root = Get32(&bytes[kRootAt]);
  header.pageCount = Get32(&bytes[kPageCountAt]);
  header.keyLength = Get16(&bytes[kKeyLengthAt]);
  header.maxEntries = Get16(&bytes[kMaxEntriesAt]);
  header.keyType = static_cast<NdxKeyType>(Get16(&bytes[kKeyTypeAt]));
  header.entrySize = Get16(&bytes[kEntrySizeAt]);
  header.unique = bytes[kUniqueAt] != 0;
  const auto* expression = reinterpret_cast<const char*>(&bytes[kExpressionAt]);
  // The length is bounded by the 488 bytes left in the page, so an expression with no zero after
  // it is not read past the end.
  header.expression.assign(expression, strnlen(expression, kExpressionRoom));
  return header;
}

void NdxHeader::Encode(std::span<std::uint8_t, 512> bytes) const {
  std::fill(bytes.begin(), bytes.end(), 0);
  Put32(&bytes[kRootAt], root);
  Put32(&bytes[kPageCountAt], pageCount);
  Put16(&bytes[kKeyLengthAt], keyLength);
  Put16(&bytes[kMaxEntriesAt], maxEntries);
  Put16(&bytes[kKeyTypeAt], static_cast<std::uint16_t>(keyType));
  Put16(&bytes[kEntrySizeAt], entrySize);
  bytes[kUniqueAt] = unique ? 1 : 0;
  // At most 487 bytes are copied and a longer expression is cut; the zero that ends it comes from
  // the fill above.
  std::memcpy(&bytes[kExpressionAt], expression.data(),
              std::min(expression.size(), kExpressionRoom - 1));
}

bool NdxHeader::IsValid(std::uint64_t fileSize) const {
  if (keyLength == 0 || keyLength > NdxValue(NdxLayout::MaxKeyLength)) return false;
  if (keyType != NdxKeyType::Character && keyType != NdxKeyType::Numeric) return false;
  if (keyType == NdxKeyType::Numeric && keyLength != NdxValue(NdxLayout::NumericKeyLength))
    return false;
  std::uint32_t entry = keyLength + NdxValue(NdxLayout::EntryOverhead);
  // The count has to be the one that the key length gives: 100-byte keys take 108 bytes an entry,
  // so only 4 is accepted.
  if (maxEntries < 2 || maxEntries != NdxValue(NdxLayout::EntryRoom) / entry) return false;
  std::uint64_t pagesInFile = fileSize / NdxValue(NdxLayout::PageSize);
  // Page 0 is the header, so the root starts at 1. A file of 1024 bytes has two pages and admits
  // only root 1 with a page count of 2; a partial page at the end does not count.
  return root >= 1 && root < pageCount && root < pagesInFile && pageCount <= pagesInFile;
}

}  // namespace kyr

#include "kyr/file/dbase/ndx_format.h"

#include <algorithm>
#include <cstring>

namespace kyr {

namespace {

std::uint16_t Get16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t Get32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void Put16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

NdxHeader NdxHeader::ForKey(NdxKeyType type, std::uint16_t keyLength, bool unique,
                            const String& expression) {
  NdxHeader header;
  header.keyType = type;
  header.keyLength = keyLength;
  header.entrySize = static_cast<std::uint16_t>(keyLength + NdxValue(NdxLayout::EntryOverhead));
  header.maxEntries = static_cast<std::uint16_t>(NdxValue(NdxLayout::EntryRoom) / header.entrySize);
  header.unique = unique;
  header.expression = expression;
  return header;
}

NdxHeader NdxHeader::Decode(std::span<const std::uint8_t, 512> bytes) {
  NdxHeader header;
  header.root = Get32(&bytes[0]);
  header.pageCount = Get32(&bytes[4]);
  header.keyLength = Get16(&bytes[12]);
  header.maxEntries = Get16(&bytes[14]);
  header.keyType = static_cast<NdxKeyType>(Get16(&bytes[16]));
  header.entrySize = Get16(&bytes[18]);
  header.unique = bytes[23] != 0;
  const auto* expression = reinterpret_cast<const char*>(&bytes[24]);
  header.expression.assign(expression, strnlen(expression, 512 - 24));
  return header;
}

void NdxHeader::Encode(std::span<std::uint8_t, 512> bytes) const {
  std::fill(bytes.begin(), bytes.end(), 0);
  Put32(&bytes[0], root);
  Put32(&bytes[4], pageCount);
  Put16(&bytes[12], keyLength);
  Put16(&bytes[14], maxEntries);
  Put16(&bytes[16], static_cast<std::uint16_t>(keyType));
  Put16(&bytes[18], entrySize);
  bytes[23] = unique ? 1 : 0;
  std::memcpy(&bytes[24], expression.data(), std::min<std::size_t>(expression.size(), 512 - 25));
}

bool NdxHeader::IsValid(std::uint64_t fileSize) const {
  if (keyLength == 0 || keyLength > NdxValue(NdxLayout::MaxKeyLength)) return false;
  if (keyType != NdxKeyType::Character && keyType != NdxKeyType::Numeric) return false;
  if (keyType == NdxKeyType::Numeric && keyLength != NdxValue(NdxLayout::NumericKeyLength))
    return false;
  std::uint32_t entry = keyLength + NdxValue(NdxLayout::EntryOverhead);
  if (maxEntries < 2 || maxEntries != NdxValue(NdxLayout::EntryRoom) / entry) return false;
  std::uint64_t pagesInFile = fileSize / NdxValue(NdxLayout::PageSize);
  return root >= 1 && root < pageCount && root < pagesInFile && pageCount <= pagesInFile;
}

}  // namespace kyr

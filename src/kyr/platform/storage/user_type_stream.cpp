/*
 * Writes and reads the stream that carries a storage's user type name. Encode appends the header,
 * the Windows-1252 name, its format and an empty program id, then a marker and the same three
 * parts with the name in UTF-16. Decode walks that order with a Fields cursor and stops once it
 * has the UTF-16 name, so a stream cut before that point still yields the Windows-1252 one.
 */
#include "kyr/platform/storage/user_type_stream.h"

#include "kyr/platform/storage/compound_format.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::user_type_stream {
namespace {

using compound::Get16;
using compound::Get32;
using compound::Put32;

enum CompObjNumber : std::uint32_t {
  kHeaderMark = 0xFFFE0001,
  kHeaderVersion = 0x00000A03,
  kHeaderReserved = 0xFFFFFFFF,
  kNoClipboardFormat = 0,
  kStandardClipboardFormat = 0xFFFFFFFE,  // the next four bytes hold the format's number
  kOtherStandardClipboardFormat = 0xFFFFFFFF,
  kUnicodeMarker = 0x71B239F4,
};
// Three 4-byte fields take 12 bytes and the class id the other 16. Decode skips the header without
// checking its values.
constexpr std::size_t kHeaderSize = 28;

void Append32(String& bytes, std::uint32_t value) {
  char field[4];
  Put32(field, value);
  bytes.append(field, sizeof field);
}

void AppendFormat(String& bytes, std::uint32_t format) {
  if (format == 0) return Append32(bytes, kNoClipboardFormat);
  Append32(bytes, kStandardClipboardFormat);
  Append32(bytes, format);
}

// Reads the stream field by field; any field that runs past the end stops it.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}

  bool Skip(std::size_t count) {
    // `at_` stays within the bytes, so this difference cannot wrap, whereas a sum of `at_` and a
    // huge `count` could.
    if (count > bytes_.size() - at_) return false;
    at_ += count;
    return true;
  }
  bool Read32(std::uint32_t& value) {
    if (bytes_.size() - at_ < 4) return false;
    value = Get32(bytes_.data() + at_);
    at_ += 4;
    return true;
  }
  // A text whose count of characters, the terminating zero included, comes first.
  bool ReadText(std::size_t characterSize, std::string_view& text) {
    std::uint32_t count = 0;
    // Dividing the bytes left avoids overflow from a huge count: with 10 bytes left and 2-byte
    // characters, a count of 5 passes and 6 fails.
    if (!Read32(count) || count > (bytes_.size() - at_) / characterSize) return false;
    text = bytes_.substr(at_, count * characterSize);
    at_ += text.size();
    return true;
  }
  // A format is either absent, a marker followed by a 4-byte number, or a name whose count of
  // characters stands in the marker's place.
  bool SkipFormat(std::size_t characterSize) {
    std::uint32_t marker = 0;
    if (!Read32(marker)) return false;
    if (marker == kNoClipboardFormat) return true;
    if (marker == kStandardClipboardFormat || marker == kOtherStandardClipboardFormat)
      return Skip(4);
    return marker <= (bytes_.size() - at_) / characterSize && Skip(marker * characterSize);
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

String Encode(const QwGlobalName& classId, std::uint32_t format, std::string_view name) {
  String bytes;
  Append32(bytes, kHeaderMark);
  Append32(bytes, kHeaderVersion);
  Append32(bytes, kHeaderReserved);
  bytes.append(reinterpret_cast<const char*>(classId.GetBytes().data()), classId.GetBytes().size());

  // Characters that Windows-1252 lacks become '?' here; the UTF-16 copy further down keeps them.
  const String ansi = ConvertString(name, TextEncoding::System, TextEncoding::Windows1252);
  // The count includes the terminating zero, so "abc" is written as 4 and four bytes; an empty
  // name is a bare 0 with no terminator.
  Append32(bytes, ansi.empty() ? 0 : static_cast<std::uint32_t>(ansi.size() + 1));
  if (!ansi.empty()) bytes.append(ansi.c_str(), ansi.size() + 1);
  AppendFormat(bytes, format);
  Append32(bytes, 0);  // no program id

  Append32(bytes, kUnicodeMarker);
  const std::u16string units = StringToOUString(name, TextEncoding::System);
  Append32(bytes, units.empty() ? 0 : static_cast<std::uint32_t>(units.size() + 1));
  // The pass at `i == units.size()` writes the terminator. Each unit goes out low byte first, as
  // Get16 is used to read it in Decode.
  for (std::size_t i = 0; !units.empty() && i <= units.size(); ++i) {
    const char16_t unit = i < units.size() ? units[i] : u'\0';
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  AppendFormat(bytes, format);
  Append32(bytes, 0);
  return bytes;
}

String Decode(std::string_view bytes) {
  Fields fields(bytes);
  std::string_view ansi;
  if (!fields.Skip(kHeaderSize) || !fields.ReadText(1, ansi)) return {};
  // Drops the terminator and whatever follows it; without a zero, `find` gives npos and the whole
  // text stays.
  ansi = ansi.substr(0, ansi.find('\0'));
  String name = ConvertString(ansi, TextEncoding::Windows1252, TextEncoding::System);

  std::string_view programId;
  std::uint32_t marker = 0;
  std::string_view wide;
  // The fields have no fixed offsets, so the format and the program id must be read just to reach
  // the marker.
  if (!fields.SkipFormat(1) || !fields.ReadText(1, programId) || !fields.Read32(marker) ||
      marker != kUnicodeMarker || !fields.ReadText(2, wide))
    return name;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    const auto unit = static_cast<char16_t>(Get16(wide.data() + i));
    if (unit == u'\0') break;
    units += unit;
  }
  return units.empty() ? name : OUStringToString(units, TextEncoding::System);
}

}  // namespace kyr::user_type_stream

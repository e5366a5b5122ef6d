#include "kyr/document/protected_string.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <limits>

#include "kyr/document/stored_text.h"
#include "kyr/engine/command_parser.h"
#include "kyr/platform/io/memory_stream.h"

namespace kyr {
namespace {

constexpr const char* kPasswordOption = "PWD";
constexpr std::string_view kInfoPrefix = "Version=0x0004;";
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kCopyPiece = 1024;

constexpr std::string_view kSecretNames[] = {"PWD", "PASSWD", "PASSWORD"};

bool NamesSecret(const String& name) {
  const String upper = ToUpper(name);
  return std::any_of(std::begin(kSecretNames), std::end(kSecretNames),
                     [&](std::string_view secret) { return upper.find(secret) != String::npos; });
}

// An assignment to a secret inside a value, as in "user=u&password=p" or "UID=u;PWD=p".
bool AssignsSecret(const String& value) {
  const String upper = ToUpper(value);
  for (std::size_t at = upper.find('='); at != String::npos; at = upper.find('=', at + 1)) {
    std::size_t begin = at;
    while (begin > 0 &&
           (std::isalnum(static_cast<unsigned char>(upper[begin - 1])) || upper[begin - 1] == '_'))
      --begin;
    if (NamesSecret(upper.substr(begin, at - begin))) return true;
  }
  return false;
}

}  // namespace

bool KeepsSecretReadable(KyrDocumentVersion version, const String& connect) {
  if (version != KyrDocumentVersion::Plain && version != KyrDocumentVersion::ScrambledPassword)
    return false;
  const CommandParser parser(connect, ';', '=', true, '"');
  for (std::uint32_t i = 0; i < parser.OptionCount(); ++i) {
    const String& name = parser.OptionName(i);
    const bool scrambled =
        version == KyrDocumentVersion::ScrambledPassword && EqualsIgnoreCase(name, kPasswordOption);
    if (!scrambled && (NamesSecret(name) || AssignsSecret(parser.OptionString(i)))) return true;
  }
  return false;
}

String ScrambleString(const String& text, std::string_view key) {
  QwMemoryStream memory(text.size() + kLengthBytes);
  memory.SetKey(key);
  memory << text;
  return String(memory.GetData());
}

bool UnscrambleString(std::string_view bytes, std::string_view key, String& text) {
  QwMemoryStream memory(bytes);
  memory.SetKey(key);
  memory.Seek(0);
  String read;
  memory >> read;
  if (!IsSuccess(memory.GetError()) || memory.IsEof()) return false;
  text = std::move(read);
  return true;
}

bool WriteProtectedString(QwStream& stream, const String& text, std::string_view key) {
  const String stored = ToStoredText(text);
  if (key.empty()) {
    stream << stored;
  } else {
    const String scrambled = ScrambleString(stored, key);
    if (scrambled.size() > std::numeric_limits<std::uint16_t>::max()) return false;
    stream << static_cast<std::uint16_t>(scrambled.size());
    stream.Write(scrambled.data(), scrambled.size());
  }
  return stream.Flush();
}

bool ReadProtectedString(QwStream& stream, String& text, std::string_view key) {
  String stored;
  if (key.empty()) {
    stream >> stored;
    if (!IsSuccess(stream.GetError()) || stream.IsEof()) return false;
  } else {
    std::uint16_t count = 0;
    stream >> count;
    String scrambled;
    char piece[kCopyPiece];
    while (scrambled.size() < count && IsSuccess(stream.GetError()) && !stream.IsEof()) {
      const std::size_t want = std::min<std::size_t>(kCopyPiece, count - scrambled.size());
      scrambled.append(piece, stream.Read(piece, want));
    }
    if (scrambled.size() < count || !UnscrambleString(scrambled, key, stored)) return false;
  }
  text = FromStoredText(stored);
  return true;
}

bool ReadConnection(QwStream& stream, KyrDocumentVersion version, std::string_view key,
                    String& connect) {
  // A document made without a connect string holds an empty stream.
  if (stream.GetSize() == 0) {
    connect.clear();
    return true;
  }
  stream.Seek(0);
  if (version == KyrDocumentVersion::Current) return ReadProtectedString(stream, connect, key);
  String stored;
  stream >> stored;
  if (!IsSuccess(stream.GetError()) || stream.IsEof()) return false;
  // The scrambled bytes are no text: they are unscrambled before any conversion.
  if (version == KyrDocumentVersion::ScrambledConnect) {
    String clear;
    if (!UnscrambleString(stored, key, clear)) return false;
    connect = FromStoredText(clear);
    return true;
  }
  if (version == KyrDocumentVersion::ScrambledPassword) {
    CommandParser parser(stored, ';', '=', true, '"');
    if (parser.Exists(kPasswordOption)) {
      String password;
      if (!UnscrambleString(parser.OptionString(kPasswordOption), key, password)) return false;
      parser.SetOption(kPasswordOption, password);
      String composed;
      parser.Compose(composed);
      connect = FromStoredText(composed);
      return true;
    }
  }
  connect = FromStoredText(stored);
  return true;
}

KyrDocumentVersion WriteConnection(QwStream& stream, KyrDocumentVersion version,
                                   std::string_view key, const String& connect) {
  stream.Seek(0);
  stream.SetStreamSize(0);
  if (version == KyrDocumentVersion::ScrambledConnect) {
    stream << ScrambleString(ToStoredText(connect), key);
    return stream.Flush() ? version : KyrDocumentVersion::Unknown;
  }
  if (version == KyrDocumentVersion::Plain && !KeepsSecretReadable(version, connect)) {
    return WriteProtectedString(stream, connect, {}) ? version : KyrDocumentVersion::Unknown;
  }
  return WriteProtectedString(stream, connect, key) ? KyrDocumentVersion::Current
                                                    : KyrDocumentVersion::Unknown;
}

String MakeDocumentInfo(const String& title) {
  String line(kInfoPrefix);
  line += title;
  return line;
}

bool ReadDocumentTitle(const String& line, String& title) {
  const std::size_t separator = line.find(';');
  if (separator == String::npos) return false;
  title = line.substr(separator + 1);
  return true;
}

}  // namespace kyr

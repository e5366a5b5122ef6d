/*
 * Turns file URLs into paths and back. SetURL sorts a text by its scheme: a local file URL loses
 * its host part, is decoded and goes to SetPath, while other schemes are kept as given. SetPath
 * sets protocol, path and URL together, so the URL text is rebuilt from the cleaned path.
 * GetNewAbsURL ends in SetPath too, or in SetURL when the reference has a scheme.
 */
#include "kyr/platform/io/url_object.h"

#include <cctype>

#include "kyr/platform/io/dir_entry.h"

namespace kyr {
namespace {

constexpr std::string_view kFileScheme = "file";
constexpr std::string_view kLocalHost = "localhost";
// '%', '?' and '#' are left out, so Encoded escapes them and Decoded gives the same name back.
constexpr std::string_view kKeptInPaths = "-._~!$&'()*+,;=:@/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The length of the scheme that the text begins with, 0 when it has none.
std::size_t SchemeLength(std::string_view text) {
  // "file:/x" gives 4, but "a/b:c" gives 0, because the '/' ends the search before the colon.
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX; a '%' that begins no escape stands for itself.
String Decoded(std::string_view text) {
  String result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text. Decoding runs once: "%2541" becomes "%41", as the loop
    // goes on behind the escape.
    const int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      result += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

String Encoded(std::string_view path) {
  String result;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // isalnum() depends on the locale above 0x7F; the range test has such bytes escaped
    // regardless, 0xC3 as "%C3".
    if ((std::isalnum(byte) && byte < 0x80) || kKeptInPaths.find(c) != std::string_view::npos) {
      result += c;
    } else {
      result += '%';
      result += kHexDigits[byte >> 4];
      result += kHexDigits[byte & 0xF];
    }
  }
  return result;
}

}  // namespace

INetURLObject::INetURLObject(std::string_view text, INetProtocol smartProtocol) {
  SetURL(text, smartProtocol);
}

void INetURLObject::SetPath(std::string_view absolutePath) {
  protocol_ = INetProtocol::File;
  path_ = DirEntry(absolutePath).GetFull();
  url_ = String(kFileScheme) + "://" + Encoded(path_);
}

bool INetURLObject::SetURL(std::string_view text, INetProtocol smartProtocol) {
  // Reset first, so that a return of false below leaves NotValid and empty texts.
  protocol_ = INetProtocol::NotValid;
  url_.clear();
  path_.clear();
  const std::size_t scheme = SchemeLength(text);
  if (scheme == 0) {
    if (smartProtocol != INetProtocol::File || text.empty() ||
        DirEntry(text).GetFlag() == DirEntryFlag::Invalid)
      return false;
    SetPath(text);
    return true;
  }
  if (!EqualsIgnoringCase(text.substr(0, scheme), kFileScheme)) {
    protocol_ = INetProtocol::Other;
    url_ = text;
    return true;
  }
  std::string_view rest = text.substr(scheme + 1);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !EqualsIgnoringCase(host, kLocalHost)) {
      // A file on another host has no path here.
      protocol_ = INetProtocol::File;
      url_ = text;
      return true;
    }
    rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  const String path = Decoded(rest);
  if (path.empty() || DirEntry(path).GetFlag() == DirEntryFlag::Invalid) return false;
  SetPath(path);
  return true;
}

bool INetURLObject::GetNewAbsURL(std::string_view reference, INetURLObject& result) const {
  if (SchemeLength(reference) != 0) return result.SetURL(reference);
  result = INetURLObject();
  // A file URL of another host has an empty path and cannot serve as a base.
  if (protocol_ != INetProtocol::File || path_.empty() || reference.empty()) return false;
  // With the path /data/a.txt, the reference b.txt gives /data/b.txt. The reference is not
  // decoded, so a '%' in it belongs to the name.
  const DirEntry target = DirEntry(path_).GetPath() + DirEntry(reference);
  if (target.GetFlag() != DirEntryFlag::Normal) return false;
  result.SetPath(target.GetText());
  return true;
}

}  // namespace kyr

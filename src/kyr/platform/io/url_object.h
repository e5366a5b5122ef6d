#pragma once

#include <cstdint>
#include <string_view>

#include "kyr/platform/text/string.h"

namespace kyr {

/// The scheme of a URL, as far as callers tell schemes apart. The numbers are those that
/// callers test (the file protocol is 3).
enum class INetProtocol : std::uint8_t {
  NotValid = 0,
  Other = 1,  ///< any scheme but "file"
  File = 3,
};

/// A URL, understood in full for the file scheme: file URLs turn into paths and back, and paths
/// resolve against them. A file URL names a path on this host ("file:///data/x", also with the
/// host "localhost"); its path is decoded from %XX, made absolute and rid of "." and ".."; '?'
/// and '#' are part of the path, since file names may hold them.
class INetURLObject {
 public:
  INetURLObject() = default;
  /// As SetURL.
  explicit INetURLObject(std::string_view text,
                         INetProtocol smartProtocol = INetProtocol::NotValid);

  /// Takes `text` as a URL: a scheme, ':' and the rest. With `smartProtocol` File a text
  /// without a scheme is a path (relative ones against the current directory) and becomes a
  /// file URL. False, and NotValid, when the text is no URL.
  bool SetURL(std::string_view text, INetProtocol smartProtocol = INetProtocol::NotValid);
  INetProtocol GetProtocol() const { return protocol_; }
  /// The URL as text: a file URL in its standard form, "file://" and the absolute path with
  /// every byte but letters, digits and -._~!$&'()*+,;=:@/ written as %XX; other URLs as given.
  const String& GetMainURL() const { return url_; }
  /// The path of a file URL on this host; empty for any other URL.
  String PathToFileName() const { return path_; }
  /// Resolves `reference` against this file URL: a URL stands for itself, an absolute path for
  /// itself, a relative path is taken from the directory that holds this URL's path. False,
  /// and `result` NotValid, when neither gives a valid URL.
  bool GetNewAbsURL(std::string_view reference, INetURLObject& result) const;

 private:
  void SetPath(std::string_view absolutePath);

  INetProtocol protocol_ = INetProtocol::NotValid;
  String url_;
  String path_;
};

}  // namespace kyr

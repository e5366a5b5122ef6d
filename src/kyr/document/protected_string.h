#pragma once

#include <string_view>

#include "kyr/document/storage.h"
#include "kyr/platform/io/stream.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// The key with which documents scramble their connect strings unless the environment is given
/// another (KyrEnvironment::documentScramblingKey). Scrambling keeps a password from a casual
/// look at the file; it is no encryption, and anyone with this key, or the library, reads the
/// text back.
inline constexpr std::string_view kDefaultScramblingKey = "Kyr.Documents";

/// The bytes of `text` written as a String through a stream scrambled with `key`.
String ScrambleString(const String& text, std::string_view key);
/// Reads back what ScrambleString made; false when the bytes hold no whole String.
bool UnscrambleString(std::string_view bytes, std::string_view key, String& text);

/// Writes a text of the document as it is stored (see ToStoredText): scrambled behind its byte
/// count when `key` is not empty, else as a String. False when the stream failed or the
/// scrambled text exceeds the 16-bit byte count; nothing is written then.
bool WriteProtectedString(QwStream& stream, const String& text, std::string_view key);
/// Reads what WriteProtectedString wrote; false on a stream error or a damaged text.
bool ReadProtectedString(QwStream& stream, String& text, std::string_view key);

/// Whether the form of `version` would keep a secret of the connect string readable: a password
/// or another secret that a driver reads, that is an option whose name holds "PWD", "PASSWD" or
/// "PASSWORD" in any case (PWD, CTRLPWD, an ODBC driver's Password), or one whose value carries
/// such an assignment (a JDBC URL, a nested connect string). Version 1 keeps every option
/// readable, version 2 all but PWD; the other versions scramble the whole text.
bool KeepsSecretReadable(KyrDocumentVersion version, const String& connect);

/// Reads the connect string of the stream "Connection" in the form of the file's version:
/// after the call it holds the password and the whole text in the clear.
bool ReadConnection(QwStream& stream, KyrDocumentVersion version, std::string_view key,
                    String& connect);
/// Writes the connect string in the form of `version`, or of the current version when the
/// form of `version` would keep a secret readable (KeepsSecretReadable) or cannot be written;
/// answers the version written (the file must then carry it), or Unknown when the write failed.
KyrDocumentVersion WriteConnection(QwStream& stream, KyrDocumentVersion version,
                                   std::string_view key, const String& connect);

/// The line of the stream "TessarelDocument" for a title.
String MakeDocumentInfo(const String& title);
/// The title in a line of the stream "TessarelDocument": all after the first ';'. False when the
/// line holds no ';'.
bool ReadDocumentTitle(const String& line, String& title);

}  // namespace kyr

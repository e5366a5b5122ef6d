#pragma once

#include <cstdint>
#include <string_view>

#include "kyr/platform/storage/global_name.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// The container keeps a storage's class id in its directory entry but has no field for its
/// user type name (the display name of its kind of content). That name lives in a reserved
/// stream of the storage, laid out as the published "\1CompObj" stream: a 28-byte header with
/// the class id, the name in Windows-1252 and its clipboard format, then a marker and the name
/// and format again in UTF-16. Storages hide the stream from their callers.
namespace user_type_stream {

/// The reserved stream's name: the character 1 and "CompObj".
inline constexpr std::u16string_view kName = u"\u0001CompObj";

/// The stream's bytes for a storage of the class `classId` whose user type name is `name`;
/// `format` is a clipboard format number, 0 for none.
String Encode(const QwGlobalName& classId, std::uint32_t format, std::string_view name);

/// The user type name (UTF-8) that the stream holds: the UTF-16 one where it is present, else
/// the Windows-1252 one; empty for bytes that hold none, damaged ones included.
String Decode(std::string_view bytes);

}  // namespace user_type_stream
}  // namespace kyr

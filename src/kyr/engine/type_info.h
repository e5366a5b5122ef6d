#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/engine/database_type.h"
#include "kyr/platform/base/flags.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// What a data type of a data source is.
enum class TypeInfoFlag : std::uint8_t {
  Unsigned = 0x04,
  RowVersion = 0x08,  ///< stamps row versions: fits only hidden columns, and they only it
  CaseSensitive = 0x10,
  Nullable = 0x20,
  AutoIncrement = 0x40,
  Currency = 0x80,
};
using TypeInfoFlags = Flags<TypeInfoFlag>;

/// How a data type can be searched: the values of `KyrTypeInfo::searchability`, as catalogs
/// give them.
enum TypeSearchability : std::int32_t {
  kSearchNone = 0,
  kSearchLikeOnly = 1,
  kSearchExceptLike = 2,
  kSearchAll = 3,
};

/// One data type that a data source offers, as its driver lists it.
struct KyrTypeInfo {
  TypeInfoFlags flags{TypeInfoFlag::Nullable};
  std::uint8_t maximumScale = 0;  ///< 0: not limited
  std::uint8_t minimumScale = 0;
  std::uint32_t precision = 0;  ///< greatest length or precision; 0: not limited
  KyrDatabaseType type = KyrDatabaseType::Other;
  std::int32_t searchability = kSearchAll;
  String typeName;  ///< the source's name, used in CREATE and ALTER statements
  String literalPrefix;
  String literalSuffix;
  String createParameters;
  String localTypeName;
};

/// The data types of a connection, in the order the driver added them.
using KyrTypeInfoList = std::vector<std::unique_ptr<KyrTypeInfo>>;

}  // namespace kyr

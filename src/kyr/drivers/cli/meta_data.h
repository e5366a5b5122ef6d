#pragma once

#include <cstdint>

#include "kyr/drivers/cli/types.h"
#include "kyr/engine/meta_data.h"

namespace kyr {

/// The descriptor of a call-level-interface data source: every answer of the engine's metadata
/// comes from the client's information calls, translated into the engine's codes. The driver
/// supplies the calls; a failed call answers 0, false or an empty text.
class KyrCliMetaData : public KyrMetaData {
 public:
  using KyrMetaData::KyrMetaData;

 protected:
  // The driver's part: the client's SQLGetInfo in its three forms and SQLGetFunctions.

  virtual bool InfoText(cli::Info info, String& value) const = 0;
  virtual bool InfoShort(cli::Info info, std::uint16_t& value) const = 0;
  virtual bool InfoLong(cli::Info info, std::uint32_t& value) const = 0;
  virtual bool FunctionAvailable(cli::Function function) const = 0;
  /// The schema and catalog usage words as the connection settled them when it opened.
  virtual std::uint32_t SchemaUsage() const = 0;
  virtual std::uint32_t CatalogUsage() const = 0;
  /// The outer-join support (`MetaInfo::OuterJoins`), which the call-set versions ask
  /// differently.
  virtual std::int16_t OuterJoins() const = 0;

  bool isCapableImpl(std::int16_t capability) const override;
  XaqAny getInfoImpl(std::int16_t information) const override;
  std::int32_t getLimitImpl(std::int16_t limit) const override;
  bool canConvertImpl(std::int16_t from, std::int16_t to) const override;

  /// The text answer, empty when the call failed.
  String Text(cli::Info info) const;
  std::uint16_t Short(cli::Info info) const;
  std::uint32_t Long(cli::Info info) const;
  /// Whether the text answer begins with `c`.
  bool StartsWith(cli::Info info, char c) const;
};

}  // namespace kyr

#pragma once

#include <cstdint>

#include "kyr/engine/meta_data.h"

namespace kyr {

class KyrFILEConnection;

/// What a local file database can do: one table per statement, at most ten ORDER BY keys, no
/// GROUP BY, UNION, transactions or relations, read-only as a data source, NULLs sorted first.
/// The location is the file URL of the database directory; table names are limited to eight
/// characters unless the connection has `NOFILENAMELIMIT`.
class KyrFILEMetaData : public KyrMetaData {
 public:
  explicit KyrFILEMetaData(KyrFILEConnection* connection);

 protected:
  bool isCapableImpl(std::int16_t capability) const override;
  XaqAny getInfoImpl(std::int16_t information) const override;
  std::int32_t getLimitImpl(std::int16_t limit) const override;
  /// No conversions.
  bool canConvertImpl(std::int16_t from, std::int16_t to) const override;
  /// The driver's name; "TXT" here.
  virtual const char* DriverName() const { return "TXT"; }
};

}  // namespace kyr

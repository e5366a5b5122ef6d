#pragma once

#include <jni.h>

#include "kyr/engine/meta_data.h"

namespace kyr {

class KyrJDBCConnection;

/// The descriptor of a JDBC connection's database: every answer comes from its
/// java.sql.DatabaseMetaData. A Java failure makes a capability or conversion false; facts and
/// limits answer what the calls gave. Texts are converted from UTF-16 as a whole.
class KyrJDBCMetaData final : public KyrMetaData {
 public:
  explicit KyrJDBCMetaData(KyrJDBCConnection* connection);

 protected:
  bool isCapableImpl(std::int16_t capability) const override;
  XaqAny getInfoImpl(std::int16_t information) const override;
  std::int32_t getLimitImpl(std::int16_t limit) const override;
  bool canConvertImpl(std::int16_t from, std::int16_t to) const override;

 private:
  ~KyrJDBCMetaData() override = default;
  KyrJDBCConnection* Jdbc() const;
};

/// The java.sql.Types code with which conversions of an engine type are asked: the currency is
/// a numeric, every other type its own number.
jint convert2Java(std::int16_t type);

}  // namespace kyr

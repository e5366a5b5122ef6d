#pragma once

#include "kyr/drivers/cli/meta_data.h"

namespace kyr {

class KyrODBCConnection;

/// The descriptor of an ODBC data source, answered from the driver's SQLGetInfo. The two call
/// sets differ only in how outer joins are asked.
class KyrODBCMetaData : public KyrCliMetaData {
 public:
  explicit KyrODBCMetaData(KyrODBCConnection* connection);

 protected:
  bool InfoText(cli::Info info, String& value) const override;
  bool InfoShort(cli::Info info, std::uint16_t& value) const override;
  bool InfoLong(cli::Info info, std::uint32_t& value) const override;
  bool FunctionAvailable(cli::Function function) const override;
  std::uint32_t SchemaUsage() const override;
  std::uint32_t CatalogUsage() const override;
  std::int16_t OuterJoins() const override;

 private:
  const KyrODBCConnection* Odbc() const;
};

}  // namespace kyr

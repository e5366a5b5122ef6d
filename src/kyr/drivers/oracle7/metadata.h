#pragma once

#include "kyr/engine/meta_data.h"

namespace kyr {

class KyrORCL7Connection;

/// The descriptor of an Oracle 7 connection: fixed answers, never asked of the server. Names
/// are qualified by owner ("OWNER"), with no catalogs; columns can be added, not dropped;
/// outer joins are answered as full support, since the driver rewrites them.
class KyrORCL7MetaData final : public KyrMetaData {
 public:
  explicit KyrORCL7MetaData(KyrORCL7Connection* connection);

 protected:
  bool isCapableImpl(std::int16_t capability) const override;
  XaqAny getInfoImpl(std::int16_t information) const override;
  std::int32_t getLimitImpl(std::int16_t limit) const override;
  bool canConvertImpl(std::int16_t from, std::int16_t to) const override;

 private:
  ~KyrORCL7MetaData() override = default;
};

}  // namespace kyr

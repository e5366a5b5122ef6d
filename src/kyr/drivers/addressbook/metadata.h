#pragma once

#include <cstdint>

#include "kyr/engine/meta_data.h"

namespace kyr {

class KyrADDRConnection;

/// What an address-book connection answers about itself: column aliases and correlation names,
/// schemas (the sources) in statements, case-sensitive names quoted in '"', no catalogs and no
/// limits or conversions.
class KyrADDRMetaData : public KyrMetaData {
 public:
  explicit KyrADDRMetaData(KyrADDRConnection* connection);

 protected:
  bool isCapableImpl(std::int16_t capability) const override;
  XaqAny getInfoImpl(std::int16_t information) const override;
  std::int32_t getLimitImpl(std::int16_t) const override { return 0; }
  bool canConvertImpl(std::int16_t, std::int16_t) const override { return false; }
};

}  // namespace kyr

#pragma once

#include "kyr/file/file_meta_data.h"

namespace kyr {

class KyrDBFConnection;

/// What a dBase database can do beyond the file metadata: alter tables and keep indexes while
/// its directory is writable; names of at most 10 characters for columns, 128 columns, one
/// column a key of at most 118 bytes (and no column refuses NULL).
class KyrDBFMetaData : public KyrFILEMetaData {
 public:
  explicit KyrDBFMetaData(KyrDBFConnection* connection);

 protected:
  bool isCapableImpl(std::int16_t capability) const override;
  XaqAny getInfoImpl(std::int16_t information) const override;
  std::int32_t getLimitImpl(std::int16_t limit) const override;
  const char* DriverName() const override { return "DBF"; }

 private:
  bool IsWritable() const;
  String directory_;
};

}  // namespace kyr

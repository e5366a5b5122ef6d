#pragma once

#include "kyr/file/file_connection.h"

namespace kyr {

/// The connection of the dBase driver (`TYP` "DBF"): every file with the table extension,
/// "dbf" unless `EXT` says otherwise, is a dBase table. Texts and names are in the connection's
/// character set, IBM code page 437 unless `CHARSET` names another. With `COMPRESS` every table
/// is packed when the connection opens.
class KyrDBFConnection : public KyrFILEConnection {
 public:
  /// The command that packs every table of the database.
  static constexpr std::uint16_t kCompressCommand = 15;

  KyrDBFConnection(KyrEnvironment* environment, const String& connect);

  /// Packs every table: each loses its rows marked deleted (see `KyrDBFTable::Compress`). The
  /// tables that could not be packed are named in a warning (11, "01000"); each keeps its
  /// status.
  void Compress();

 protected:
  bool OpenImpl() override;
  /// A new, unopened `KyrDBFTable`.
  KyrTable* CreateTableImpl() override;
  /// CHAR, VARCHAR (254), LONGVARCHAR, BOOL, DATE, DECIMAL and NUMERIC (20 digits).
  void FillTypeList(KyrTypeInfoList& types) override;
  bool IsCapableImpl(KyrCapability capability) const override;
  XDatabaseDescriptor* GetMetaDataImpl() override;
  /// `kCompressCommand` runs `Compress`: true unless it left an error. Other commands: false,
  /// status untouched.
  bool DoCmdImpl(std::uint16_t command, const String& argument) override;
};

}  // namespace kyr

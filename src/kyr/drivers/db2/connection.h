#pragma once

#include <cstdint>

#include "kyr/drivers/cli/connection.h"

namespace kyr {

/// The connection of `TYP=DB2`: one connection handle of the DB2 call level interface
/// ("libdb2.so"), connected with SQLDriverConnect. The client speaks the ODBC 2 call set with
/// 32-bit lengths, indicators and row counts; the connection is the ODBC 2 connection over a
/// table of the client's calls that widens and narrows those at each call, so that the ODBC 2
/// connection, cursor, table and index logic serve DB2 as they are. What DB2 does differently is
/// here and in `KyrDB2Cursor`, `KyrDB2Table` and `KyrDB2MetaData`:
///
/// - the connect string carries the options as given (no ";PWD=" is added), whole;
/// - SQL type -98 (a BLOB) is a long binary type;
/// - a value sent at execution is announced with its length in bytes;
/// - all relations are read from the catalog view SYSCAT.REFERENCES in one statement, each
///   rule from its one-letter code (A or R restrict, C cascade, N set null);
/// - without the client, connecting and listing give "01000" with message 10060 naming the
///   file.
///
/// The client library is loaded with local symbols: it exports the same names as the ODBC
/// driver manager, and both work in one process.
class KyrDB2Connection : public KyrODBC2Connection {
  KYR_DECLARE_TYPE(KyrODBC2Connection)

 public:
  KyrDB2Connection(KyrEnvironment* environment, const String& connect);
  ~KyrDB2Connection() override;

  /// The data sources that the client knows, separated by character 11.
  static String ServerNames(KyrStatus& status, KyrEnvironment* environment);
  /// The environment's DB2 environment handle, made on first use; null when the client cannot
  /// be loaded (`libraryName` then names its file).
  static SQLHENV EnvironmentHandle(KyrEnvironment* environment, String& libraryName);
  /// Frees the environment's DB2 environment handle.
  static void FreeEnv(KyrEnvironment* environment);

  /// The options without the engine's reserved ones, no ';' at either end; a password goes
  /// only when given.
  String ConnectStr() const override;
  KyrDatabaseType MapType(SQLSMALLINT sqlType) override;
  /// Fixed answers for what every DB2 server offers (altering tables, index statistics, primary
  /// and foreign keys among them); the isolation levels from the client's information 72, and
  /// the engine's defaults for the rest. The client's function list is not asked.
  CapabilityRules Capabilities() const override { return CapabilityRules::Db2; }
  /// The client is told the length in bytes of every value sent at execution.
  bool NeedsLongDataLength() const override { return true; }

 protected:
  KyrODBCCursor* MakeCursor(KyrCursorType type, std::uint16_t options) override;
  XDatabaseDescriptor* GetMetaDataImpl() override;
  KyrTable* CreateTableImpl() override;
  void FillAllRelations(KyrRelationList& relations) override;
};

}  // namespace kyr

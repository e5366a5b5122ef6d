#pragma once

#include "kyr/drivers/cli/cursor.h"

namespace kyr {

class KyrAdaConnection;

/// A statement of an Adabas D connection: the ODBC cursor over the Adabas D call set. A cancel
/// from another thread waits until the running call (preparation or execution) has returned.
/// Dates and times are read as stamps, the form in which the client gives them. It answers
/// every kind of move as possible but serves only NEXT; the engine's key sets scroll over it.
///
/// A binary parameter whose value is no byte sequence sends the bytes of its conversion
/// (`toBytes`): a number's bytes in the machine's order, a text's UTF-16 code units.
///
/// A result column is writable, currency, auto-increment and searchable as the client says,
/// and nullable unless the client says it is not, or the statement reads one table that keeps
/// the column free of NULLs. A binary result column of the statement's one table whose default
/// there is DEFAULT STAMP (a key that the server stamps on every new row) is described as an
/// auto-increment CHAR column with that default.
class KyrAdaCursor : public KyrODBCCursor {
 public:
  KyrAdaCursor(KyrAdaConnection* connection, KyrCursorType type, std::uint16_t options);

  bool IsCapable(KyrCursorCapability capability) const override;
  void DescribeResult() override;

  /// The size of the database and its unused pages, from the user's statistics: one row of
  /// two columns. Refused on an open or prepared cursor.
  bool OpenDatabaseSize(const String& owner);
  /// The names of the database's data devspaces, one a row.
  bool OpenDatabaseDevPaths(const String& owner);

  /// Whether the column of the table (of any owner or table when those are empty) has the
  /// default DEFAULT STAMP.
  bool IsAutoIncrement(const String& owner, const String& table, const String& column) const;

 protected:
  bool CancelWaitsForCall() const override { return true; }
  bool ReadsCalendarAsStamps() const override { return true; }
  bool ConvertsParametersToBytes() const override { return true; }
  // The client has every catalog call that the cursor makes; it is not asked first.
  bool AsksForCatalogFunctions() const override { return false; }
  bool ReportsUntouchedRows() const override { return true; }
  /// A limit beyond the server's is lowered by the client ("01S02"): the cursor then wants the
  /// value in force. A limit that the client refuses is dropped.
  void ApplyLimits() override;

 private:
  bool OpenStatistics(const String& query);
  /// A number that the client answers for a result column's field; 0 when it answers none.
  std::int64_t NumericAttribute(std::uint16_t position, std::uint16_t field) const;
  /// The table of a result column as the client names it, else as the statement does.
  String BaseTable(std::uint16_t position, const KyrColumn* own) const;
  /// Writable, currency, auto-increment and searchable, as the client says.
  void DescribeAttributes(std::uint16_t position, KyrColumn& column) const;
  /// The owner as a delimited name: the upper-case user name, quoted as the connection quotes.
  String OwnerName(const String& owner) const;
};

}  // namespace kyr

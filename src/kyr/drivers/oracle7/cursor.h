#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/drivers/oracle7/call_layer.h"

namespace kyr {

class KyrORCL7Connection;

/// The cursor of an Oracle 7 connection: one statement on a client cursor of its own over the
/// connection's logon, parsed on first use, its parameters bound by the names ":a1", ":a2", ...
/// that the rewriting gives them, its result read forwards one row per move. The engine's key
/// set makes it movable and editable.
///
/// Values travel whole or not at all: numbers are fetched as text and delivered with their
/// fraction and their full width (an integer column holding 40000 in a 5-digit type gives
/// 40000), text goes in the connection's character set with its real length, bytes as RAW or
/// LONG RAW. A value longer than its column is refused by the server, never cut. A LONG or
/// LONG RAW value over 10000 bytes fails its fetch with the server's truncation code.
///
/// `Cancel`, from any thread, breaks whatever call of the connection runs at that moment; the
/// call then ends with status 15. It waits for nothing.
///
/// The catalog opens read the data dictionary and stand on the first row, read-only and
/// forward-only; names are pasted as quoted literals.
class KyrORCL7Cursor : public KyrCursor {
  KYR_DECLARE_TYPE(KyrCursor)

 public:
  KyrORCL7Cursor(KyrORCL7Connection* connection, KyrCursorType type, std::uint16_t options);
  ~KyrORCL7Cursor() override;

  void DescribeResult() override;
  bool IsCapable(KyrCursorCapability capability) const override;
  void Cancel() override;

  // Catalog results (each opens the cursor on its statement; false with the status on failure).

  bool OpenTableNames();
  bool OpenViewNames();
  bool OpenSystemPrivileges(const String& user);
  /// OWNER, VIEW_NAME of one view.
  bool OpenViews(const String& owner, const String& view);
  /// PRIVILEGE of the grants to a user on a table.
  bool OpenTablePrivileges(const String& grantee, const String& owner, const String& table);
  /// OWNER, TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE,
  /// NULLABLE, COLUMN_ID, DATA_DEFAULT of one table, in column order.
  bool OpenColumns(const String& owner, const String& table);
  /// CONSTRAINT_NAME, CONSTRAINT_TYPE, COLUMN_NAME of the primary and unique keys of a table,
  /// in key order.
  bool OpenKeyColumns(const String& owner, const String& table);
  /// OWNER, INDEX_NAME, UNIQUENESS of a table's indexes, without its primary key's.
  bool OpenIndices(const String& owner, const String& table);
  /// UNIQUENESS, COLUMN_NAME of an index, in key order.
  bool OpenIndexColumns(const String& owner, const String& index);
  /// OWNER, NAME of the tables and views whose owner and name equal those given without regard
  /// to case.
  bool OpenObjectsIgnoringCase(const String& owner, const String& name);
  /// COLUMN_NAME, COMMENTS of a table's columns.
  bool OpenColumnComments(const String& owner, const String& table);
  /// CONSTRAINT_NAME, CONSTRAINT_TYPE, OWNER, TABLE_NAME, DELETE_RULE, R_CONSTRAINT_NAME,
  /// R_OWNER of the constraints of a type ('R' foreign keys, 'P' primary keys, ...; 0 all).
  /// An empty owner stands for every owner but the system's, an empty table or constraint
  /// for any.
  bool OpenConstraints(char type, const String& owner, const String& table,
                       const String& constraint);
  /// POSITION, TABLE_NAME, COLUMN_NAME of a constraint, in key order.
  bool OpenConstraintColumns(const String& owner, const String& constraint);

  /// A text as a quoted literal of the server, quotes inside doubled.
  static String Literal(const String& text);

 protected:
  void RemovingFromParent() override;
  bool PrepareImpl() override;
  bool OpenImpl(KyrCursorType type, std::uint16_t options) override;
  bool CloseImpl() override;
  bool InsertImpl() override { return false; }
  bool UpdateImpl() override { return false; }
  bool DeleteImpl() override { return false; }
  bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) override;
  bool OnOpen() override;
  void DriverTranslate() override;

 private:
  /// A buffer that the client reads or writes; it stays where it is while the client holds
  /// its address.
  struct Slot {
    std::vector<unsigned char> data;
    std::int16_t indicator = 0;
    std::uint16_t length = 0;
    std::uint16_t code = 0;
    oci::Extype external = oci::Extype::VarChar2;
    KyrDatabaseType type = KyrDatabaseType::VarChar;
    int bound = 0;  ///< the size last given to the client
  };

  KyrORCL7Connection* Connection() const;
  /// Opens the client cursor and hands it the statement; the server parses it later.
  bool Parse();
  /// Closes the client cursor when it is open.
  void CloseClientCursor();
  void SetNativeError();
  bool OpenCatalog(const String& statement);

  // Values (cursor_values.cpp).
  void FixResultRow();
  /// Binds every parameter with its value; false, with the status, when one cannot go.
  bool BindParameters();
  bool FillSlot(Slot& slot, const KyrColumn& parameter, const class ODbVariant& value);
  /// The statement's text in the connection's character set.
  std::string Encoded(const String& text) const;
  String Decoded(const char* text, std::size_t length) const;

  oci::CursorHandle handle_;
  bool opened_ = false;  ///< the client cursor is open
  bool parsed_ = false;  ///< and holds the statement
  std::vector<std::unique_ptr<Slot>> results_;
  std::vector<std::unique_ptr<Slot>> parameters_;
};

}  // namespace kyr

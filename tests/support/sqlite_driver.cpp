#include "support/sqlite_driver.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "kyr/cursor/cursor.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/index.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/table.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {
namespace {

// Shared by all connections of the process and changed by tests through TheSqliteSource.
SqliteSource theSource;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

/// Whether a failure was asked for a statement (or "FETCH"); counts it down.
bool Faulted(const std::string& statement) {
  for (auto& [prefix, times] : theSource.failures) {
    // Matching is by prefix, and an entry whose count is used up is passed over, so a later entry
    // can still match. With the prefix "SELECT" and a count of 2, the first two statements that
    // begin with SELECT fail and the third runs.
    if (times <= 0 || statement.rfind(prefix, 0) != 0) continue;
    --times;
    return true;
  }
  return false;
}

// SQLite keeps only the error of the latest call on a handle, so this must run before another call
// on `db` replaces it.
void SetError(KyrStatus& status, sqlite3* db) {
  status.Set(KyrStatusCode::Error, "HY000", String("[sqlite] ") + sqlite3_errmsg(db),
             sqlite3_extended_errcode(db), {});
}

void SetFault(KyrStatus& status) {
  status.Set(KyrStatusCode::Error, "08S01", "[sqlite] failure on request", 0, {});
}

KyrDatabaseType TypeOf(const std::string& declared) {
  const std::string type = Upper(declared);
  // The order of the tests matters: "BIGINT" also contains "INT" and would become Integer if that
  // were tested first. Matching ignores case and accepts parts of a name, so "double precision"
  // gives Double, while "varchar(20)" and an empty type fall through to VarChar.
  if (type.find("STAMP") != std::string::npos) return KyrDatabaseType::VarChar;
  if (type.find("BIGINT") != std::string::npos) return KyrDatabaseType::BigInt;
  if (type.find("INT") != std::string::npos) return KyrDatabaseType::Integer;
  if (type.find("REAL") != std::string::npos || type.find("DOUB") != std::string::npos ||
      type.find("FLOA") != std::string::npos)
    return KyrDatabaseType::Double;
  return KyrDatabaseType::VarChar;
}

bool IsStamp(const std::string& declared) {
  return Upper(declared).find("STAMP") != std::string::npos;
}

/// Runs a query on a handle and hands each row's texts to `row`.
template <class RowHandler>
bool Query(sqlite3* db, const std::string& sql, RowHandler row) {
  sqlite3_stmt* statement = nullptr;
  // False means that the statement did not compile, in which case `row` is never called.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> values;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      // NULL reaches the handler as an empty string, so handlers cannot tell the two apart.
      values.push_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    row(values);
  }
  sqlite3_finalize(statement);
  return true;
}

std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  // A quote inside the name is doubled, as SQL requires: a"b becomes "a""b".
  for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

class SqliteConnection;
// Declared ahead because the cursor, index and table classes use it before SqliteConnection is
// complete.
sqlite3* HandleOf(KyrConnection* connection);

class SqliteMetaData final : public KyrMetaData {
 public:
  using KyrMetaData::KyrMetaData;

 protected:
  bool isCapableImpl(std::int16_t capability) const override {
    return capability == static_cast<std::int16_t>(MetaCapability::Transactions);
  }
  XaqAny getInfoImpl(std::int16_t information) const override {
    XaqAny answer;
    if (information == static_cast<std::int16_t>(MetaInfo::IdentifierQuote))
      answer.setString(StringToOUString("\"", TextEncoding::System));
    return answer;
  }
  std::int32_t getLimitImpl(std::int16_t) const override { return 0; }
  bool canConvertImpl(std::int16_t, std::int16_t) const override { return false; }
};

// Owns one compiled statement and a buffered copy of its result. PrepareImpl or OpenImpl compiles,
// OpenImpl runs the statement to its end, MoveImpl then reads only from the buffer, and CloseImpl
// or the destructor releases the statement.
class SqliteCursor final : public KyrCursor {
 public:
  using KyrCursor::KyrCursor;
  ~SqliteCursor() override { Finalize(); }

  void DescribeResult() override {
    KyrConnection* connection = GetConnection();
    KyrColumns* columns = GetResultColumns();
    // Both Compile and OpenImpl call this, and the test on the count keeps the second call from
    // appending the columns again. Slot 0 of the list is taken, so a count of 1 means that no
    // column is described yet and the first one gets position 1.
    if (!statement_ || !connection || !columns || columns->Count() > 1) return;
    for (int i = 0; i < sqlite3_column_count(statement_); ++i) {
      const char* declared = sqlite3_column_decltype(statement_, i);
      const std::string type = declared ? declared : "";
      ColumnFlags flags{ColumnFlag::Nullable, ColumnFlag::Searchable, ColumnFlag::LikeSearchable};
      // SQLite names a table only for a result column that comes straight from one; an expression
      // such as a + 1 has none and stays read-only.
      if (sqlite3_column_table_name(statement_, i)) flags.Set(ColumnFlag::Writable);
      if (IsStamp(type)) flags.Set(ColumnFlag::AutoIncrement);
      ODbRef<KyrColumn> column =
          connection->CreateColumn(sqlite3_column_name(statement_, i), TypeOf(type), 255, 0, flags);
      // A stamp carries a default; a column that SQLite fills itself carries none.
      if (IsStamp(type)) column->defaultValue = "STAMP";
      column->position = columns->Count();
      columns->Append(column);
    }
  }
  bool IsCapable(KyrCursorCapability capability) const override {
    return capability == KyrCursorCapability::Always || capability == KyrCursorCapability::MoveNext;
  }

 protected:
  bool PrepareImpl() override { return Compile(); }
  bool OpenImpl(KyrCursorType, std::uint16_t) override {
    if (!IsPrepared() || !statement_) {
      if (!Compile()) return false;
    } else {
      // A statement compiled earlier is reused. Values can be bound only after a reset, and
      // clearing sets each parameter back to NULL, so nothing carries over from the previous run.
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
    // Recorded before the fault test, so a statement that is made to fail still appears in the
    // list.
    theSource.executed.push_back(GetStatement());
    if (Faulted(GetStatement())) {
      SetFault(Status());
      return false;
    }
    if (!Bind()) return false;
    // The whole result is read at once, as client libraries that buffer their results do, so
    // that no statement holds the database while the cursor stands still.
    sqlite3* db = HandleOf(GetConnection());
    rows_.clear();
    next_ = 0;
    int rc;
    while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) rows_.push_back(Read());
    // A step can fail after some rows have arrived; SQLITE_DONE alone marks a complete result, and
    // with anything else the whole open fails.
    const bool failed = rc != SQLITE_DONE;
    if (failed) SetError(Status(), db);
    // The reset ends the statement's hold on the database but keeps its compiled form, which is
    // still needed for the column count below and for the next open.
    sqlite3_reset(statement_);
    if (failed) return false;
    // A statement without result columns returns no rows, so the number of changed rows is
    // reported instead.
    if (sqlite3_column_count(statement_) > 0) {
      DescribeResult();
    } else {
      SetRowCount(static_cast<std::uint32_t>(sqlite3_changes(db)));
    }
    return true;
  }
  bool CloseImpl() override {
    Finalize();
    return true;
  }
  bool InsertImpl() override { return Refuse(); }
  bool UpdateImpl() override { return Refuse(); }
  bool DeleteImpl() override { return Refuse(); }
  bool MoveImpl(KyrCursorPosition position, std::int32_t, KyrCursorMode& mode) override {
    // The mode stays NoRow on each path that returns false. Running out of rows sets no error
    // here, unlike a requested fault or a move other than Next.
    mode = NoRow;
    if (position != KyrCursorPosition::Next) return Refuse();
    if (Faulted("FETCH")) {
      SetFault(Status());
      return false;
    }
    if (next_ >= rows_.size()) return false;
    Fill(rows_[next_++]);
    mode = OnRow;
    return true;
  }

 private:
  bool Compile() {
    // Translation reports through the status, so that is tested before the old statement is
    // released; a failed translation leaves the previous compiled statement in place.
    Translate(!theSource.resolvesJoins);
    if (!Status().IsSuccess()) return false;
    // The old statement must go first, because sqlite3_prepare_v2 overwrites the pointer and the
    // statement would leak.
    Finalize();
    sqlite3* db = HandleOf(GetConnection());
    const String& text = GetStatement();
    // The added word lets a test fail the compile step alone: "PREPARE SELECT" matches here, but
    // not in OpenImpl, where the bare statement is compared.
    if (Faulted("PREPARE " + text)) {
      SetFault(Status());
      return false;
    }
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
      SetError(Status(), db);
      Finalize();
      return false;
    }
    KyrColumns* parameters = GetParameterColumns();
    // Parameters are described only while the list holds nothing beyond slot 0, so compiling again
    // does not duplicate them. Without a parse tree or parameter nodes their types are unknown,
    // and each becomes a VarChar: two question marks give p1 and p2 at positions 1 and 2.
    if (parameters && parameters->Count() <= 1) {
      if (GetParseTree() && !GetParameterNodes().empty()) {
        DescribeParameter();
      } else {
        for (int i = 1; i <= sqlite3_bind_parameter_count(statement_); ++i) {
          ODbRef<KyrColumn> column =
              GetConnection()->CreateColumn("p" + std::to_string(i), KyrDatabaseType::VarChar, 255,
                                            0, ColumnFlag::InputParameter);
          column->position = parameters->Count();
          parameters->Append(column);
        }
      }
    }
    if (sqlite3_column_count(statement_) > 0) DescribeResult();
    return true;
  }
  bool Bind() {
    const ODbRow* row = GetParameterRow();
    const int count = sqlite3_bind_parameter_count(statement_);
    for (int i = 1; i <= count; ++i) {
      // SQLite numbers parameters from 1, which matches the row's slots. A missing row or one that
      // is too short binds NULL: with three parameters and a row of size 3, slots 1 and 2 are used
      // and the third parameter is NULL.
      const XaqAny value =
          row && static_cast<std::size_t>(i) < row->size() ? row->getValue(i) : XaqAny();
      int rc;
      switch (value.getTypeClass()) {
        case TypeClass::Void:
          rc = sqlite3_bind_null(statement_, i);
          break;
        case TypeClass::Boolean:
          rc = sqlite3_bind_int(statement_, i, value.getBOOL());
          break;
        case TypeClass::Byte:
        case TypeClass::Int16:
        case TypeClass::Int32:
          rc = sqlite3_bind_int64(statement_, i, ODbVariant(value).toINT64());
          break;
        case TypeClass::Int64:
          rc = sqlite3_bind_int64(statement_, i, value.getINT64());
          break;
        case TypeClass::Float:
        case TypeClass::Double:
          rc = sqlite3_bind_double(statement_, i, ODbVariant(value).toDouble());
          break;
        default: {
          const std::string text =
              OUStringToString(ODbVariant(value).toString(), TextEncoding::System);
          // SQLITE_TRANSIENT makes SQLite take its own copy, which is necessary because `text` is
          // destroyed at the end of this block, before the statement runs.
          rc = sqlite3_bind_text(statement_, i, text.c_str(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT);
          break;
        }
      }
      if (rc != SQLITE_OK) {
        SetError(Status(), HandleOf(GetConnection()));
        return false;
      }
    }
    return true;
  }
  /// One value as SQLite holds it.
  struct Value {
    // Tells which of the members below is filled. For SQLITE_NULL none is; text and blobs share
    // `text`.
    int kind = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string text;
  };

  std::vector<Value> Read() const {
    std::vector<Value> row;
    for (int i = 0; i < sqlite3_column_count(statement_); ++i) {
      Value value;
      // The kind belongs to the single value, not to the column, since SQLite may store different
      // kinds in one column. It is read before sqlite3_column_text, which may convert the value
      // and leave its type undefined.
      value.kind = sqlite3_column_type(statement_, i);
      if (value.kind == SQLITE_INTEGER) value.integer = sqlite3_column_int64(statement_, i);
      if (value.kind == SQLITE_FLOAT) value.real = sqlite3_column_double(statement_, i);
      if (value.kind == SQLITE_TEXT || value.kind == SQLITE_BLOB) {
        const unsigned char* text = sqlite3_column_text(statement_, i);
        value.text = text ? reinterpret_cast<const char*>(text) : "";
      }
      row.push_back(std::move(value));
    }
    return row;
  }

  /// Writes a row into the value objects the fetch row holds.
  void Fill(const std::vector<Value>& values) {
    ODbRow& row = *GetFetchRow();
    const KyrColumns& columns = *GetResultColumns();
    // Slot 0 is no result column, so slot i takes values[i - 1]. Empty slots are skipped, and a
    // slot beyond the values read is assigned a void value, just like NULL.
    for (std::size_t i = 1; i < row.size(); ++i) {
      if (!row[i]) continue;
      XaqAny value;
      if (i <= values.size()) {
        const Value& source = values[i - 1];
        const KyrDatabaseType type = columns.at(static_cast<std::uint16_t>(i))->type;
        switch (source.kind) {
          case SQLITE_NULL:
            break;
          case SQLITE_INTEGER:
            // The width follows both column and value. In an Integer column 7 is passed as 32
            // bits, but 3000000000 exceeds INT32_MAX and is passed as 64; in a BigInt column even
            // 7 is passed as 64.
            if (type != KyrDatabaseType::BigInt && source.integer >= INT32_MIN &&
                source.integer <= INT32_MAX) {
              value.setINT32(static_cast<std::int32_t>(source.integer));
            } else {
              value.setINT64(source.integer);
            }
            break;
          case SQLITE_FLOAT:
            value.setDouble(source.real);
            break;
          default:
            value.setString(StringToOUString(source.text, TextEncoding::System));
            break;
        }
      }
      AssignValue(*row[i], value);
    }
  }
  bool Refuse() {
    Status().SetDriverNotCapableError();
    return false;
  }
  void Finalize() {
    if (statement_) sqlite3_finalize(statement_);
    // Clearing the pointer makes repeated calls harmless, as when CloseImpl is followed by the
    // destructor.
    statement_ = nullptr;
  }

  sqlite3_stmt* statement_ = nullptr;
  std::vector<std::vector<Value>> rows_;
  // Index of the row the next move hands out; equal to the size of rows_ once all have been read.
  std::size_t next_ = 0;
};

// Describes an index that already exists; creating and dropping are refused.
class SqliteIndex final : public KyrIndex {
 public:
  using KyrIndex::KyrIndex;

 protected:
  bool CreateImpl() override { return Refuse(); }
  bool DropImpl() override { return Refuse(); }
  bool OpenImpl() override {
    sqlite3* db = HandleOf(GetConnection());
    bool unique = false;
    bool found = false;
    Query(db, "PRAGMA index_list(" + Quoted(GetTable()->GetName()) + ")",
          [&](const std::vector<std::string>& row) {
            // index_list gives a sequence number, the index's name and "1" for a unique index, in
            // that order. The list covers the whole table, so the row with this index's name has
            // to be picked out.
            if (row.size() > 2 && row[1] == GetName()) {
              found = true;
              unique = row[2] == "1";
            }
          });
    if (!found) return false;
    SetFlags(unique ? IndexFlags{IndexFlag::Unique} : IndexFlags{});
    KyrColumns* keys = GetStoredColumns();
    Query(db, "PRAGMA index_info(" + Quoted(GetName()) + ")",
          [&](const std::vector<std::string>& row) {
            ODbRef<KyrColumn> key = GetConnection()->CreateColumn(row[2], KyrDatabaseType::VarChar,
                                                                  255, 0, ColumnFlag::Key);
            key->position = keys->Count();
            keys->Append(key);
          });
    // Slot 0 counts as well, so more than 1 means that at least one key column was found.
    return keys->Count() > 1;
  }

 private:
  bool Refuse() {
    Status().SetDriverNotCapableError();
    return false;
  }
};

class SqliteTable final : public KyrTable {
 public:
  using KyrTable::KyrTable;

 protected:
  bool CreateImpl() override { return Refuse(); }
  bool AlterImpl() override { return Refuse(); }
  bool RenameImpl(const String&) override { return Refuse(); }
  bool DropImpl() override { return Refuse(); }
  bool OpenImpl() override {
    sqlite3* db = HandleOf(GetConnection());
    struct Definition {
      std::string name, type, defaultValue;
      bool notNull;
      int key;
    };
    // All definitions are gathered before a column is built, because the auto-increment rule below
    // needs the number of key columns in the whole table.
    std::vector<Definition> definitions;
    Query(db, "PRAGMA table_info(" + Quoted(GetName()) + ")",
          [&](const std::vector<std::string>& row) {
            // The fields are the name, type, default, not-null mark and key position. The position
            // counts from 1 within the primary key and is 0 outside it, so a key over (a, b) gives
            // 1 and 2.
            definitions.push_back({row[1], row[2], row[4], row[3] == "1", std::stoi(row[5])});
          });
    if (definitions.empty()) return false;
    const auto keys = std::count_if(definitions.begin(), definitions.end(),
                                    [](const Definition& d) { return d.key > 0; });
    KyrColumns* columns = GetStoredColumns();
    for (const Definition& definition : definitions) {
      ColumnFlags flags{ColumnFlag::Writable, ColumnFlag::Searchable};
      if (!definition.notNull) flags.Set(ColumnFlag::Nullable);
      if (definition.key > 0) flags.Set({ColumnFlag::Key, ColumnFlag::PrimaryKey});
      // SQLite fills in a column by itself only when it is the sole primary key and declared
      // exactly INTEGER, in either case. One declared INT, or part of a key over two columns, does
      // not qualify.
      if (definition.key > 0 && keys == 1 && Upper(definition.type) == "INTEGER")
        flags.Set(ColumnFlag::AutoIncrement);
      if (IsStamp(definition.type)) flags.Set(ColumnFlag::AutoIncrement);
      ODbRef<KyrColumn> column =
          GetConnection()->CreateColumn(definition.name, TypeOf(definition.type), 255, 0, flags);
      column->defaultValue = IsStamp(definition.type) ? "STAMP" : definition.defaultValue;
      column->position = columns->Count();
      columns->Append(column);
    }
    // The columns of a unique index are keys too.
    std::vector<std::string> unique;
    Query(db, "PRAGMA index_list(" + Quoted(GetName()) + ")",
          [&](const std::vector<std::string>& row) {
            if (row[2] == "1") unique.push_back(row[1]);
          });
    for (const std::string& index : unique)
      Query(db, "PRAGMA index_info(" + Quoted(index) + ")",
            [&](const std::vector<std::string>& row) {
              // These columns get Key but not PrimaryKey, which keeps them apart from those of the
              // primary key. An index part that matches no column of the table is passed over.
              if (KyrColumn* column = columns->Find(row[2])) column->flags.Set(ColumnFlag::Key);
            });
    bool view = false;
    Query(db, "SELECT type FROM sqlite_master WHERE name = '" + std::string(GetName()) + "'",
          [&](const std::vector<std::string>& row) { view = row[0] == "view"; });
    SetView(view);
    SetPrivileges({TablePrivilege::Select, TablePrivilege::Insert, TablePrivilege::Update,
                   TablePrivilege::Delete});
    return true;
  }
  void CloseImpl() override {}
  KyrIndex* CreateIndexImpl() override { return new SqliteIndex(this); }
  void FillIndexNames(std::vector<String>& names) override {
    Query(HandleOf(GetConnection()), "PRAGMA index_list(" + Quoted(GetName()) + ")",
          [&](const std::vector<std::string>& row) { names.push_back(row[1]); });
  }

 private:
  bool Refuse() {
    Status().SetDriverNotCapableError();
    return false;
  }
};

// Owns the database handle, which is null before OpenImpl and after Disconnect.
class SqliteConnection final : public KyrConnection {
 public:
  using KyrConnection::KyrConnection;
  ~SqliteConnection() override { Disconnect(); }

  sqlite3* Handle() const { return db_; }
  void SetAutoCommit(bool on) override {
    // sqlite3_get_autocommit is nonzero while no transaction is open. The tests therefore avoid a
    // BEGIN inside a transaction and a COMMIT without one, both of which SQLite rejects; turning
    // auto-commit on commits the pending work.
    if (db_ && !on && sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "BEGIN", 0, 0, 0);
    if (db_ && on && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", 0, 0, 0);
    SetAutoCommitBit(on);
  }

 protected:
  bool CommitImpl() override { return Run("COMMIT"); }
  bool RollbackImpl() override { return Run("ROLLBACK"); }
  bool OpenImpl() override {
    // The DSN option is used as the path of the database file, which is created when it does not
    // exist.
    const String path = OptionValue("DSN");
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open usually still yields a handle. It carries the message, so it is read first,
      // and it must be closed like any other.
      SetError(Status(), db_);
      Disconnect();
      return false;
    }
    // Waits up to 5000 milliseconds for a lock held by another connection, such as a SqliteCheck,
    // before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // A test database need not survive a crash: writes need not wait for the disk.
    sqlite3_exec(db_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    SetIdentifierQuote('"');
    SetIdentifierCase(IdentifierCase::Mixed);
    MakeTableNameMap();
    return true;
  }
  bool CloseImpl() override {
    Disconnect();
    return true;
  }
  KyrTable* CreateTableImpl() override { return new SqliteTable(this); }
  KyrCursor* CreateCursorImpl(KyrCursorType type, std::uint16_t options) override {
    return new SqliteCursor(this, type, options);
  }
  void FillTypeList(KyrTypeInfoList& types) override {
    for (const auto& [name, type] : {std::pair{"INTEGER", KyrDatabaseType::Integer},
                                     {"TEXT", KyrDatabaseType::VarChar},
                                     {"REAL", KyrDatabaseType::Double}}) {
      auto info = std::make_unique<KyrTypeInfo>();
      info->typeName = name;
      info->type = type;
      types.push_back(std::move(info));
    }
  }
  void FillTableNames(KyrStringStlMap* names) override {
    // The mapped value is true for a table and false for a view.
    Query(db_, "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view')",
          [&](const std::vector<std::string>& row) { (*names)[row[0]] = row[1] == "table"; });
  }
  void FillRelations(KyrRelationList&, const String&) override {}
  XDatabaseDescriptor* GetMetaDataImpl() override { return new SqliteMetaData(this); }

 private:
  bool Run(const char* sql) {
    // With no transaction open there is nothing to end, so commit and rollback succeed without
    // reaching SQLite, which would answer with an error.
    if (!db_ || sqlite3_get_autocommit(db_)) return true;
    if (sqlite3_exec(db_, sql, 0, 0, 0) == SQLITE_OK) return true;
    SetError(Status(), db_);
    return false;
  }
  void Disconnect() {
    // sqlite3_close_v2 accepts a handle that still has compiled statements and frees it when the
    // last one is finalized, so a cursor may outlive the connection's close.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  sqlite3* db_ = nullptr;
};

sqlite3* HandleOf(KyrConnection* connection) {
  // Gives null for a null connection, one of another class, or one that is not open.
  auto* sqlite = dynamic_cast<SqliteConnection*>(connection);
  return sqlite ? sqlite->Handle() : nullptr;
}

KyrConnection* Make(KyrEnvironment* environment, const String& connect) {
  return new SqliteConnection(environment, connect);
}

constexpr KyrDriver kSqliteDriver{"SQLITE", Make, nullptr, nullptr, nullptr, nullptr};

}  // namespace

SqliteSource& TheSqliteSource() { return theSource; }

const KyrDriver& SqliteDriver() { return kSqliteDriver; }

void AddSqliteDriver(KyrEnvironment& environment) { environment.AddDriver(kSqliteDriver); }

// Opens a connection separate from the driver's, so it sees the driver's changes once they are
// committed. A failed open is recorded as a test failure but does not throw.
SqliteCheck::SqliteCheck(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db_);
  sqlite3_busy_timeout(db_, 5000);
  sqlite3_exec(db_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
}

SqliteCheck::~SqliteCheck() { sqlite3_close(db_); }

void SqliteCheck::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error ? error : "");
    // The message was allocated by sqlite3_exec and belongs to the caller.
    sqlite3_free(error);
  }
}

std::vector<std::vector<std::string>> SqliteCheck::Rows(
    const std::string& sql, const std::vector<std::string>& parameters) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    return rows;
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    // The text NULL stands for a null value here, and Rows writes nulls the same way in its
    // result, so a stored string "NULL" looks the same as a null. Other parameters are bound as
    // text, numbers included.
    if (parameters[i] == "NULL") {
      sqlite3_bind_null(statement, at);
    } else {
      sqlite3_bind_text(statement, at, parameters[i].c_str(), -1, SQLITE_TRANSIENT);
    }
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

}  // namespace kyr::test

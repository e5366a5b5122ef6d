#include "claims.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "kyr/cursor/cursor.h"
#include "kyr/drivers/addressbook/connection.h"
#include "kyr/drivers/cli/connection.h"
#include "kyr/drivers/db2/entry_points.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/table.h"
#include "kyr/platform/addressbook/memory_address_book.h"
#include "kyr/platform/text/encoding.h"
#include "support/driver_manager.h"
#include "support/run.h"

namespace kyr::test {
namespace {

std::string Number(double value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(value)).ptr;
  return std::string(text, end);
}

// Creates the table through the driver and appends the rows through a cursor on it.
// Servers edit rows through a key: `keyed` makes ID the primary key.
void SeedThroughDriver(const std::string& connect, const std::vector<PersonRow>& rows,
                       const char* tableName = "people", bool keyed = false) {
  KyrEnvironmentRef environment;
  KyrConnection* connection = environment->OpenConnection(connect);
  if (!connection) throw std::runtime_error(environment->Status().GetMessage());
  KyrTable* table = connection->CreateTable(tableName);
  const ColumnFlags nullable{ColumnFlag::Nullable};
  const ColumnFlags key{ColumnFlag::Key, ColumnFlag::PrimaryKey};
  table->GetColumns()->Append(ODbRef<KyrColumn>(
      connection->CreateColumn("ID", KyrDatabaseType::Decimal, 15, 0, keyed ? key : nullable)));
  table->GetColumns()->Append(ODbRef<KyrColumn>(
      connection->CreateColumn("NAME", KyrDatabaseType::VarChar, 200, 0, nullable)));
  if (!table->Update()) throw std::runtime_error(table->Status().GetMessage());
  // Rows of a server go in through statements that the engine makes from the parsed one.
  KyrCursor* cursor =
      table->OpenCursor(1, keyed ? CursorOptions{CursorOption::Translate}.ToBits() : 0);
  if (!cursor) throw std::runtime_error(table->Status().GetMessage());
  cursor->AddRef();
  for (const PersonRow& row : rows) {
    cursor->AppendRow();
    XaqAny id;
    id.setDouble(row.id);
    (*cursor->GetCurrentRow())[1]->set(id.get(), id.getReflection());
    XaqAny name;
    if (row.name) name.setString(StringToOUString(*row.name, TextEncoding::System));
    (*cursor->GetCurrentRow())[2]->set(name.get(), name.getReflection());
    if (!cursor->UpdateRow()) throw std::runtime_error(cursor->Status().GetMessage());
  }
  cursor->ReleaseRef();
  connection->Close();
}

// Writes a delimited text file with a header line; NULL is an empty field.
void SeedTextKinds(const TempDir& dir, const std::vector<Kind>& kinds, const KindRows& rows) {
  std::string file = "ID";
  for (const Kind kind : kinds) file += std::string(";") + KindColumn(kind);
  file += "\n";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) file += (i ? ";" : "") + row[i].value_or("");
    file += "\n";
  }
  WriteFile(dir / "kinds.txt", file);
}

std::string Environment(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value)
    throw std::runtime_error(std::string(variable) +
                             " is not set: run through scripts/with-servers");
  return value;
}

// The statements that make the table on a server, in the server's own SQL.
std::string SeedStatements(const std::vector<PersonRow>& rows) {
  std::string sql = "CREATE TABLE people (ID NUMERIC(15,0) PRIMARY KEY, NAME VARCHAR(200));";
  for (const PersonRow& row : rows) {
    std::string name = "NULL";
    if (row.name) {
      name = "'";
      for (const char c : *row.name) name += c == '\'' ? std::string("''") : std::string(1, c);
      name += "'";
    }
    sql += "INSERT INTO people VALUES (" + Number(row.id) + ", " + name + ");";
  }
  return sql;
}

// Every test gets a database of its own on the shared PostgreSQL server, named after its
// folder, with the schema of the user's name, where new tables go.
std::string PgDatabase(const TempDir& dir) {
  return "kyr_" + std::to_string(std::hash<std::string>()(dir.Path()) % 1000000000000);
}

std::string PgQuery(const TempDir& dir, const std::string& sql) {
  std::string out = OutputOf(
      {"psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-d", PgDatabase(dir), "-c", sql});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void PgSeed(const TempDir& dir, const std::vector<PersonRow>& rows) {
  KeepDriverManagerLoaded();
  OutputOf({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", Environment("PGDATABASE"), "-c",
            "CREATE DATABASE " + PgDatabase(dir)});
  PgQuery(dir, "CREATE SCHEMA postgres;" + SeedStatements(rows));
}

std::string SqliteFile(const TempDir& dir) { return dir / "people.db"; }

std::string SqliteQuery(const TempDir& dir, const std::string& sql) {
  std::string out = OutputOf({"sqlite3", "-bail", SqliteFile(dir), sql});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void SqliteSeed(const TempDir& dir, const std::vector<PersonRow>& rows) {
  KeepDriverManagerLoaded();
  SqliteQuery(dir, SeedStatements(rows));
}

// The ODBC 2 call set is taken only where the driver manager lacks ODBC 3, so it is reached
// by making its connection directly.
KyrConnection* OpenOdbc2(KyrEnvironment& environment, const std::string& connect) {
  KyrConnection* connection = new KyrODBC2Connection(&environment, connect);
  connection->AddRef();
  if (connection->Open()) return connection;
  const std::string reason = connection->Status().GetMessage();
  connection->ReleaseRef();
  throw std::runtime_error(reason);
}

DriverClaims Odbc(const char* name, std::function<std::string(const TempDir&)> connect,
                  bool postgres, int flavour) {
  DriverClaims claims{name, std::move(connect), postgres ? PgSeed : SqliteSeed};
  claims.createsTables = true;
  claims.altersTables = postgres;  // SQLite's driver reports no ALTER TABLE
  claims.writesRows = true;
  claims.transactions = true;
  claims.countsChangedRows = true;
  claims.lowerCaseNames = postgres;
  // SQLite's driver lists no exact numeric type (its "numeric" is a double).
  if (postgres)
    claims.kinds = {Kind::Integer,  Kind::Decimal, Kind::Text,
                    Kind::LongText, Kind::Date,    Kind::Bool};
  else
    claims.kinds = {Kind::Text, Kind::LongText, Kind::Date, Kind::Bool};
  claims.bookmarks = true;
  if (flavour == 2) claims.open = OpenOdbc2;
  claims.peer = postgres ? PgQuery : SqliteQuery;
  return claims;
}

std::string PgConnect(const char* source, const TempDir& dir) {
  return std::string("TYP=ODBC;DSN=") + source + ";DATABASE=" + PgDatabase(dir);
}

std::string SqliteConnect(const TempDir& dir) {
  return "TYP=ODBC;DRIVER=" + Environment("KYR_TEST_ODBC_SQLITE_DRIVER") +
         ";DATABASE=" + SqliteFile(dir);
}

// The address books that the suite's tables live in: one source for each table, named after
// it and defining one table of that name, whose columns are text properties of one value.
struct SuiteBooks {
  MemoryAddressBook books;
  std::vector<DatabaseDriverAddressBookSourceDefinition> definitions;
};

SuiteBooks& Books() {
  static SuiteBooks books;
  return books;
}

template <class T>
Sequence<T> SequenceOf(const std::vector<T>& items) {
  return {items.data(), static_cast<std::uint32_t>(items.size())};
}

// Adds the table to the books and offers them as the address-book services.
void AddBookTable(const std::string& table, const std::vector<std::string>& columns,
                  const KindRows& rows) {
  const auto text = [](const std::string& value) {
    return StringToOUString(value, TextEncoding::System);
  };
  const wum::OUString source = text(table);
  std::vector<DatabaseDriverAddressBookTableField> fields;
  std::vector<AddressBookParameteredProperty> properties;
  for (const std::string& column : columns) {
    fields.push_back({text(column), text(column), {}, 1});
    AddressBookParameteredProperty property;
    property.name = text(column);
    property.mostValues = 1;
    properties.push_back(property);
  }
  SuiteBooks& books = Books();
  books.definitions.push_back({source, SequenceOf<DatabaseDriverAddressBookTableDefinition>(
                                           {{source, text("*"), SequenceOf(fields)}})});
  books.books.SetSettings(SequenceOf(books.definitions));
  books.books.AddSchema(source, text("main"), SequenceOf(properties));
  for (const auto& row : rows) {
    std::vector<AddressBookPropertyValues> record;
    for (std::size_t i = 0; i < row.size() && i < columns.size(); ++i) {
      if (!row[i]) continue;
      AddressBookParameteredValue value;
      value.value.setString(text(*row[i]));
      record.push_back({text(columns[i]), AddressBookValueList({value})});
    }
    books.books.AddRecord(source, record);
  }
  books.books.Register();
}

// No connect string selects the address books: their connection is made directly.
KyrConnection* OpenAddressBooks(KyrEnvironment& environment, const std::string& connect) {
  KyrConnection* connection = new KyrADDRConnection(&environment, connect);
  connection->AddRef();
  if (connection->Open()) return connection;
  const std::string reason = connection->Status().GetMessage();
  connection->ReleaseRef();
  throw std::runtime_error(reason);
}

DriverClaims AddressBooks() {
  DriverClaims claims{"addressbook", [](const TempDir&) { return std::string(); },
                      [](const TempDir&, const std::vector<PersonRow>& rows) {
                        Books() = SuiteBooks();
                        KindRows people;
                        for (const PersonRow& row : rows)
                          people.push_back({Number(row.id), row.name});
                        AddBookTable("people", {"ID", "NAME"}, people);
                      }};
  claims.kinds = {Kind::Integer, Kind::Decimal, Kind::Text, Kind::LongText, Kind::Date, Kind::Bool};
  claims.seedKinds = [](const TempDir&, const std::vector<Kind>& kinds, const KindRows& rows) {
    std::vector<std::string> columns{"ID"};
    for (const Kind kind : kinds) columns.emplace_back(KindColumn(kind));
    AddBookTable("kinds", columns, rows);
  };
  // Columns come in the order of their properties' names.
  claims.writesRows = true;
  claims.keepsColumnOrder = false;
  claims.emptyTextIsNull = true;
  claims.bookmarks = true;
  claims.open = OpenAddressBooks;
  claims.table = [](const std::string& name) { return name + "." + name; };
  claims.selectOnly = true;
  claims.valuesAsText = true;
  claims.wholeRows = true;
  return claims;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Quoted(const std::string& text) {
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted;
}

// The Oracle 7 stand-in's account of a test: named after its folder, made on first use.
std::string Oracle7Account(const TempDir& dir) {
  std::string name = "C_";
  const std::string path = dir.Path();
  for (char c : path.substr(path.find_last_of('/') + 1)) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  name = name.substr(0, 30);
  std::string schema;
  for (char c : name) schema += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const char* database = std::getenv("KYR_TEST_PG_DATABASE");
  const std::string present = OutputOf(
      {"psql", "-X", "-Atq", "-d", database ? database : "", "-c",
       "SELECT count(*) FROM pg_views WHERE schemaname = 'oracle7_dictionary' AND viewname = "
       "'all_ind_columns'"});
  // The views are replaced only while nobody else can read them.
  if (present.find('1') == std::string::npos) {
    OutputOf({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database ? database : "", "-c",
              "SELECT pg_advisory_lock(70071)", "-f", KYR_TEST_ORACLE7_DICTIONARY});
  }
  OutputOf({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database ? database : "", "-c",
            "CREATE SCHEMA IF NOT EXISTS " + schema +
                "; INSERT INTO oracle7_dictionary.accounts VALUES ('" + name +
                "', 'conformance') ON CONFLICT DO NOTHING"});
  return name;
}

// Fails the test when the Oracle 7 stand-in, if the test loaded it, saw a call that breaks the
// client's calling rules.
class Oracle7Breaches : public ::testing::Environment {
 public:
  void TearDown() override {
    void* library = dlopen("libclntsh.so", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return;
    using Count = int();
    using Breach = const char*(int);
    auto* count = reinterpret_cast<Count*>(dlsym(library, "oracle7_standin_breach_count"));
    auto* breach = reinterpret_cast<Breach*>(dlsym(library, "oracle7_standin_breach"));
    if (count && breach) {
      for (int i = 0; i < count(); ++i) ADD_FAILURE() << "stand-in client: " << breach(i);
    }
    dlclose(library);
  }
};
[[maybe_unused]] ::testing::Environment* const kOracle7Breaches =
    ::testing::AddGlobalTestEnvironment(new Oracle7Breaches);

std::string Oracle7Connect(const TempDir& dir) {
  const char* database = std::getenv("KYR_TEST_PG_DATABASE");
  return "TYP=ORCL7;UID=" + Oracle7Account(dir) +
         ";PWD=conformance;DSN=" + (database ? database : "");
}

// The DB2 driver runs on the tests' stand-in client, under a user (and so a default schema) of
// the folder's own. The server names the schema with the letters' case swapped.
std::string Db2User(const TempDir& dir) {
  return "C" + std::to_string(std::hash<std::string>()(dir.Path()) % 1000000000);
}

std::string Db2Connect(const TempDir& dir) {
  aDB2LibraryFiles[0] = KYR_DB2_STANDIN;
  return "TYP=DB2;DSN=KYRTEST;UID=" + Db2User(dir);
}

std::string Db2Query(const TempDir& dir, const std::string& sql) {
  std::string schema = Db2User(dir);
  schema[0] = 'c';
  std::string out = OutputOf({"psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-c",
                              "SET search_path = " + schema + "; " + sql});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

DriverClaims Db2() {
  DriverClaims claims{"DB2", Db2Connect,
                      [](const TempDir& dir, const std::vector<PersonRow>& rows) {
                        SeedThroughDriver(Db2Connect(dir), rows, "PEOPLE", /*keyed=*/true);
                      }};
  claims.createsTables = true;
  claims.altersTables = true;
  claims.writesRows = true;
  claims.transactions = true;
  claims.countsChangedRows = true;
  claims.upperCaseNames = true;
  // DB2 has no truth-value type: a table cannot be made with one.
  claims.kinds = {Kind::Integer, Kind::Decimal, Kind::Text, Kind::LongText, Kind::Date};
  claims.bookmarks = true;
  claims.peer = Db2Query;
  return claims;
}

// The Adabas D driver runs on the tests' stand-in client, installed in a folder that DBROOT
// names, as a user (and so a schema) of the test's folder; without a kernel folder the
// stand-in's databases all run.
std::string AdabasConnect(const TempDir& dir) {
#ifdef KYR_ADABAS_STANDIN
  static const TempDir installation;
  static const bool installed = [] {
    std::filesystem::create_directories(installation / "lib");
    std::filesystem::create_symlink(KYR_ADABAS_STANDIN, installation / "lib/odbclib.so");
    return setenv("DBROOT", installation.Path().c_str(), 1) == 0;
  }();
  (void)installed;
#endif
  return "TYP=ADABAS;DSN=KYRDB;PWD=conformance;UID=C" +
         std::to_string(std::hash<std::string>()(dir.Path()) % 1000000000);
}

DriverClaims Adabas() {
  DriverClaims claims{"ADABAS", AdabasConnect,
                      [](const TempDir& dir, const std::vector<PersonRow>& rows) {
                        SeedThroughDriver(AdabasConnect(dir), rows, "PEOPLE", /*keyed=*/true);
                      }};
  claims.createsTables = true;
  claims.altersTables = true;
  claims.writesRows = true;
  claims.transactions = true;
  claims.upperCaseNames = true;
  claims.untouchedRowsAreNoData = true;
  claims.kinds = {Kind::Integer, Kind::Decimal, Kind::Text, Kind::LongText, Kind::Date};
  claims.bookmarks = true;
  return claims;
}

}  // namespace

const std::vector<DriverClaims>& AllDrivers() {
  static const std::vector<DriverClaims> drivers = {
      {
          "dBase",
          [](const TempDir& dir) { return "TYP=DBF;CHARSET=SYSTEM;DSN=" + dir.Path(); },
          [](const TempDir& dir, const std::vector<PersonRow>& rows) {
            SeedThroughDriver("TYP=DBF;CHARSET=SYSTEM;DSN=" + dir.Path(), rows);
          },
          /*createsTables=*/true,
          /*altersTables=*/true,
          /*writesRows=*/true,
          /*transactions=*/false,
          {Kind::Integer, Kind::Decimal, Kind::Text, Kind::LongText, Kind::Date, Kind::Bool},
          /*seedKinds=*/nullptr,
          /*keepsColumnOrder=*/true,
          /*emptyTextIsNull=*/true,
          /*bookmarks=*/true,
      },
      {
          "text",
          [](const TempDir& dir) { return "TYP=TXT;HDR=1;DSN=" + dir.Path(); },
          [](const TempDir& dir, const std::vector<PersonRow>& rows) {
            std::string file = "ID;NAME\n";
            for (const PersonRow& row : rows)
              file += Number(row.id) + ";" + row.name.value_or("") + "\n";
            WriteFile(dir / "people.txt", file);
          },
          /*createsTables=*/false,
          /*altersTables=*/false,
          /*writesRows=*/false,
          /*transactions=*/false,
          // Types come from the first data line; a decimal needs DECDEL, a truth value has none.
          {Kind::Integer, Kind::Text, Kind::Date},
          SeedTextKinds,
          /*keepsColumnOrder=*/true,
          /*emptyTextIsNull=*/true,
          /*bookmarks=*/true,
      },
      Odbc(
          "OdbcPgAnsi3", [](const TempDir& dir) { return PgConnect("KyrPgAnsi", dir); }, true, 3),
      Odbc(
          "OdbcPgAnsi2", [](const TempDir& dir) { return PgConnect("KyrPgAnsi", dir); }, true, 2),
      Odbc(
          "OdbcPgUnicode3", [](const TempDir& dir) { return PgConnect("KyrPgUnicode", dir); }, true,
          3),
      Odbc(
          "OdbcPgUnicode2", [](const TempDir& dir) { return PgConnect("KyrPgUnicode", dir); }, true,
          2),
      Odbc("OdbcSqlite3", SqliteConnect, false, 3),
      Odbc("OdbcSqlite2", SqliteConnect, false, 2),
      AddressBooks(),
      [] {
        DriverClaims claims{
            "Oracle7", Oracle7Connect, [](const TempDir& dir, const std::vector<PersonRow>& rows) {
              // Through PostgreSQL, with a key, which the engine needs to edit rows.
              const std::string schema = Lower(Oracle7Account(dir));
              std::string sql = "DROP TABLE IF EXISTS " + schema + ".people; CREATE TABLE " +
                                schema +
                                ".people (id numeric(15,0) PRIMARY KEY, name varchar(200))";
              for (const PersonRow& row : rows) {
                sql += "; INSERT INTO " + schema + ".people VALUES (" + Number(row.id) + ", " +
                       (row.name ? "'" + Quoted(*row.name) + "'" : std::string("NULL")) + ")";
              }
              const char* database = std::getenv("KYR_TEST_PG_DATABASE");
              OutputOf(
                  {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database ? database : ""},
                  sql);
            }};
        claims.createsTables = true;
        claims.altersTables = true;
        claims.writesRows = true;
        claims.transactions = true;
        // Unquoted names are stored in upper case, and listed with their owner.
        claims.upperCaseNames = true;
        claims.kinds = {Kind::Integer,  Kind::Decimal, Kind::Text,
                        Kind::LongText, Kind::Date,    Kind::Bool};
        // A LONG is fetched into a buffer of 10000 bytes; a longer one fails its fetch.
        claims.longTextLimit = 10000;
        // The server stores an empty text as NULL.
        claims.emptyTextIsNull = true;
        claims.bookmarks = true;
        // The call interface describes no parameters: the translation does.
        claims.describesParameters = false;
        return claims;
      }(),
      Db2(),
      Adabas(),
  };
  return drivers;
}

}  // namespace kyr::test

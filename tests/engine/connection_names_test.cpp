/*
 * Tests how a connection quotes, splits, completes, checks and repairs names, depending on what
 * its data source reports. Each case resets the test source, configures it and only then opens a
 * connection, because the connection works by the source it finds. For quoting, a real SQLite
 * database acts as judge: it must read the quoted names and texts back unchanged. The character
 * set is tested on connections that are never opened, as it follows from the options alone.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "engine_fixture.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/table.h"

namespace kyr::test {
namespace {

using ConnectionNames = EngineTest;

/// An in-memory SQLite database, which reads the texts we quote.
class Sqlite {
 public:
  // A constructor cannot use the ASSERT macros, which return from the function, so a failed open
  // is noted here and shows again in the first statement.
  Sqlite() { EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
  ~Sqlite() { sqlite3_close(db_); }
  void Run(const std::string& sql) {
    char* error = nullptr;
    // An ASSERT returns from Run alone; the calling test goes on. The statement is cut to 200
    // characters because the longest text here exceeds 70000 bytes.
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << " in " << sql.substr(0, 200);
  }
  /// The first column of the first row.
  std::string One(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // The function returns a value, so a failure can only be noted here. The statement then stays
    // null, which the step below checks for and finalize accepts.
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    std::string value;
    if (statement && sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      // The length comes from SQLite and not from a terminating zero. It is asked after the text,
      // so that it counts the bytes of the UTF-8 form just fetched.
      value.assign(reinterpret_cast<const char*>(text),
                   static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST_F(ConnectionNames, SqliteReadsQuotedNamesAndTextsBackUnchanged) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  // Mixes both kinds of quote marks with UTF-8 characters of two, three and four bytes, repeated
  // until it passes 70000 bytes, so that doubling the quotes is tried on long text too.
  std::string big;
  while (big.size() < 70000) big += "it's \"quoted\" '' \xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80;";
  // A lone quote mark, a dot and a keyword are names that work only when quoted. The literal with
  // the umlaut is split in two because the "e" would otherwise be read as part of the hex escape.
  const std::string names[] = {"plain",
                               "with \"quotes\"",
                               "\"",
                               "Gr\xc3\xb6\xc3\x9f"
                               "e",
                               "a.b",
                               "'single'",
                               "select"};
  const std::string texts[] = {"", "'", "''", "O'Neil", "x\"y", "\xe4\xb8\xad\xe6\x96\x87", big};
  Sqlite sqlite;
  for (const std::string& name : names) {
    // Each name is used twice, as the table's and within the column's, so identifier quoting is
    // tried in both places.
    sqlite.Run("CREATE TABLE " + connection->IdentifierQuotation(name) + " (" +
               connection->IdentifierQuotation(name + " column") + " TEXT)");
    // Here the same name goes through the other quoting, as a text compared with the one SQLite
    // has stored.
    EXPECT_EQ(sqlite.One("SELECT name FROM sqlite_master WHERE type = 'table' AND name = " +
                         KyrConnection::StringQuotation(name)),
              name);
    for (const std::string& text : texts) {
      // Emptied before each insert, because One reads the first row and must not meet an earlier
      // text.
      sqlite.Run("DELETE FROM " + connection->IdentifierQuotation(name));
      sqlite.Run("INSERT INTO " + connection->IdentifierQuotation(name) + " VALUES (" +
                 KyrConnection::StringQuotation(text) + ")");
      EXPECT_EQ(sqlite.One("SELECT " + connection->IdentifierQuotation(name + " column") +
                           " FROM " + connection->IdentifierQuotation(name)),
                text)
          << name << " / " << text.substr(0, 20);
    }
  }
}

TEST_F(ConnectionNames, QuotesWithTheSourcesQuoteCharacter) {
  source.identifierQuote = '`';
  KyrConnection* backtick = OpenTestConnection();
  ASSERT_NE(backtick, nullptr);
  // A quote character inside the name is doubled, whichever character the source uses.
  EXPECT_EQ(backtick->IdentifierQuotation("a`b"), "`a``b`");
  // A zero quote character means that the source has no quoting: the name goes out as it is,
  // blanks included.
  source.identifierQuote = '\0';
  KyrConnection* bare = OpenTestConnection();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->IdentifierQuotation("a b"), "a b");
}

/// How a source uses catalogs and schemas.
struct Usage {
  // In the cases below, 1 lets a name be split at this part, while 0 and 4 do not.
  std::int16_t catalogs = 0;
  std::int16_t schemas = 0;
  bool catalogAtStart = true;
  char separator = '.';
};

// Belongs between ResetTestSource and the opening of the connection: the reset would undo these
// settings, and a connection opened earlier would not have been made under them.
void Configure(TestSource& source, const Usage& usage) {
  source.SetInfo(MetaInfo::CatalogUsage, usage.catalogs);
  source.SetInfo(MetaInfo::SchemaUsage, usage.schemas);
  source.SetBoolInfo(MetaInfo::CatalogAtStart, usage.catalogAtStart);
  source.catalogSeparator = usage.separator;
}

TEST_F(ConnectionNames, QuotesTableNamesPartByPart) {
  struct Case {
    Usage usage;
    const char* name;
    const char* quoted;
  };
  // A name is split only into parts the source uses. With schemas alone "SALES.EMP" gives two
  // quoted parts, while "A.B.C" has one dot too many and is quoted whole, dots included. With {4,
  // 4} even "S.T" stays one name. The catalog's separator, such as ':', is kept between the quoted
  // parts.
  for (const Case& c : {Case{{1, 1}, "DB1.SALES.EMP", R"("DB1"."SALES"."EMP")"},
                        {{0, 1}, "SALES.EMP", R"("SALES"."EMP")"},
                        {{0, 1}, "EMP", R"("EMP")"},
                        {{0, 1}, "A.B.C", R"("A.B.C")"},
                        {{0, 0}, "SALES.EMP", R"("SALES.EMP")"},
                        {{1, 0, true, ':'}, "CAT:EMP", R"("CAT":"EMP")"},
                        {{4, 4}, "S.T", R"("S.T")"}}) {
    ResetTestSource();
    Configure(source, c.usage);
    KyrConnection* connection = OpenTestConnection();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->QuoteTableName(c.name), c.quoted) << c.name;
    connection->RemoveFromParent();
  }
}

TEST_F(ConnectionNames, SplitsQualifiedNamesAsTheSourceUsesThem) {
  struct Case {
    Usage usage;
    const char* name;
    const char* catalog;
    const char* schema;
    const char* table;
  };
  // With the catalog at the end it is cut off behind its own separator first: "HR.EMP@LINK" gives
  // LINK, and the rest splits at the dot into HR and EMP. Parts the source does not use stay
  // empty, and what cannot be split remains the table's name.
  for (const Case& c : {Case{{1, 1}, "DB1.SALES.EMP", "DB1", "SALES", "EMP"},
                        {{1, 0, false, ':'}, "EMP:LINK", "LINK", "", "EMP"},
                        {{1, 1, false, '@'}, "HR.EMP@LINK", "LINK", "HR", "EMP"},
                        {{0, 1}, "HR.EMP", "", "HR", "EMP"},
                        {{0, 1}, "A.B.C", "", "", "A.B.C"},
                        {{0, 0}, "HR.EMP", "", "", "HR.EMP"}}) {
    ResetTestSource();
    Configure(source, c.usage);
    KyrConnection* connection = OpenTestConnection();
    ASSERT_NE(connection, nullptr);
    String catalog, schema, table;
    // True is the answer even where nothing could be split off.
    EXPECT_TRUE(connection->QualifiedNameComponents(c.name, catalog, schema, table));
    EXPECT_EQ(catalog, c.catalog) << c.name;
    EXPECT_EQ(schema, c.schema) << c.name;
    EXPECT_EQ(table, c.table) << c.name;
    connection->RemoveFromParent();
  }
}

TEST_F(ConnectionNames, CompletesTableNamesWithTheCurrentCatalogAndTheUser) {
  struct Case {
    Usage usage;
    const char* name;
    const char* full;
  };
  // Missing parts are filled in from the left: "EMP" gets the current catalog DB1 and the user
  // SALES as its schema, "HR.EMP" just the catalog, and "C2.HR.EMP" nothing. A part the source
  // does not use is never added, so {0, 0} leaves "EMP" alone.
  for (const Case& c : {Case{{1, 1}, "EMP", "DB1.SALES.EMP"},
                        {{1, 1}, "HR.EMP", "DB1.HR.EMP"},
                        {{1, 1}, "C2.HR.EMP", "C2.HR.EMP"},
                        {{0, 1}, "EMP", "SALES.EMP"},
                        {{0, 0}, "EMP", "EMP"},
                        {{1, 0, true, ':'}, "DB1:X:Y", "DB1:X:Y"},
                        // The current catalog counts only as the name's start.
                        {{1, 0, true, ':'}, "A:DB1:B", "DB1:A:DB1:B"}}) {
    ResetTestSource();
    Configure(source, c.usage);
    source.currentCatalog = "DB1";
    // The user comes from the options and stands in for the schema.
    KyrConnection* connection = OpenTestConnection(";UID=SALES");
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->CompleteTableName(c.name), c.full) << c.name;
    // The table's own way to a full name must agree with the connection's when no schema is given.
    EXPECT_EQ(KyrTable::GetFullName(*connection, c.name, ""), c.full) << c.name;
    connection->RemoveFromParent();
  }
}

TEST_F(ConnectionNames, ValidatesAndRepairsNamesCharacterByCharacter) {
  struct Case {
    const char* charset;
    const char* extra;
    const char* name;
    bool valid;
    const char* converted;
  };
  // A valid name starts with a letter and goes on with letters, digits, underscores or the
  // source's extra characters. Repair turns each other character into one underscore, so the two
  // bytes of an umlaut give a single one, while each broken byte gives its own. A name that begins
  // with an ASCII digit or an underscore comes back untouched: "9A-B" even keeps its hyphen.
  for (const Case& c : {Case{"", "", "", true, ""},
                        {"", "", "A_1", true, "A_1"},
                        {"", "", "1ABC", false, "1ABC"},
                        {"", "", "_X", false, "_X"},
                        {"", "", "A-B D", false, "A_B_D"},
                        {"", "", "9A-B", false, "9A-B"},
                        {"", "-", "A-B", true, "A-B"},
                        {"", "", "\xc3\x84pfel", false, "_pfel"},
                        {"", "\xc3\x84", "\xc3\x84pfel", true, "\xc3\x84pfel"},
                        {"", "\xc3\x84", "\xc3\x96l", false, "_l"},
                        {"", "", "a\xff", false, "a_"},
                        // Names are UTF-8 in memory whatever the connection's character set.
                        {"ANSI", "", "\xc3\x84pfel", false, "_pfel"},
                        {"ANSI", "\xc3\xa9", "\xc3\xa9x-y\xc3\xa9", false, "\xc3\xa9x_y\xc3\xa9"},
                        {"ANSI", "\xc3\xa9", "\xc3\xa9x\xc3\xa9", true, "\xc3\xa9x\xc3\xa9"},
                        {"IBMPC", "\xc3\x84", "\xc3\x84pfel", true, "\xc3\x84pfel"},
                        // A broken sequence is no character, not even the start of an allowed one.
                        {"", "\xc3\xa9", "x\xc3\xc3", false, "x__"},
                        {"ANSI", "\xc3\xa9", "x\xc3\xc3", false, "x__"},
                        {"", "\xc3\xa9", "x\xc3", false, "x_"}}) {
    ResetTestSource();
    source.extraNameCharacters = c.extra;
    // The set varies to show that it has no influence: the same UTF-8 bytes are accepted under
    // ANSI, IBMPC and none.
    KyrConnection* connection = OpenTestConnection(std::string(";CHARSET=") + c.charset);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->IsSQLNameValid(c.name), c.valid) << c.name;
    EXPECT_EQ(connection->ConvertName(c.name), c.converted) << c.name;
    connection->RemoveFromParent();
  }
}

TEST_F(ConnectionNames, NamesTheCharacterSetOfItsOption) {
  struct Case {
    const char* option;
    TextEncoding encoding;
  };
  // Names are matched without regard to case. Plain IBMPC and "dos" both mean code page 850; an
  // unknown name such as KOI8, like a missing option, falls back to the system's set.
  for (const Case& c : {Case{"CHARSET=ansi", TextEncoding::Windows1252},
                        {"CHARSET=MAC", TextEncoding::MacRoman},
                        {"CHARSET=IBMPC_437", TextEncoding::Ibm437},
                        {"CHARSET=dos", TextEncoding::Ibm850},
                        {"CHARSET=IBMPC", TextEncoding::Ibm850},
                        {"CHARSET=IBMPC_865", TextEncoding::Ibm865},
                        {"CHARSET=SYSTEM", TextEncoding::System},
                        {"CHARSET=KOI8", TextEncoding::System},
                        {"DSN=x", TextEncoding::System}}) {
    // Not opened: the character set must be known from the options before any login.
    KyrConnection* connection = environment->CreateConnection(std::string("TYP=TEST;") + c.option);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetCharacterSet(), c.encoding) << c.option;
    connection->RemoveFromParent();
  }
}

}  // namespace
}  // namespace kyr::test

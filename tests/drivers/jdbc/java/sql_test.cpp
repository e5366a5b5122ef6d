/*
 * Runs the JDBC handles against real databases: connecting, statements with and without
 * parameters, result sets, callable statements and metadata. The fixture opens a new H2 database
 * with one statement for each test, and the PostgreSQL test opens its own connection beside it.
 * Results are owned raw pointers, so the tests wrap them at once or pass them to Own and Drain,
 * which turn them into text. A failed call gives a neutral value such as 0, false, empty or null,
 * so the tests pair it with a look at the slot, by SQLSTATE or by exception class.
 */
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "handle_fixture.h"
#include "kyr/drivers/jdbc/java/io.h"
#include "kyr/drivers/jdbc/java/lang.h"
#include "kyr/drivers/jdbc/java/math.h"
#include "kyr/drivers/jdbc/java/sql_exception.h"
#include "kyr/drivers/jdbc/java/sql_meta_data.h"
#include "kyr/drivers/jdbc/java/sql_result_set.h"
#include "kyr/drivers/jdbc/java/sql_statement.h"
#include "kyr/drivers/jdbc/java/sql_values.h"

// The handles of the JDBC interfaces against H2 and PostgreSQL's driver, judged by the rows that
// the database gives back, by the JDBC API's documented answers and by Java's reflection.

namespace kyr::test {
namespace {

/// java.sql.Types.TINYINT.
constexpr jint kTinyInt = -6;

/// Java's text of a handle's object, the handle deleted.
std::string Own(java_lang_Object* handle) {
  // Ownership is taken before anything else, so the handle is freed on each path. A null handle
  // becomes "null", which lets failed getters be compared as text.
  const std::unique_ptr<java_lang_Object> held(handle);
  if (!handle) return "null";
  return handle->toString();
}

/// The bytes of a stream to its end, as text; the handle deleted.
std::string Drain(java_io_InputStream* handle) {
  const std::unique_ptr<java_io_InputStream> stream(handle);
  if (!stream) return "null";
  std::vector<std::uint8_t> bytes;
  // Reads at most four bytes a time and relies on read adding to the vector. It stops at 0 as well
  // as at -1, so a failing read ends the loop too.
  while (stream->read(bytes, 4) > 0) {
  }
  return {bytes.begin(), bytes.end()};
}

std::string Environment(const char* name) {
  const char* value = getenv(name);
  // A std::string must not be built from a null pointer. The exception ends the test with the name
  // of the missing variable.
  if (!value) throw std::runtime_error(std::string(name) + " is not set: run under with-servers");
  return value;
}

/// A question of the database's metadata without arguments, as text.
struct Question {
  // Used as the Java method's name for reflection; the macros below take it from the very token
  // that names the C++ method, so the two cannot drift apart.
  const char* name;
  std::function<std::string(const java_sql_DatabaseMetaData&)> ask;
};

// Spells the flag as Java's Boolean does, since the answers are compared as text. The comma at the
// end lets the entries of the three lists follow one another in one initializer.
#define KYR_TEST_FLAG(name) \
  {#name,                   \
   [](const java_sql_DatabaseMetaData& m) { return std::string(m.name() ? "true" : "false"); }},
#define KYR_TEST_NUMBER(name) \
  {#name, [](const java_sql_DatabaseMetaData& m) { return std::to_string(m.name()); }},
#define KYR_TEST_TEXT(name) {#name, [](const java_sql_DatabaseMetaData& m) { return m.name(); }},
// Built from the library's own lists of metadata methods, so a method added to one of them is
// compared with Java without a change here.
const Question kQuestions[] = {KYR_JAVA_META_DATA_FLAGS(KYR_TEST_FLAG) KYR_JAVA_META_DATA_NUMBERS(
    KYR_TEST_NUMBER) KYR_JAVA_META_DATA_TEXTS(KYR_TEST_TEXT)};

class JavaSql : public JavaHandles {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns from that function only, so this one goes on.
    // Without a driver ConnectH2 then gives null and the next check stops the test.
    JavaHandles::SetUp();
    connection_ = ConnectH2();
    ASSERT_NE(connection_, nullptr);
    statement_.reset(connection_->createStatement());
    ASSERT_NE(statement_, nullptr) << Thrown();
  }

  /// The SQLSTATE of the SQLException that the slot holds, which it takes.
  static std::string ThrownState() {
    PmvThreadAttach attach;
    jthrowable thrown = WqWrapper::TakeException(attach.GetEnvironment());
    if (!thrown) return "none";
    // The exception's handle is used after the global reference is deleted, so it must hold a
    // reference of its own. The object is treated as a SQLException without a check; use this only
    // where one is expected.
    java_sql_SQLException exception(nullptr, thrown);
    attach.GetEnvironment()->DeleteGlobalRef(thrown);
    return exception.getSQLState();
  }

  /// Runs a statement that must succeed.
  void Update(const String& sql) {
    statement_->executeUpdate(sql);
    // The assertion ends this helper, not the test that calls it, which goes on with a recorded
    // failure.
    ASSERT_EQ(Thrown(), "") << sql;
  }

  /// The one value that a query with one parameter gives, as H2 prints it.
  std::string BindAndRead(const String& sql,
                          const std::function<void(java_sql_PreparedStatement&)>& bind) {
    std::unique_ptr<java_sql_PreparedStatement> prepared(connection_->prepareStatement(sql));
    // Adds the exception to the text and takes it from the slot, so the failed comparison shows
    // the cause.
    if (!prepared) return "not prepared: " + Thrown();
    bind(*prepared);
    std::unique_ptr<java_sql_ResultSet> result(prepared->executeQuery());
    if (!result || !result->next()) return "no row: " + Thrown();
    const String value = result->getString(1);
    return result->wasNull() ? "null" : value;
  }

  /// Checks every answer of the metadata against Java's own by reflection, and the driver's
  /// version numbers against its version text.
  static void ExpectAnswersAsJava(const java_sql_DatabaseMetaData& meta) {
    for (const Question& question : kQuestions) {
      std::string java = Reflect(meta, question.name);
      // Where Java answers null, the handle's text methods are expected to give an empty string.
      if (java == "null") java.clear();
      EXPECT_EQ(question.ask(meta), java) << question.name;
    }
    // The numbers are cut out of the text at its dots. In "12.34.5" the first dot is at 2, which
    // gives "12"; minor starts at 3, the next dot is at 5, and the two characters between give
    // "34".
    const String version = meta.getDriverVersion();
    EXPECT_EQ(version.substr(0, version.find('.')), std::to_string(meta.getDriverMajorVersion()));
    const std::size_t minor = version.find('.') + 1;
    EXPECT_EQ(version.substr(minor, version.find('.', minor) - minor),
              std::to_string(meta.getDriverMinorVersion()));
  }

  // Declared before the statement, so it is destroyed after it.
  std::unique_ptr<java_sql_Connection> connection_;
  std::unique_ptr<java_sql_Statement> statement_;
};

TEST_F(JavaSql, TheDriverManagerConnectsByUrlAloneAndWithProperties) {
  // Sets a password so that a login can fail at all; until now the user connected with an empty
  // one. The first connection is then closed, and the cases below open the same database anew.
  Update("ALTER USER SA SET PASSWORD 'secret'");
  connection_->close();
  const String withLogin = H2Url() + ";USER=sa;PASSWORD=secret";
  struct Case {
    std::function<java_sql_Connection*()> connect;
    const char* state;  // of the refusal; null where it connects
  };
  // The login can come from the URL or from the properties. The third case passes null properties
  // and must take it from the URL alone.
  java_util_Properties right;
  right.setProperty("user", "sa");
  right.setProperty("password", "secret");
  java_util_Properties wrong;
  wrong.setProperty("user", "sa");
  wrong.setProperty("password", "guess");
  // The refusals have two causes. A wrong or missing login reaches H2, which answers 28000, while
  // for an unknown URL scheme DriverManager finds no driver and answers 08001 itself.
  const Case cases[] = {
      {[&] { return java_sql_DriverManager::getConnection(withLogin); }, nullptr},
      {[&] { return java_sql_DriverManager::getConnection(H2Url(), &right); }, nullptr},
      {[&] { return java_sql_DriverManager::getConnection(withLogin, nullptr); }, nullptr},
      {[&] { return java_sql_DriverManager::getConnection(H2Url(), &wrong); }, "28000"},
      {[&] { return java_sql_DriverManager::getConnection(H2Url()); }, "28000"},
      {[&] { return java_sql_DriverManager::getConnection("jdbc:nothing:here"); }, "08001"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::unique_ptr<java_sql_Connection> connection(cases[i].connect());
    if (!cases[i].state) {
      ASSERT_NE(connection, nullptr) << i << ": " << Thrown();
      EXPECT_FALSE(connection->isClosed());
      // The catalog is the database's name, which H2 takes from the file name "db" and puts in
      // upper case.
      EXPECT_EQ(connection->getCatalog(), "DB") << i;
      connection->close();
    } else {
      EXPECT_EQ(connection, nullptr) << i;
      EXPECT_EQ(ThrownState(), cases[i].state) << i;
    }
  }
  EXPECT_EQ(Thrown(), "");
}

TEST_F(JavaSql, AStatementRunsQueriesAndUpdatesWithinItsRowLimit) {
  // The count is 0 for a statement that changes no rows by its nature, 3 for the three inserted
  // rows and 2 for the rows with ID 2 and 3.
  EXPECT_EQ(statement_->executeUpdate("CREATE TABLE T(ID INT PRIMARY KEY, NAME VARCHAR(9))"), 0);
  EXPECT_EQ(statement_->executeUpdate("INSERT INTO T VALUES (1, 'a'), (2, 'b'), (3, 'c')"), 3);
  EXPECT_EQ(statement_->executeUpdate("UPDATE T SET NAME = 'x' WHERE ID > 1"), 2);
  {
    // The block frees this result before the statement runs again, since JDBC closes a statement's
    // open result when it is executed anew.
    std::unique_ptr<java_sql_ResultSet> count(
        statement_->executeQuery("SELECT COUNT(*) FROM T WHERE NAME = 'x'"));
    ASSERT_NE(count, nullptr) << Thrown();
    ASSERT_TRUE(count->next());
    EXPECT_EQ(count->getInt(1), 2);
  }
  // Zero means no limit. With 2 set, the query over three rows ends after two.
  EXPECT_EQ(statement_->getMaxRows(), 0);
  statement_->setMaxRows(2);
  EXPECT_EQ(statement_->getMaxRows(), 2);
  {
    std::unique_ptr<java_sql_ResultSet> rows(statement_->executeQuery("SELECT ID FROM T"));
    ASSERT_NE(rows, nullptr) << Thrown();
    int seen = 0;
    while (rows->next()) ++seen;
    EXPECT_EQ(seen, 2);
  }
  statement_->setCursorName("RESULT_1");
  EXPECT_EQ(Thrown(), "");

  // A failure gives the same 0 as CREATE TABLE did, so only the SQLSTATE shows it: 42S02 for the
  // unknown table, 42001 for the misspelt keyword.
  EXPECT_EQ(statement_->executeUpdate("INSERT INTO NOWHERE VALUES (1)"), 0);
  EXPECT_EQ(ThrownState(), "42S02");
  EXPECT_EQ(std::unique_ptr<java_sql_ResultSet>(statement_->executeQuery("SELEKT 1")), nullptr);
  EXPECT_EQ(ThrownState(), "42001");
  statement_->close();
  // The method returns nothing, so the exception on a closed statement is the proof that the call
  // gets through to the driver.
  statement_->setCursorName("RESULT_2");
  EXPECT_EQ(ThrownState(), "90007");  // closed
  // This 0 is the neutral answer and not "no limit"; the state taken next tells them apart.
  EXPECT_EQ(statement_->getMaxRows(), 0);
  EXPECT_EQ(ThrownState(), "90007");
}

TEST_F(JavaSql, APreparedStatementBindsBytesDecimalsAndObjects) {
  java_math_BigDecimal half(2.5);
  java_math_BigDecimal thousand(-1e3);
  java_lang_Boolean yes(true);
  java_lang_String text("gr\xC3\xBC\xC3\x9F");
  struct Case {
    const char* sql;
    std::function<void(java_sql_PreparedStatement&)> bind;
    const char* value;
  };
  // The casts fix the type, and with it the text to expect: 2.5 at scale 2 prints as 2.50 and
  // -1000 at scale 1 as -1000.0. 127 is the largest signed byte. A null pointer, given as a
  // decimal or as an object, must arrive as SQL NULL.
  const Case cases[] = {
      {"SELECT CAST(? AS TINYINT)", [](auto& s) { s.setByte(1, -7); }, "-7"},
      {"SELECT CAST(? AS TINYINT)", [](auto& s) { s.setByte(1, 127); }, "127"},
      {"SELECT CAST(? AS DECIMAL(10, 2))", [&](auto& s) { s.setBigDecimal(1, &half); }, "2.50"},
      {"SELECT CAST(? AS DECIMAL(10, 2))", [](auto& s) { s.setBigDecimal(1, nullptr); }, "null"},
      {"SELECT CAST(? AS BOOLEAN)", [&](auto& s) { s.setObject(1, &yes); }, "TRUE"},
      {"SELECT ?", [&](auto& s) { s.setObject(1, &text); }, "gr\xC3\xBC\xC3\x9F"},
      {"SELECT CAST(? AS DECIMAL(6, 1))", [&](auto& s) { s.setObject(1, &thousand); }, "-1000.0"},
      {"SELECT CAST(? AS INT)", [](auto& s) { s.setObject(1, nullptr); }, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(BindAndRead(c.sql, c.bind), c.value) << c.sql;
  EXPECT_EQ(Thrown(), "");

  Update("CREATE TABLE T(ID TINYINT)");
  std::unique_ptr<java_sql_PreparedStatement> insert(
      connection_->prepareStatement("INSERT INTO T VALUES (?)"));
  ASSERT_NE(insert, nullptr) << Thrown();
  insert->setByte(1, 5);
  EXPECT_EQ(insert->executeUpdate(), 1);
  // The value 5 from the first run would otherwise stay bound and the second run would insert it
  // again. Once cleared, the run must fail instead.
  insert->clearParameters();
  EXPECT_EQ(insert->executeUpdate(), 0);
  EXPECT_EQ(ThrownState(), "90012");  // a parameter not set
  // Still one row: the refused insert has added nothing.
  EXPECT_EQ(BindAndRead("SELECT COUNT(*) FROM T WHERE ID = ?", [](auto& s) { s.setByte(1, 5); }),
            "1");
  std::unique_ptr<java_sql_PreparedStatement> query(
      connection_->prepareStatement("SELECT * FROM T WHERE ID = ?"));
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(std::unique_ptr<java_sql_ResultSet>(query->executeQuery()), nullptr);
  EXPECT_EQ(ThrownState(), "90012");
}

TEST_F(JavaSql, AResultSetGivesTheSameValueByIndexAndByName) {
  // The numbers outgrow the next smaller type: 300 does not fit a byte, 70000 not 16 bits and
  // 5000000000 not 32. A getter that cuts its value short would show. 1.5 and 2.25 are exact in
  // binary.
  std::unique_ptr<java_sql_ResultSet> r(statement_->executeQuery(
      "SELECT CAST(-5 AS TINYINT) B, CAST(300 AS SMALLINT) S, 70000 I, 5000000000 L, "
      "CAST(1.5 AS REAL) F, CAST(2.25 AS DOUBLE PRECISION) D, 'txt' T, "
      "CAST(12.345 AS DECIMAL(10, 3)) N, TIME '13:14:15' TM, "
      "TIMESTAMP '2000-01-02 03:04:05' TS, TRUE BO, X'0102' BY, DATE '2000-01-02' DA"));
  ASSERT_NE(r, nullptr) << Thrown();
  ASSERT_TRUE(r->next());
  struct Case {
    std::string byIndex;
    std::string byName;
    const char* value;
  };
  // to_string widens bool and byte to int, so true reads "1" and the byte reads as a number, not a
  // character. Floating values get six decimals, as in "1.500000".
  auto number = [](auto value) { return std::to_string(value); };
  // All getters run while the table is built, before the first comparison. An exception left by
  // one of them is caught by the empty-slot check further down.
  const Case cases[] = {
      {number(r->getBoolean(11)), number(r->getBoolean("BO")), "1"},
      {number(r->getByte(1)), number(r->getByte("B")), "-5"},
      {number(r->getShort(2)), number(r->getShort("S")), "300"},
      {number(r->getInt(3)), number(r->getInt("I")), "70000"},
      {number(r->getLong(4)), number(r->getLong("L")), "5000000000"},
      {number(r->getFloat(5)), number(r->getFloat("F")), "1.500000"},
      {number(r->getDouble(6)), number(r->getDouble("D")), "2.250000"},
      {r->getString(7), r->getString("T"), "txt"},
      {Own(r->getBigDecimal(8)), Own(r->getBigDecimal("N")), "12.345"},
      {Own(r->getBigDecimal(8, 1)), Own(r->getBigDecimal("N", 1)), "12.3"},
      {Own(r->getTime(9)), Own(r->getTime("TM")), "13:14:15"},
      {Own(r->getTimestamp(10)), Own(r->getTimestamp("TS")), "2000-01-02 03:04:05.0"},
      {Own(r->getObject(1)), Own(r->getObject("B")), "-5"},
      {Own(r->getObject(7)), Own(r->getObject("T")), "txt"},
      {Drain(r->getBinaryStream(12)), Drain(r->getBinaryStream("BY")), "\x01\x02"},
      {Drain(r->getAsciiStream(7)), Drain(r->getAsciiStream("T")), "txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.byIndex, c.value);
    EXPECT_EQ(c.byName, c.value);
  }
  EXPECT_EQ(Own(r->getDate(13)), "2000-01-02");
  std::vector<std::uint8_t> byIndex, byName;
  // getBytes fills the caller's vector and returns whether it worked, so a failure is not mistaken
  // for an empty value.
  EXPECT_TRUE(r->getBytes(12, byIndex));
  EXPECT_TRUE(r->getBytes("BY", byName));
  EXPECT_EQ(byIndex, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(byName, byIndex);
  EXPECT_EQ(r->findColumn("TS"), 10);
  EXPECT_EQ(r->findColumn("ts"), 10) << "names are found without regard to case";
  EXPECT_FALSE(r->wasNull());
  EXPECT_EQ(Thrown(), "");

  // H2 does not give the UTF-16 stream, and says so.
  EXPECT_EQ(Drain(r->getUnicodeStream(7)), "null");
  // Takes the exception, so the check after the read by name sees one of its own.
  EXPECT_TRUE(ThrownIs("java.sql.SQLFeatureNotSupportedException"));
  EXPECT_EQ(Drain(r->getUnicodeStream("T")), "null");
  EXPECT_TRUE(ThrownIs("java.sql.SQLFeatureNotSupportedException"));
}

TEST_F(JavaSql, AResultSetGetterOfAColumnThatIsNotThereLeavesItsException) {
  std::unique_ptr<java_sql_ResultSet> r(statement_->executeQuery("SELECT 1 ONE"));
  ASSERT_NE(r, nullptr) << Thrown();
  ASSERT_TRUE(r->next());
  // A marker that no getter may touch: the failing getBytes calls must leave the vector as it was.
  std::vector<std::uint8_t> bytes{9};
  // Each gives its neutral answer and leaves the exception, by index and by name.
  const std::function<bool()> getters[] = {
      [&] { return !r->getBoolean(2) && !r->getBoolean("NO"); },
      [&] { return r->getByte(2) == 0 && r->getByte("NO") == 0; },
      [&] { return r->getShort(2) == 0 && r->getShort("NO") == 0; },
      [&] { return r->getInt(2) == 0 && r->getInt("NO") == 0; },
      [&] { return r->getLong(2) == 0 && r->getLong("NO") == 0; },
      [&] { return r->getFloat(2) == 0 && r->getFloat("NO") == 0; },
      [&] { return r->getDouble(2) == 0 && r->getDouble("NO") == 0; },
      [&] { return r->getString(2).empty() && r->getString("NO").empty(); },
      [&] { return !r->getBytes(2, bytes) && !r->getBytes("NO", bytes); },
      [&] { return r->findColumn("NO") == 0; },
      [&] { return Own(r->getBigDecimal(2)) + Own(r->getBigDecimal("NO", 1)) == "nullnull"; },
      [&] { return Own(r->getTime(2)) + Own(r->getTimestamp("NO")) == "nullnull"; },
      [&] { return Own(r->getObject(2)) + Own(r->getObject("NO")) == "nullnull"; },
      [&] { return Drain(r->getAsciiStream(2)) + Drain(r->getBinaryStream("NO")) == "nullnull"; },
      [&] { return Own(r->getDate(2)) + Own(r->getBigDecimal(2, 1)) == "nullnull"; },
  };
  // Index 2 and the name "NO" both miss, as the row has the single column ONE. ThrownIs empties
  // the slot after each entry, so the next one starts clean. It accepts subclasses too, so the
  // driver is free to throw its own kind of SQLException.
  for (std::size_t i = 0; i < std::size(getters); ++i) {
    EXPECT_TRUE(getters[i]()) << i;
    EXPECT_TRUE(ThrownIs("java.sql.SQLException")) << i;
  }
  EXPECT_EQ(bytes, std::vector<std::uint8_t>{9}) << "untouched";
}

TEST_F(JavaSql, ACallableStatementReadsItsOutputByIndex) {
  // The function's result is parameter 1 and its argument parameter 2. The result must be
  // registered before the call runs, and the argument is set like any other parameter.
  std::unique_ptr<java_sql_CallableStatement> call(connection_->prepareCall("{? = CALL ABS(?)}"));
  ASSERT_NE(call, nullptr) << Thrown();
  call->registerOutParameter(1, kTinyInt);
  call->setInt(2, -5);
  call->execute();
  // One output, ABS(-5), is read in several types: as a byte, an object, a decimal padded to scale
  // 2 as "5.00", and an int.
  EXPECT_EQ(call->getByte(1), 5);
  EXPECT_FALSE(call->wasNull());
  EXPECT_EQ(Own(call->getObject(1)), "5");
  EXPECT_EQ(Own(call->getBigDecimal(1, 2)), "5.00");
  EXPECT_EQ(call->getInt(1), 5);
  EXPECT_EQ(Thrown(), "");
  // The call has two parameters, so index 3 is out of range: the byte falls back to 0 and the
  // object to null, each with an exception.
  EXPECT_EQ(call->getByte(3), 0);
  EXPECT_TRUE(ThrownIs("java.sql.SQLException"));
  EXPECT_EQ(Own(call->getObject(3)), "null");
  EXPECT_TRUE(ThrownIs("java.sql.SQLException"));
}

TEST_F(JavaSql, ResultMetaDataNamesTheTableColumnBehindItsLabel) {
  Update("CREATE TABLE T(ID INT)");
  // The table stays empty, as metadata describes the columns and needs no rows. The first column
  // has a name of its own behind the alias; the second is an expression, for which only the label
  // is checked.
  std::unique_ptr<java_sql_ResultSet> r(
      statement_->executeQuery("SELECT ID AS ALIAS, ID + 1 AS NEXT FROM T"));
  ASSERT_NE(r, nullptr) << Thrown();
  std::unique_ptr<java_sql_ResultSetMetaData> meta(r->getMetaData());
  ASSERT_NE(meta, nullptr) << Thrown();
  EXPECT_EQ(meta->getColumnName(1), "ID");
  EXPECT_EQ(meta->getColumnLabel(1), "ALIAS");
  EXPECT_EQ(meta->getColumnLabel(2), "NEXT");
  EXPECT_TRUE(meta->isWritable(1));
  EXPECT_FALSE(meta->isReadOnly(1));
  EXPECT_EQ(Thrown(), "");
  EXPECT_EQ(meta->getColumnName(3), "");
  EXPECT_TRUE(ThrownIs("java.sql.SQLException"));
  // False here means a failed call, not a column that cannot be written, so the exception has to
  // be checked with it.
  EXPECT_FALSE(meta->isWritable(3));
  EXPECT_TRUE(ThrownIs("java.sql.SQLException"));
}

TEST_F(JavaSql, DatabaseMetaDataAnswersAsH2Does) {
  std::unique_ptr<java_sql_DatabaseMetaData> meta(connection_->getMetaData());
  ASSERT_NE(meta, nullptr) << Thrown();
  // Covers whole lists of methods against Java. The fixed answers that follow do not depend on
  // reflection, so they would catch an error common to both sides.
  ExpectAnswersAsJava(*meta);
  // What H2 documents of itself.
  EXPECT_TRUE(meta->allProceduresAreCallable());
  EXPECT_TRUE(meta->allTablesAreSelectable());
  EXPECT_FALSE(meta->supportsPositionedDelete());
  EXPECT_FALSE(meta->usesLocalFilePerTable());
  EXPECT_EQ(Thrown(), "");

  std::unique_ptr<java_sql_ResultSet> catalogs(meta->getCatalogs());
  ASSERT_NE(catalogs, nullptr) << Thrown();
  std::vector<String> names;
  while (catalogs->next()) names.push_back(catalogs->getString("TABLE_CAT"));
  // H2 reports the connected database as its single catalog, so the whole list can be compared.
  EXPECT_EQ(names, std::vector<String>{connection_->getCatalog()});
  catalogs.reset();
  connection_->close();
  // The metadata handle outlives its connection, but a call that needs the database now fails with
  // null and an exception.
  EXPECT_EQ(std::unique_ptr<java_sql_ResultSet>(meta->getCatalogs()), nullptr);
  EXPECT_TRUE(ThrownIs("java.sql.SQLException"));
}

TEST_F(JavaSql, DatabaseMetaDataAnswersAsPostgreSqlDoes) {
  const String driver = "org.postgresql.Driver";
  // SetUp loads H2's driver alone, so PostgreSQL's has to be loaded here before DriverManager can
  // accept its URL.
  ASSERT_NE(std::unique_ptr<java_lang_Class>(java_lang_Class::forName(&driver)), nullptr);
  std::unique_ptr<java_sql_Connection> postgres(java_sql_DriverManager::getConnection(
      "jdbc:postgresql://" + Environment("KYR_TEST_PG_HOST") + ":" +
          Environment("KYR_TEST_PG_PORT") + "/" + Environment("KYR_TEST_PG_DATABASE"),
      Environment("KYR_TEST_PG_USER"), ""));
  ASSERT_NE(postgres, nullptr) << Thrown();
  std::unique_ptr<java_sql_DatabaseMetaData> meta(postgres->getMetaData());
  ASSERT_NE(meta, nullptr) << Thrown();
  ExpectAnswersAsJava(*meta);
  std::unique_ptr<java_sql_ResultSet> catalogs(meta->getCatalogs());
  ASSERT_NE(catalogs, nullptr) << Thrown();
  std::vector<String> names;
  while (catalogs->next()) names.push_back(catalogs->getString(1));
  // A PostgreSQL server holds several databases and lists them as catalogs, so the test looks for
  // its own among them instead of comparing the whole list.
  EXPECT_NE(std::find(names.begin(), names.end(), Environment("KYR_TEST_PG_DATABASE")),
            names.end());
  EXPECT_EQ(Thrown(), "");
  postgres->close();
}

}  // namespace
}  // namespace kyr::test

/*
 * Drives the library's JDBC connections against a PostgreSQL server and checks the outcome with
 * psql, a second and independent client. SetUp creates a database for the test, Open connects to
 * it through PostgreSQL's driver, and a call of Psql runs in a session of its own, so it sees
 * committed work and nothing else. A test mostly prepares tables with Psql, acts through the
 * connection, and then compares the library's status with the server's rows or catalog. The
 * server's host, port and user come from environment variables that must be set. Columns and
 * parameters count from 1, since slot 0 holds none of the statement's own.
 */
#include <stdlib.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jdbc_fixture.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/index.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/table.h"
#include "kyr/engine/value_kind.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/component/reflection.h"
#include "kyr/platform/text/encoding.h"
#include "support/run.h"

// PostgreSQL through its own JDBC driver, on the private server; psql judges what was written.

namespace kyr::test {
namespace {

constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};
// 2^53 + 1 is 9007199254740993, the first whole number that a double cannot hold. A detour through
// a double would turn it into ...992, so an exact comparison shows whether the value stayed an
// integer all the way.
constexpr std::int64_t kBeyondDoubles = (std::int64_t{1} << 53) + 1;

// Throws instead of returning an empty text, so that a missing variable ends the test with its
// name in the message and not later with a malformed URL.
std::string Environment(const char* name) {
  const char* value = getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is not set: run under with-servers");
  return value;
}

// Mixes one-, two- and four-byte UTF-8 sequences and repeats a four-byte one at the very end,
// where a wrong length would cut it. The four-byte character takes two UTF-16 units, so bytes,
// characters and units all differ in number: the text has 70011 bytes. That is also more than a
// 16-bit length can count.
std::string LongText() {
  return "a\xF0\x9F\x98\x80\xC3\xBC" + std::string(70000, 'x') + "\xF0\x9F\x98\x80";
}

// The step of 7 is odd, so 256 neighbouring bytes run through all 256 values before the pattern
// repeats. The first byte is then overwritten with zero, which would end a C string at once.
// `count` must be at least 1 because of that write.
std::vector<std::uint8_t> Bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  bytes[0] = 0;
  return bytes;
}

// High half first, in lower case: 0x1F becomes "1f". Behind a `\x` prefix this is PostgreSQL's hex
// notation for bytea.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

std::vector<std::string> Names(const KyrColumns& columns) {
  std::vector<std::string> names;
  // Slot 0 is skipped but Count() includes it: a table with two columns has a Count() of 3, and
  // its names are at 1 and 2.
  for (std::uint16_t i = 1; i < columns.Count(); ++i) names.push_back(columns.at(i)->name);
  return names;
}

std::vector<std::string> Pairs(const KyrRelation& relation) {
  std::vector<std::string> pairs;
  const KyrColumns& columns = *relation.GetColumns();
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    // A column that is not a relation's pair shows up as "?" in the list, so the comparison fails
    // with a readable difference and not with a null pointer.
    const auto* pair = dynamic_cast<const KyrColumnRelation*>(columns.at(i));
    pairs.push_back(pair ? pair->name + ">" + pair->relatedName : "?");
  }
  return pairs;
}

/// A database of the test's own on the private server, whose user has a schema of its name
/// there, where bare names land.
class JdbcPostgres : public H2Test {
 protected:
  void SetUp() override {
    // The database takes its name from the last part of the temporary folder's path, which keeps
    // the databases of different tests apart. Without a '/' in the path, npos + 1 wraps to 0 and
    // the whole path is used.
    const std::string path = dir_.Path();
    database_ = "kyr_";
    // Letters are lowered and everything but letters and digits becomes '_': a folder "Ab-1" gives
    // "kyr_ab_1". The name goes unquoted into CREATE DATABASE, where the server folds it to lower
    // case, but psql's -d and the JDBC URL take it literally, so it has to be in lower case from
    // the start.
    for (char c : path.substr(path.find_last_of('/') + 1))
      database_ +=
          std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    // Runs in the database "postgres", as the new one cannot be connected to before it exists.
    // template0 lets the encoding differ from that of the server's default template.
    OutputOf({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", "postgres", "-c",
              "CREATE DATABASE " + database_ + " ENCODING 'UTF8' TEMPLATE template0"});
    // The server's default search path begins with the schema named like the session's user. It
    // must exist before a test creates a table by its bare name, or the table would not land
    // there, and the listing by table_schema in the rename test would miss it.
    Psql("CREATE SCHEMA " + Environment("KYR_TEST_PG_USER"));
  }

  /// Texts go untyped, so that the server reads a parameter that the engine described as text
  /// as what its column is.
  KyrConnection* Open() { return Open(Environment("KYR_TEST_PG_USER")); }
  /// As the user, with `options` appended to the URL's query.
  KyrConnection* Open(const std::string& user, const std::string& options = {}) {
    // The query part is already begun with '?', so `options` has to start with '&', as in
    // "&defaultRowFetchSize=20".
    const std::string url = "jdbc:postgresql://" + Environment("KYR_TEST_PG_HOST") + ":" +
                            Environment("KYR_TEST_PG_PORT") + "/" + database_ +
                            "?stringtype=unspecified" + options;
    KyrConnection* connection = environment_->OpenConnection(
        "TYP=JDBC;JDBCDRV=org.postgresql.Driver;URL=\"" + url + "\";UID=" + user + ";PWD=");
    // An ASSERT cannot stand in a function that returns a value. The failure is recorded here and
    // null is still returned, so callers check the pointer before they use it.
    EXPECT_NE(connection, nullptr) << environment_->Status().GetMessage();
    return connection;
  }

  /// The rows that psql prints, fields split at '|', NULL as "null".
  PeerRows Psql(const std::string& sql) const {
    // Without -c, psql reads its statements from standard input, where the long literals of the
    // tests fit. -t and -q leave out headers, row counts and command tags such as "SET", so what
    // remains is rows; -X keeps a user's own psqlrc from changing the format. ON_ERROR_STOP makes
    // psql stop at the first error with a failing exit code.
    const std::string output = OutputOf({"psql", "-X", "-q", "-A", "-t", "-F", "|", "-P",
                                         "null=null", "-v", "ON_ERROR_STOP=1", "-d", database_},
                                        "SET client_encoding = 'UTF8';\n" + sql);
    PeerRows rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      // A row whose single field is an empty text prints as an empty line and is dropped here. A
      // single NULL is kept, since it prints as "null".
      if (line.empty()) continue;
      std::vector<std::string> fields;
      // For "1|null" the first pass finds the bar at 1, stores "1" and goes on at 2. The second
      // finds none, and substr cuts the huge length down to the rest, "null". Fields are not
      // trimmed, so the padding of a char column stays visible; a '|' within a value would split
      // it.
      for (std::size_t start = 0;;) {
        const std::size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      rows.push_back(fields);
    }
    return rows;
  }

  static void Append(KyrTable& table, KyrColumn* column) {
    // Has to be read before the column is appended: with slot 0 and one column in the list,
    // Count() is 2, which is just the position of the next one.
    column->position = table.GetColumns()->Count();
    table.GetColumns()->Append(ODbRef<KyrColumn>(column));
  }

  // Set by SetUp, then used for the psql sessions, for the URL and as the start of the reader
  // role's name.
  std::string database_;
};

XaqAny Value(std::int64_t number) {
  XaqAny value;
  value.setINT64(number);
  return value;
}

TEST_F(JdbcPostgres, ValuesReachTheServerExactlyAndComeBack) {
  Psql(
      "CREATE TABLE t (id int PRIMARY KEY, bi bigint, tx text, b bytea, d date, "
      "ts timestamp(2), n numeric)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold insert(connection->CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  ASSERT_TRUE(insert->Prepare(
      "INSERT INTO t (id, bi, tx, b, d, ts, n) VALUES (?, ?, ?, ?, ?, ?, ?)", false))
      << insert->Status().GetMessage();
  ODbRow& parameters = *insert->GetParameterRow();
  // Seven question marks and slot 0 make eight; the first question mark is parameters[1].
  ASSERT_EQ(parameters.size(), 8u);
  const std::vector<std::uint8_t> bytes = Bytes(20000);
  const ByteSequence sequence(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  const Date day(31, 12, 1999);
  // The last part of Time counts hundredths of a second: 50 is the ".5" that psql prints below,
  // and timestamp(2) has room for both digits.
  const DateTime moment(day, Time(23, 59, 58, 50));
  XaqAny text;
  text.setString(StringToOUString(LongText(), TextEncoding::System));
  XaqAny binary;
  binary.set(&sequence, ByteSequence_getReflection());
  XaqAny date;
  date.set(&day, Date_getReflection());
  XaqAny timestamp;
  timestamp.set(&moment, DateTime_getReflection());
  XaqAny decimal;
  // 1.5 has an exact binary form, so the way from double to numeric adds no digits and psql prints
  // just "1.5".
  decimal.setDouble(1.5);
  const std::vector<XaqAny> values{Value(1), Value(kBeyondDoubles), text, binary, date, timestamp,
                                   decimal};
  for (std::size_t i = 0; i < values.size(); ++i)
    parameters[i + 1]->set(values[i].get(), values[i].getReflection());
  ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  // The prepared statement runs a second time with new values and without another Prepare. The
  // loop below starts at 2 to leave the id alone and sets the other six parameters to void, which
  // has to arrive as NULL in every column type of the table.
  const XaqAny second = Value(2);
  parameters[1]->set(second.get(), second.getReflection());
  for (std::size_t i = 2; i < parameters.size(); ++i)
    parameters[i]->set(nullptr, Void_getReflection());
  ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  insert->Close();

  // A plain numeric holds 1.5 with a scale of its own.
  CursorHold read(Query(*connection, "SELECT bi, n, tx FROM t ORDER BY id"));
  ASSERT_TRUE(read->Status().IsSuccess()) << read->Status().GetMessage();
  // Query leaves the cursor on the first row, which is id 1 by the ORDER BY. The row of NULLs is
  // checked through psql below.
  const ODbRow& row = *read->GetCurrentRow();
  ASSERT_EQ(KindOf(row.getValue(1)), ValueKind::Int64);
  EXPECT_EQ(row.getValue(1).getINT64(), kBeyondDoubles);
  EXPECT_DOUBLE_EQ(ODbVariant(row.getValue(2)).toDouble(), 1.5);
  EXPECT_EQ(row.getValue(3).getString(), StringToOUString(LongText(), TextEncoding::System));
  read->Close();
  connection->Close();

  // The long text and the bytes are compared inside the server, which answers "t", so they need
  // not be printed and parsed. For the second row a comparison with NULL yields NULL, hence "null"
  // and not "f".
  EXPECT_EQ(
      Psql("SELECT id, bi, tx = '" + LongText() + "', b = '\\x" + Hex(bytes) +
           "'::bytea, d, ts, n FROM t ORDER BY id"),
      (PeerRows{{"1", "9007199254740993", "t", "t", "1999-12-31", "1999-12-31 23:59:58.5", "1.5"},
                {"2", "null", "null", "null", "null", "null", "null"}}));
}

TEST_F(JdbcPostgres, DaysBeforeTheGregorianCalendarReachTheServerAsTheyAre) {
  // This row is written by the server itself and tests reading; the row inserted below goes the
  // other way and tests writing.
  Psql(
      "CREATE TABLE t (id int, d date, ts timestamp(2)); "
      "INSERT INTO t VALUES (1, '1000-01-01', '1000-01-01 10:11:12.5')");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold insert(connection->CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  ASSERT_TRUE(insert->Prepare("INSERT INTO t (id, d, ts) VALUES (2, ?, ?)", false))
      << insert->Status().GetMessage();
  // PostgreSQL reckons in the Gregorian calendar for all years, while Java's default calendar is
  // Julian before October 1582. Gregorian 10 March 1500 is 29 February in the Julian count, a day
  // that the Gregorian year 1500 does not have. Writing by one calendar and reading by the other
  // would therefore give another date.
  const Date day(10, 3, 1500);
  const DateTime moment(day, Time(12, 34, 56, 50));
  ODbRow& parameters = *insert->GetParameterRow();
  parameters[1]->set(&day, Date_getReflection());
  parameters[2]->set(&moment, DateTime_getReflection());
  ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  insert->Close();
  EXPECT_EQ(
      Psql("SELECT d, ts FROM t ORDER BY id"),
      (PeerRows{{"1000-01-01", "1000-01-01 10:11:12.5"}, {"1500-03-10", "1500-03-10 12:34:56.5"}}));
  CursorHold read(Query(*connection, "SELECT d, ts FROM t ORDER BY id"));
  ASSERT_TRUE(read->Status().IsSuccess()) << read->Status().GetMessage();
  const ODbRow& row = *read->GetCurrentRow();
  EXPECT_EQ(ODbVariant(row.getValue(1)).toDate(), Date(1, 1, 1000));
  EXPECT_EQ(ODbVariant(row.getValue(2)).toDateTime(),
            DateTime(Date(1, 1, 1000), Time(10, 11, 12, 50)));
}

TEST_F(JdbcPostgres, ANameWithTheSearchEscapeOpensAsThatTable) {
  // The backslash is the usual escape in the name patterns of JDBC's metadata calls. Taken as a
  // pattern, `a\b` means "ab", so the second table is a decoy: its column w would appear instead
  // of id and v.
  Psql("CREATE TABLE \"a\\b\" (id int PRIMARY KEY, v int); CREATE TABLE ab (w int)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("a\\b");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  EXPECT_EQ(Names(*table->GetColumns()), (std::vector<std::string>{"id", "v"}));
  EXPECT_TRUE(table->GetColumns()->Find("id")->flags.Has(kPrimaryKey));
}

TEST_F(JdbcPostgres, RepeatedResultNamesAreNumbered) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(Query(*connection, "SELECT 1 AS id, 2 AS id, 3 AS id"));
  ASSERT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
  const KyrColumns& columns = *cursor->GetResultColumns();
  // The query selects 1, 2 and 3, so a column's position is also its value. This proves that the
  // numbered name leads to the right data and not just to some column.
  for (const auto& [name, position] : {std::pair{"id", 1}, {"id1", 2}, {"id2", 3}}) {
    ASSERT_NE(columns.Find(name), nullptr) << name;
    EXPECT_EQ(columns.Find(name)->position, position) << name;
    EXPECT_EQ(TextOf(cursor->GetCurrentRow()->getValue(columns.Find(name)->position)),
              std::to_string(position));
  }
}

TEST_F(JdbcPostgres, DescribesTablesIndexesAndForeignKeysThatPsqlMade) {
  // In a metadata pattern '_' stands for any one character, so "a_b" would match axb too and bring
  // in its column q. fk2 names p's columns as (d, c), the reverse of the unique constraint, so
  // pairs taken from the order of the index would come out wrong.
  Psql(
      "CREATE TABLE p (a int, b int, c int, d int, PRIMARY KEY (a, b), UNIQUE (c, d));"
      "CREATE TABLE r (x int, y int, z int, w int,"
      " CONSTRAINT fk1 FOREIGN KEY (x, y) REFERENCES p (a, b),"
      " CONSTRAINT fk2 FOREIGN KEY (w, z) REFERENCES p (d, c) ON DELETE CASCADE);"
      "CREATE INDEX ix ON r (x, y DESC);"
      "CREATE TABLE a_b (id bigint, v varchar(20) NOT NULL); CREATE TABLE axb (q int)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);

  KyrTable* words = connection->OpenTable("a_b");
  ASSERT_NE(words, nullptr) << connection->Status().GetMessage();
  EXPECT_EQ(Names(*words->GetColumns()), (std::vector<std::string>{"id", "v"}));
  EXPECT_EQ(words->GetColumns()->at(1)->type, KyrDatabaseType::BigInt);
  EXPECT_FALSE(words->GetColumns()->at(2)->flags.Has(ColumnFlag::Nullable));

  KyrTable* keyed = connection->OpenTable("p");
  ASSERT_NE(keyed, nullptr) << connection->Status().GetMessage();
  EXPECT_TRUE(keyed->GetColumns()->at(1)->flags.Has(kPrimaryKey));
  EXPECT_TRUE(keyed->GetColumns()->at(2)->flags.Has(kPrimaryKey));
  EXPECT_FALSE(keyed->GetColumns()->at(3)->flags.Has(ColumnFlag::PrimaryKey));
  std::set<std::string> names;
  // Collected in a set, since the order in which the indexes are listed is not part of what is
  // tested.
  for (std::uint16_t i = 0; i < keyed->GetIndexCount(); ++i) names.insert(keyed->GetIndexName(i));
  EXPECT_EQ(names, (std::set<std::string>{"p_c_d_key"})) << "the primary key is no index here";
  // The primary key's index is absent from the list above but still opens by its name. p_pkey and
  // p_c_d_key are the names that PostgreSQL gives to unnamed constraints.
  KyrIndex* primary = keyed->OpenIndex("p_pkey");
  ASSERT_NE(primary, nullptr) << keyed->Status().GetMessage();
  EXPECT_TRUE(primary->IsPrimaryKey());
  EXPECT_TRUE(primary->IsUnique());
  KyrIndex* unique = keyed->OpenIndex("p_c_d_key");
  ASSERT_NE(unique, nullptr) << keyed->Status().GetMessage();
  EXPECT_FALSE(unique->IsPrimaryKey());

  KyrTable* referencing = connection->OpenTable("r");
  ASSERT_NE(referencing, nullptr) << connection->Status().GetMessage();
  KyrIndex* index = referencing->OpenIndex("ix");
  ASSERT_NE(index, nullptr) << referencing->Status().GetMessage();
  EXPECT_EQ(Names(*index->GetStoredColumns()), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(index->GetStoredColumns()->at(2)->flags.Has(ColumnFlag::Descending));

  ASSERT_EQ(connection->GetRelationCount(), 2);
  KyrRelation* first = connection->OpenRelation("fk1");
  KyrRelation* second = connection->OpenRelation("fk2");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Pairs(*first), (std::vector<std::string>{"x>a", "y>b"}));
  EXPECT_EQ(Pairs(*second), (std::vector<std::string>{"w>d", "z>c"}));
  EXPECT_EQ(second->GetDeleteRule(), RelationRule::Cascade);
  // Reading the relation again has to replace its pairs. If Refresh added to them, the list below
  // would have four entries.
  EXPECT_TRUE(second->Refresh()) << second->Status().GetMessage();
  EXPECT_EQ(Pairs(*second), (std::vector<std::string>{"w>d", "z>c"}));
}

TEST_F(JdbcPostgres, ColumnsTakeWhatAQueryDescribesOverTheCatalog) {
  Psql(
      "CREATE TABLE m (id serial PRIMARY KEY, price money, name text NOT NULL, n numeric(8,3), "
      "g int GENERATED ALWAYS AS IDENTITY)");
  // The expected values come from the server's catalog. The fourth field is "t" for a column that
  // the server fills: id has a nextval default from serial, g is an identity. A column without a
  // default yields NULL for the LIKE, which coalesce turns into false.
  const PeerRows peer = Psql(
      "SELECT column_name, data_type, is_nullable, coalesce(column_default LIKE 'nextval%', "
      "false) OR is_identity = 'YES' FROM information_schema.columns WHERE table_name = 'm' "
      "ORDER BY ordinal_position");
  ASSERT_EQ(peer.size(), 5u);
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("m");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  const KyrColumns& columns = *table->GetColumns();
  ASSERT_EQ(columns.Count(), peer.size() + 1);
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    const KyrColumn& column = *columns.at(i);
    // psql's rows count from 0 and the columns from 1, so column 1 belongs to peer[0].
    const std::vector<std::string>& expected = peer[i - 1];
    const bool filled = expected[3] == "t";
    EXPECT_EQ(column.name, expected[0]);
    EXPECT_EQ(column.type == KyrDatabaseType::Currency, expected[1] == "money") << column.name;
    EXPECT_EQ(column.flags.Has(ColumnFlag::Nullable), expected[2] == "YES") << column.name;
    EXPECT_EQ(column.flags.Has(ColumnFlag::AutoIncrement), filled) << column.name;
    EXPECT_EQ(column.flags.Has(ColumnFlag::Writable), !filled) << column.name;
  }
  // The money column is shown as a query of it shows it.
  CursorHold query(Query(*connection, "SELECT price FROM m"));
  // The table is empty, but the query still has to describe its result columns.
  ASSERT_NE(query->GetResultColumns(), nullptr) << query->Status().GetMessage();
  EXPECT_EQ(columns.Find("price")->formatKey, query->GetResultColumns()->at(1)->formatKey);
  EXPECT_EQ(columns.Find("n")->scale, 3);
}

TEST_F(JdbcPostgres, AQueryTheUserMayNotRunCostsTheOpenNothing) {
  // Roles belong to the whole server and not to one database, so the role carries the database's
  // name to stay apart from those of other tests.
  const std::string reader = database_ + "_reader";
  Psql("CREATE ROLE " + reader +
       " LOGIN; CREATE TABLE public.secret (a int, b text NOT NULL);"
       "CREATE TABLE public.hidden (c int); CREATE TABLE public.mine (a int);"
       "GRANT ALL ON public.mine TO " +
       reader);
  KyrConnection* connection = Open(reader);
  ASSERT_NE(connection, nullptr);
  // The catalog still describes a table that the user may not read.
  KyrTable* secret = connection->OpenTable("public.secret");
  ASSERT_NE(secret, nullptr) << connection->Status().GetMessage();
  EXPECT_EQ(Names(*secret->GetColumns()), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(secret->GetColumns()->at(2)->flags.Has(ColumnFlag::Nullable));

  // A statement that failed would abort the transaction, and the writes around it with it.
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO public.mine VALUES (1)");
  // This table has not been opened on the connection before, and the user may not read it. In
  // PostgreSQL one failed statement aborts the transaction: a refused query here would make the
  // next insert fail and lose the first one as well.
  KyrTable* hidden = connection->OpenTable("public.hidden");
  ASSERT_NE(hidden, nullptr) << connection->Status().GetMessage();
  Execute(*connection, "INSERT INTO public.mine VALUES (2)");
  ASSERT_TRUE(connection->CommitTrans()) << connection->Status().GetMessage();
  connection->Close();
  EXPECT_EQ(Psql("SELECT a FROM public.mine ORDER BY a"), (PeerRows{{"1"}, {"2"}}));
}

TEST_F(JdbcPostgres, AWriteAfterTheTransactionIsKeptAsWithoutOne) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, "CREATE TABLE t (id int)");
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO t VALUES (1)");
  ASSERT_TRUE(connection->CommitTrans());
  // With the transaction over, this insert has to commit by itself. psql would not see the row if
  // the connection had silently stayed in a transaction.
  Execute(*connection, "INSERT INTO t VALUES (2)");
  // Seen from outside while the connection stays open.
  EXPECT_EQ(Psql("SELECT id FROM t ORDER BY id"), (PeerRows{{"1"}, {"2"}}));
  // Checked once more after closing, so that a close that rolls back would show.
  connection->Close();
  EXPECT_EQ(Psql("SELECT id FROM t ORDER BY id"), (PeerRows{{"1"}, {"2"}}));
}

TEST_F(JdbcPostgres, AnAlterationAfterATransactionRunsAndOneWithoutAutoCommitIsRefused) {
  // A second connection that waits for a lock gives up rather than wait for ever.
  Psql("ALTER DATABASE " + database_ + " SET lock_timeout = '5s'; CREATE TABLE t (v int)");
  // Opened after the ALTER DATABASE, because such a setting applies to sessions that start later.
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO t VALUES (1)");
  ASSERT_TRUE(connection->CommitTrans());
  KyrTable* table = connection->OpenTable("t");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  Append(*table, connection->CreateColumn("w", KyrDatabaseType::Integer, 10, 0,
                                          ColumnFlags{ColumnFlag::Nullable}));
  // ALTER TABLE needs an exclusive lock on t. Any lock left over from the committed insert would
  // block a second connection until lock_timeout ends the wait, and the update would fail.
  EXPECT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_EQ(Psql("SELECT column_name FROM information_schema.columns WHERE table_name = 't' "
                 "ORDER BY ordinal_position"),
            (PeerRows{{"v"}, {"w"}}));

  // Without auto-commit every statement runs in a transaction, whose locks the second
  // connection would wait for.
  connection->SetAutoCommit(false);
  ASSERT_FALSE(connection->IsAutoCommit());
  Psql("CREATE TABLE u (v int)");
  table = connection->OpenTable("u");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  Append(*table, connection->CreateColumn("w", KyrDatabaseType::Integer, 10, 0,
                                          ColumnFlags{ColumnFlag::Nullable}));
  EXPECT_FALSE(table->Update());
  // S1010 is ODBC's state for a call out of sequence. It tells a refusal by the library from a
  // lock timeout, for which PostgreSQL has the state 55P03.
  EXPECT_EQ(table->Status().GetSQLState(), "S1010");
}

TEST_F(JdbcPostgres, DroppingAnIndexInATransactionKeepsTheWorkAroundIt) {
  Psql(
      "CREATE TABLE t (v int); CREATE INDEX t_v ON t (v); CREATE TABLE k (v int UNIQUE);"
      "CREATE TABLE log (n int)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO log VALUES (1)");
  // Two cases that need different statements: t_v is a plain index, while k_v_key belongs to a
  // UNIQUE constraint, and PostgreSQL refuses DROP INDEX for that one. A refused attempt would
  // abort the transaction, so trying one way and then the other would lose the first log row.
  for (const auto& [table, index] : {std::pair{"t", "t_v"}, {"k", "k_v_key"}}) {
    KyrTable* opened = connection->OpenTable(table);
    ASSERT_NE(opened, nullptr) << connection->Status().GetMessage();
    KyrIndex* dropped = opened->OpenIndex(index);
    ASSERT_NE(dropped, nullptr) << opened->Status().GetMessage();
    EXPECT_TRUE(dropped->Drop()) << index << ": " << dropped->Status().GetMessage();
  }
  Execute(*connection, "INSERT INTO log VALUES (2)");
  EXPECT_TRUE(connection->CommitTrans()) << connection->Status().GetMessage();
  EXPECT_EQ(Psql("SELECT n FROM log ORDER BY n"), (PeerRows{{"1"}, {"2"}}));
  EXPECT_EQ(Psql("SELECT indexname FROM pg_indexes WHERE tablename IN ('t', 'k')"), PeerRows{});
}

TEST_F(JdbcPostgres, ACommitAfterAFailedStatementTellsThatTheServerRolledBack) {
  Psql("CREATE TABLE log (n int)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO log VALUES (1)");
  EXPECT_FALSE(connection->ExecuteSQL("INSERT INTO nosuch VALUES (1)"));
  // PostgreSQL answers the COMMIT of an aborted transaction with a rollback and not with an error.
  // Success here would tell the caller that row 1 was kept when it is gone.
  EXPECT_FALSE(connection->CommitTrans());
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_FALSE(connection->Status().GetMessage().empty());
  // The failed commit must leave the connection in a state where a rollback still succeeds, as
  // callers usually roll back after an error.
  EXPECT_TRUE(connection->RollbackTrans()) << connection->Status().GetMessage();
  EXPECT_EQ(Psql("SELECT n FROM log"), PeerRows{});
  // The connection goes on as without transactions.
  Execute(*connection, "INSERT INTO log VALUES (2)");
  ASSERT_TRUE(connection->BeginTrans());
  Execute(*connection, "INSERT INTO log VALUES (3)");
  EXPECT_TRUE(connection->CommitTrans()) << connection->Status().GetMessage();
  EXPECT_EQ(Psql("SELECT n FROM log ORDER BY n"), (PeerRows{{"2"}, {"3"}}));
}

TEST_F(JdbcPostgres, CreatesAltersAndRenamesAsTheCatalogShows) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  // PostgreSQL folds unquoted names to lower case, so the upper-case names in this test reach the
  // catalog unchanged only if the library quotes them.
  KyrTable* table = connection->CreateTable("T");
  ASSERT_NE(table, nullptr);
  const ColumnFlags nullable{ColumnFlag::Nullable};
  Append(*table, connection->CreateColumn("ID", KyrDatabaseType::Integer, 10, 0, kPrimaryKey));
  Append(*table, connection->CreateColumn("NAME", KyrDatabaseType::VarChar, 20, 0, nullable));
  Append(*table, connection->CreateColumn("CODE", KyrDatabaseType::Char, 5, 0, nullable));
  Append(*table, connection->CreateColumn("AMOUNT", KyrDatabaseType::Numeric, 8, 3, nullable));
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  const std::string columns =
      "SELECT column_name, data_type, character_maximum_length, numeric_precision, "
      "numeric_scale FROM information_schema.columns WHERE table_name = '";
  const std::string order = "' ORDER BY ordinal_position";
  // The precision of an integer is given in binary digits, so the catalog says 32 whatever
  // precision the column was created with, here 10.
  EXPECT_EQ(Psql(columns + "T" + order),
            (PeerRows{{"ID", "integer", "null", "32", "0"},
                      {"NAME", "character varying", "20", "null", "null"},
                      {"CODE", "character", "5", "null", "null"},
                      {"AMOUNT", "numeric", "null", "8", "3"}}));
  // Ends inside an open literal that the caller completes: with `T"'::regclass` it reads
  // '"T"'::regclass. The inner quotes keep the upper-case name from being folded.
  const std::string key =
      "SELECT a.attname FROM pg_constraint c JOIN pg_attribute a ON a.attrelid = c.conrelid AND "
      "a.attnum = ANY (c.conkey) WHERE c.contype = 'p' AND c.conrelid = '\"";
  EXPECT_EQ(Psql(key + "T\"'::regclass"), (PeerRows{{"ID"}}));
  Execute(*connection, "INSERT INTO \"T\" VALUES (1, 'one', 'a', 1.5), (2, 'two', 'b', 2)");

  // In place: the rows stay.
  table->GetColumns()->Find("NAME")->length = 40;
  Append(*table, connection->CreateColumn("EXTRA", KyrDatabaseType::Integer, 10, 0, nullable));
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();

  // A change that the server refuses half-way takes back what went before it.
  table->GetColumns()->Find("NAME")->length = 60;
  // PostgreSQL has no automatic cast from character to integer, so this change is refused. The
  // longer NAME alone would be accepted; that the catalog still says 40 shows that the update is
  // all or nothing.
  table->GetColumns()->Find("CODE")->type = KyrDatabaseType::Integer;
  EXPECT_FALSE(table->Update());
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(Psql(columns + "T" + order),
            (PeerRows{{"ID", "integer", "null", "32", "0"},
                      {"NAME", "character varying", "40", "null", "null"},
                      {"CODE", "character", "5", "null", "null"},
                      {"AMOUNT", "numeric", "null", "8", "3"},
                      {"EXTRA", "integer", "null", "32", "0"}}));

  // Sets the two columns back to what the server still holds, so that Rename starts from an object
  // that agrees with the table.
  table->GetColumns()->Find("NAME")->length = 40;
  table->GetColumns()->Find("CODE")->type = KyrDatabaseType::Char;
  ASSERT_TRUE(table->Rename("U")) << table->Status().GetMessage();
  connection->Close();
  // char(5) pads "a" with four blanks and numeric(8,3) prints three decimals. EXTRA is null
  // because it was added after the rows were inserted.
  EXPECT_EQ(
      Psql("SELECT \"ID\", \"NAME\", \"CODE\", \"AMOUNT\", \"EXTRA\" FROM \"U\" ORDER BY 1"),
      (PeerRows{{"1", "one", "a    ", "1.500", "null"}, {"2", "two", "b    ", "2.000", "null"}}));
  EXPECT_EQ(Psql("SELECT count(*) FROM information_schema.tables WHERE table_name = 'T'"),
            (PeerRows{{"0"}}));
  EXPECT_EQ(Psql(key + "U\"'::regclass"), (PeerRows{{"ID"}}));
}

TEST_F(JdbcPostgres, ARenameWhoseOldTableCannotGoLeavesNoCopy) {
  Psql(
      "CREATE TABLE p (a int PRIMARY KEY); CREATE TABLE r (x int REFERENCES p);"
      "INSERT INTO p VALUES (1)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("p");
  ASSERT_NE(table, nullptr) << connection->Status().GetMessage();
  // r refers to p, so the server refuses to drop p without CASCADE. The rename has to fail as a
  // whole: no table q remains, and p keeps its row.
  EXPECT_FALSE(table->Rename("q"));
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
  connection->Close();
  EXPECT_EQ(Psql("SELECT table_name FROM information_schema.tables WHERE table_schema = '" +
                 Environment("KYR_TEST_PG_USER") + "' ORDER BY 1"),
            (PeerRows{{"p"}, {"r"}}));
  EXPECT_EQ(Psql("SELECT a FROM p"), (PeerRows{{"1"}}));
}

TEST_F(JdbcPostgres, AnotherThreadCancelsASleepAndTheConnectionWorksOn) {
  KyrConnection* connection = Open();
  // The first connection is busy with the sleep, so the other thread needs one of its own to ask
  // the server about it.
  KyrConnection* watcher = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_NE(watcher, nullptr);
  CursorHold cursor(connection->CreateCursor(1, 0));
  std::atomic<bool> done{false};
  // A cancel before the statement runs cancels nothing: wait until the server shows it.
  std::thread canceller([&] {
    // Polls until the main thread reports that Open has returned, so Cancel may be called more
    // than once. The LIKE pattern is anchored at the start, so the watcher's own query, which
    // begins with "SELECT count", does not count itself.
    while (!done.load()) {
      CursorHold running(Query(*watcher,
                               "SELECT count(*) FROM pg_stat_activity WHERE state = "
                               "'active' AND query LIKE 'SELECT pg_sleep%'"));
      if (TextOf(running->GetCurrentRow()->getValue(1)) == "1") cursor->Cancel();
    }
  });
  const bool opened =
      cursor->Open("SELECT pg_sleep(60)", false, KyrCursor::kKeep, KyrCursor::kKeep);
  // The thread is joined before anything is checked. A std::thread destroyed while still joinable
  // ends the whole process, so no ASSERT may return from the test between its start and the join.
  done = true;
  canceller.join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Cancelled);
  CursorHold next(Query(*connection, "SELECT 1"));
  EXPECT_TRUE(next->Status().IsSuccess()) << next->Status().GetMessage();
  EXPECT_EQ(TextOf(next->GetCurrentRow()->getValue(1)), "1");
}

// The server's backend ends under the connection, in the middle of a fetch and of a
// transaction: every later call fails with status 13, never "no data", and everything closes.
class JdbcLostServer : public JdbcPostgres {
 protected:
  /// The server's process of a connection, as the connection itself reports it.
  static std::string BackendOf(KyrConnection& connection) {
    CursorHold cursor(Query(connection, "SELECT pg_backend_pid()"));
    // PostgreSQL has no backend with process number 0, so Terminate then gets "f" from the server
    // and reports the failure.
    if (!cursor.get() || !cursor->GetCurrentRow()) return "0";
    return TextOf(cursor->GetCurrentRow()->getValue(1));
  }

  /// Ends the backend from a session of its own, as an administrator or a crash would.
  void Terminate(const std::string& pid) const {
    const PeerRows rows = Psql("SELECT pg_terminate_backend(" + pid + ")");
    EXPECT_EQ(rows, PeerRows{{"t"}});
  }
};

TEST_F(JdbcLostServer, InTheMiddleOfAFetch) {
  constexpr int kRows = 5000;
  Psql("CREATE TABLE big AS SELECT generate_series(1, " + std::to_string(kRows) + ") AS id");
  // Outside auto-commit the driver reads a result in portions of 20 rows from the server.
  KyrConnection* connection = Open(Environment("KYR_TEST_PG_USER"), "&defaultRowFetchSize=20");
  ASSERT_NE(connection, nullptr);
  // Asked while the connection still works, as it is the connection itself that reports its
  // process.
  const std::string backend = BackendOf(*connection);
  ASSERT_TRUE(connection->BeginTrans()) << connection->Status().GetMessage();
  CursorHold cursor(Query(*connection, "SELECT id FROM big ORDER BY id"));
  ASSERT_NE(cursor.get(), nullptr);
  // Starts at 1 because the open cursor already stands on the first row. Nine moves lead to row
  // 10, still inside the first portion of 20, so the rest of that portion may arrive even after
  // the backend has ended.
  int read = 1;
  for (; read < 10; ++read) ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
  Terminate(backend);
  while (cursor->Move(KyrCursorPosition::Next, 1)) ++read;
  // The loop ends because a move fails and not because the rows run out. The status has to say so,
  // and the row count must not pass for final, or a caller would take the part for the whole
  // table.
  EXPECT_LT(read, kRows);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << cursor->Status().GetMessage();
  EXPECT_FALSE(cursor->IsRowCountFinal());
  // Rows that were already read stay reachable without the server.
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::First, 0)) << cursor->Status().GetMessage();
  EXPECT_EQ(TextOf(cursor->GetCurrentRow()->getValue(1)), "1");
  cursor->Close();
  EXPECT_FALSE(connection->RollbackTrans());
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
  connection->Close();
  EXPECT_EQ(Psql("SELECT COUNT(*) FROM big"), PeerRows{{std::to_string(kRows)}});
}

TEST_F(JdbcLostServer, InTheMiddleOfATransaction) {
  Psql("CREATE TABLE t (id int PRIMARY KEY); INSERT INTO t VALUES (1)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  const std::string backend = BackendOf(*connection);
  ASSERT_TRUE(connection->BeginTrans()) << connection->Status().GetMessage();
  ASSERT_TRUE(connection->ExecuteSQL("INSERT INTO t VALUES (2)"))
      << connection->Status().GetMessage();
  Terminate(backend);
  // Row 2 was inserted but not committed, so the server discards it when the backend ends. This
  // insert and the commit must both fail, and psql finds row 1 alone at the end.
  EXPECT_FALSE(connection->ExecuteSQL("INSERT INTO t VALUES (3)"));
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_FALSE(connection->CommitTrans()) << "a commit that cannot reach the server succeeded";
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
  CursorHold cursor(connection->CreateCursor(1, 0));
  // A lost connection may give no cursor at all, which CursorHold allows. If there is one, opening
  // it has to fail with an error and not look like an empty table.
  if (cursor.get()) {
    EXPECT_FALSE(cursor->Open("SELECT id FROM t", false, KyrCursor::kKeep, KyrCursor::kKeep));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  }
  // The connection goes before its cursor.
  connection->Close();
  EXPECT_EQ(Psql("SELECT id FROM t ORDER BY id"), PeerRows{{"1"}});
}

}  // namespace
}  // namespace kyr::test

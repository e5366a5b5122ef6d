#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kyr/cursor/row.h"
#include "kyr/engine/variant.h"
#include "oracle7_fixture.h"

namespace kyr::test {
namespace {

// Unmatched rows and NULL keys on every side, so that a missing or misplaced mark shows.
constexpr const char* kFixture =
    "CREATE TABLE a (id integer, k integer, v integer); "
    "CREATE TABLE b (id integer, k integer, w integer); "
    "CREATE TABLE c (id integer, k integer, x integer); "
    "INSERT INTO a VALUES (1, 10, 1), (2, 20, 2), (3, NULL, 3), (4, 40, 4); "
    "INSERT INTO b VALUES (11, 10, 1), (12, 10, 9), (13, 30, 3), (14, NULL, 4), (15, 40, 4); "
    "INSERT INTO c VALUES (21, 10, 0), (22, NULL, 0), (23, 40, 0)";

class Oracle7Joins : public Oracle7Test {
 protected:
  void SetUp() override {
    Oracle7Test::SetUp();
    // The base SetUp has already made the account's schema and put it on the search path, so the
    // unqualified CREATE TABLE statements land there. It has to run first.
    Pg(kFixture);
  }

  /// The rows of a statement through the driver, with the translate option and parameters.
  PgRows Driver(KyrConnection& connection, const std::string& sql,
                const std::vector<std::int32_t>& parameters = {}) {
    // The hold keeps the cursor alive until its rows are copied out as text, and releases it on
    // every return path.
    CursorHold cursor(connection.CreateCursor(1, 0x08));
    EXPECT_TRUE(cursor->Prepare(sql, false)) << sql << ": " << cursor->Status().GetMessage();
    // Slot 0 of the parameter row belongs to no marker, so a statement with two markers has a row
    // of size 3. Checking the size first keeps the writes to slot i + 1 inside the row.
    if (cursor->GetParameterRow()->size() != parameters.size() + 1) {
      ADD_FAILURE() << sql << ": " << cursor->GetParameterRow()->size() - 1 << " parameters";
      return {};
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      XaqAny value;
      value.setINT32(parameters[i]);
      AssignValue(*(*cursor->GetParameterRow())[i + 1], value);
    }
    EXPECT_TRUE(cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep))
        << sql << ": " << cursor->Status().GetMessage();
    return Rows(*cursor.get());
  }

  /// The text that the server received last for a SELECT.
  static std::string LastSelect() {
    for (int i = ReceivedCount() - 1; i >= 0; --i) {
      if (Received(i).starts_with("SELECT A.") || Received(i).starts_with("SELECT *"))
        return Received(i);
    }
    return {};
  }
};

// Compares rows in sequence, so the ORDER BY of a case has to fix the order. For the first case, A
// rows 1 and 4 find partners while 2 (no such key) and 3 (NULL key) do not, which gives (1,11),
// (1,12), (2,null), (3,null), (4,15).
TEST_F(Oracle7Joins, RowsAndColumnOrderAreThoseOfTheCallersStatement) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  struct Case {
    const char* caller;  // what the driver gets
    const char* direct;  // the same without braces or markers, run on PostgreSQL
    // Values in the order of the markers in `caller`; `direct` has the same values written in
    // place.
    std::vector<std::int32_t> parameters;
  };
  // The case with parameters {1, 4} shows why ON and WHERE must stay apart: B.W > 1 drops B row 11
  // only as a partner, while A.ID < 4 drops whole rows. The result is (1,12), (2,null), (3,null).
  // Put into WHERE without a mark, the first condition would also lose A rows 2 and 3.
  const Case cases[] = {
      {"SELECT A.ID, B.ID FROM A LEFT OUTER JOIN B ON A.K = B.K ORDER BY 1, 2",
       "SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k ORDER BY 1, 2",
       {}},
      {"SELECT A.ID, B.ID FROM A RIGHT OUTER JOIN B ON A.K = B.K ORDER BY 1, 2",
       "SELECT a.id, b.id FROM a RIGHT JOIN b ON a.k = b.k ORDER BY 1, 2",
       {}},
      {"SELECT A.ID, B.ID, C.ID FROM A LEFT OUTER JOIN B ON A.K = B.K LEFT OUTER JOIN C ON "
       "B.K = C.K ORDER BY 1, 2, 3",
       "SELECT a.id, b.id, c.id FROM a LEFT JOIN b ON a.k = b.k LEFT JOIN c ON b.k = c.k ORDER "
       "BY 1, 2, 3",
       {}},
      {"SELECT A.ID, B.ID FROM {oj A LEFT OUTER JOIN B ON A.K = B.K} ORDER BY 1, 2",
       "SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k ORDER BY 1, 2",
       {}},
      {"SELECT A.ID, B.ID FROM A LEFT OUTER JOIN B ON A.K = B.K AND A.V = B.W ORDER BY 1, 2",
       "SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k AND a.v = b.w ORDER BY 1, 2",
       {}},
      {"SELECT A.ID, B.ID FROM A LEFT OUTER JOIN B ON B.K = A.K ORDER BY 1, 2",
       "SELECT a.id, b.id FROM a LEFT JOIN b ON b.k = a.k ORDER BY 1, 2",
       {}},
      {"SELECT A.ID, B.ID FROM A LEFT OUTER JOIN B ON A.K = B.K WHERE A.ID = 1 OR A.ID = 3 "
       "ORDER BY 1, 2",
       "SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k WHERE a.id = 1 OR a.id = 3 ORDER BY 1, 2",
       {}},
      {"SELECT A.ID, B.ID FROM A INNER JOIN B ON A.K = B.K ORDER BY 1, 2",
       "SELECT a.id, b.id FROM a JOIN b ON a.k = b.k ORDER BY 1, 2",
       {}},
      {"SELECT * FROM A LEFT OUTER JOIN B ON A.K = B.K ORDER BY 1, 4",
       "SELECT * FROM a LEFT JOIN b ON a.k = b.k ORDER BY 1, 4",
       {}},
      {"SELECT A.ID, B.ID FROM A LEFT OUTER JOIN B ON A.K = B.K AND B.W > ? WHERE A.ID < ? "
       "ORDER BY 1, 2",
       "SELECT a.id, b.id FROM a LEFT JOIN b ON a.k = b.k AND b.w > 1 WHERE a.id < 4 ORDER BY 1, 2",
       {1, 4}},
      {"SELECT A.ID, B.ID, C.ID FROM A LEFT OUTER JOIN (B LEFT OUTER JOIN C ON B.K = C.K) ON "
       "A.K = B.K ORDER BY 1, 2, 3",
       "SELECT a.id, b.id, c.id FROM a LEFT JOIN (b LEFT JOIN c ON b.k = c.k) ON a.k = b.k ORDER "
       "BY 1, 2, 3",
       {}},
      {"SELECT A.ID, B.ID, C.ID FROM A RIGHT OUTER JOIN B ON A.K = B.K RIGHT OUTER JOIN C ON "
       "B.K = C.K ORDER BY 1, 2, 3",
       "SELECT a.id, b.id, c.id FROM a RIGHT JOIN b ON a.k = b.k RIGHT JOIN c ON b.k = c.k ORDER "
       "BY 1, 2, 3",
       {}},
      {"SELECT A.ID, B.ID, C.ID FROM A INNER JOIN B ON A.K = B.K LEFT OUTER JOIN C ON B.K = C.K "
       "WHERE A.V = ? ORDER BY 1, 2, 3",
       "SELECT a.id, b.id, c.id FROM a JOIN b ON a.k = b.k LEFT JOIN c ON b.k = c.k WHERE a.v = 1 "
       "ORDER BY 1, 2, 3",
       {1}},
      // The ON condition moves behind the derived table: its marker must keep its value.
      {"SELECT A.ID, B.ID, D.ID FROM A INNER JOIN B ON A.K = B.K AND B.K = ?, (SELECT C.ID "
       "FROM C WHERE C.X = ?) D ORDER BY 1, 2, 3",
       "SELECT a.id, b.id, d.id FROM a JOIN b ON a.k = b.k AND b.k = 10, (SELECT c.id FROM c "
       "WHERE c.x = 0) d ORDER BY 1, 2, 3",
       {10, 0}},
      {"SELECT A.ID, B.ID, D.ID FROM A LEFT OUTER JOIN B ON A.K = B.K AND B.W > ?, (SELECT "
       "C.ID FROM C WHERE C.ID < ?) D WHERE A.ID < ? ORDER BY 1, 2, 3",
       "SELECT a.id, b.id, d.id FROM a LEFT JOIN b ON a.k = b.k AND b.w > 1, (SELECT c.id FROM "
       "c WHERE c.id < 23) d WHERE a.id < 4 ORDER BY 1, 2, 3",
       {1, 23, 4}},
      // Each optional table hangs on one other table.
      {"SELECT A.ID, B.ID, C.ID FROM A LEFT OUTER JOIN B ON A.K = B.K RIGHT OUTER JOIN C ON "
       "C.K = A.K ORDER BY 1, 2, 3",
       "SELECT a.id, b.id, c.id FROM a LEFT JOIN b ON a.k = b.k RIGHT JOIN c ON c.k = a.k ORDER "
       "BY 1, 2, 3",
       {}},
      {"SELECT A.ID, B.ID, C.ID FROM A RIGHT OUTER JOIN B ON A.K = B.K LEFT OUTER JOIN C ON "
       "A.K = C.K ORDER BY 1, 2, 3",
       "SELECT a.id, b.id, c.id FROM a RIGHT JOIN b ON a.k = b.k LEFT JOIN c ON a.k = c.k ORDER "
       "BY 1, 2, 3",
       {}},
  };
  for (const Case& c : cases) {
    const PgRows expected = Pg(c.direct);
    // An empty expectation would also match a driver that returns nothing, so a case must yield at
    // least one row.
    ASSERT_FALSE(expected.empty()) << c.direct;
    // Only the failure message uses LastSelect, to show the translated statement beside the
    // caller's.
    EXPECT_EQ(Driver(*connection, c.caller, c.parameters), expected) << c.caller << "\n"
                                                                     << LastSelect();
  }
}

/// A random chain of joins over A, B, C, E and A once more as Z, with markers in ON, WHERE and
/// a derived table, and the same statement with the values in place for PostgreSQL.
struct GeneratedJoin {
  std::string caller;
  std::string direct;
  std::vector<std::int32_t> values;
};

// Builds both texts in step. `text` collects what the two have in common, and each marker flushes
// it to both before adding "?" to one and the number to the other. Table names come from a
// shuffled list, and a condition names only tables that are already joined at that point, so the
// statement is valid for PostgreSQL whatever is drawn.
GeneratedJoin GenerateJoin(std::mt19937& random) {
  struct Table {
    const char* name;   // as the conditions name it
    const char* value;  // the column that is not a key
    const char* from;   // as the FROM list names it
  };
  // Z is table A under a second name, so `from` is "A Z" while conditions say Z.K. This brings in
  // statements that read one table twice.
  std::vector<Table> tables = {
      {"A", "V", "A"}, {"B", "W", "B"}, {"C", "X", "C"}, {"E", "Y", "E"}, {"Z", "V", "A Z"}};
  // The first `count` entries after the shuffle are the joined tables. std::shuffle may use the
  // generator differently in another standard library, so the same seed can give other statements
  // there.
  std::shuffle(tables.begin(), tables.end(), random);
  // Answers a number from 0 to n - 1; n must be greater than zero.
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Two to four tables, so at least one of the five is left out.
  const int count = 2 + pick(3);
  GeneratedJoin join;
  std::string text;
  // Records a value and writes its marker. The calls must come in the order of the text, since
  // values[i] is later bound to the marker number i + 1. Clearing `text` keeps the flushed part
  // from being written a second time.
  auto marker = [&](std::int32_t value) {
    join.values.push_back(value);
    join.direct += text + std::to_string(value);
    join.caller += text + "?";
    text.clear();
  };
  std::string list;
  for (int i = 0; i < count; ++i) list += std::string(i ? ", " : "") + tables[i].name + ".ID";
  const int derived = pick(6);  // 0: a derived table first, 1: last, else none
  // Q.ID stands last in the select list even when Q comes first in FROM, so the two orders can
  // differ.
  if (derived < 2) list += ", Q.ID";
  auto derive = [&] {
    text += "(SELECT C.ID FROM C WHERE C.ID < ";
    // C has the ids 21 to 23, so a limit of 21 leaves the derived table empty and 24 keeps all
    // three rows. With an empty Q the whole result is empty, which is a valid outcome here because
    // only equality is tested.
    marker(21 + pick(4));
    text += ") Q";
  };
  text = "SELECT " + list + " FROM ";
  if (derived == 0) {
    derive();
    text += ", ";
  }
  text += tables[0].from;
  for (int i = 1; i < count; ++i) {
    const char* types[] = {" INNER JOIN ", " LEFT OUTER JOIN ", " RIGHT OUTER JOIN "};
    const Table& right = tables[i];
    // Any earlier table may be the partner, not just the neighbour: with i = 3 it is one of the
    // first three. This yields both chains and stars.
    const Table& left = tables[pick(i)];
    text += types[pick(3)] + std::string(right.from) + " ON ";
    // The key comparison is written in either order, because the mark belongs to the optional
    // table and not to one side of the equals sign.
    text += pick(2) ? std::string(left.name) + ".K = " + right.name + ".K"
                    : std::string(right.name) + ".K = " + left.name + ".K";
    // Four of the six draws add a second condition; 4 and 5 add none. Whether the driver can
    // express it depends on the join type: a value compared with the left table fits a RIGHT join,
    // where that table is optional, but in a LEFT join it names only the kept table and there is
    // no column to mark.
    switch (pick(6)) {
      case 0:
        text += " AND " + std::string(right.name) + "." + right.value + " > ";
        marker(pick(5));
        break;
      case 1:
        text += " AND " + std::string(left.name) + "." + left.value + " < ";
        marker(pick(5));
        break;
      case 2:
        text += " AND " + std::string(left.name) + "." + left.value + " = " + right.name + "." +
                right.value;
        break;
      case 3: {
        // This may be another table than `left` once i is 2 or more. The new table is then
        // compared with two tables, which is one way to reach a refusal in a LEFT join.
        const Table& other = tables[pick(i)];
        text += " AND " + std::string(other.name) + "." + other.value + " <= " + right.name + "." +
                right.value;
        break;
      }
      default:
        break;
    }
  }
  if (derived == 1) {
    text += ", ";
    derive();
  }
  if (pick(2)) {
    // A limit on an optional table also removes the rows where that table is NULL, so a filter
    // that ran before the join instead of after it would show.
    const Table& table = tables[pick(count)];
    text += " WHERE " + std::string(table.name) + ".ID < ";
    // The limit is 3 or 4, which cuts through the ids of A and Z, or 12 to 23, which keeps all of
    // those and cuts through B or C. For example, B.ID < 13 keeps 11 and 12.
    marker(pick(2) ? 3 + pick(2) : 12 + pick(12));
  }
  text += " ORDER BY ";
  // Sorts by every selected column, Q included, so rows that tie are identical and two correct
  // results cannot differ in order. Three joined tables and a derived one give ORDER BY 1, 2, 3,
  // 4.
  for (int i = 0; i < count + (derived < 2 ? 1 : 0); ++i)
    text += std::string(i ? ", " : "") + std::to_string(i + 1);
  // What follows the last marker still has to go to both texts; without any marker this is the
  // whole statement.
  join.caller += text;
  join.direct += text;
  return join;
}

TEST_F(Oracle7Joins, GeneratedJoinsGiveTheServersRowsOrAreRefusedUnsent) {
  // E is needed by GenerateJoin but is not in the common fixture, as the date test makes an E of
  // its own. It too has a NULL key.
  Pg("CREATE TABLE e (id integer, k integer, y integer); "
     "INSERT INTO e VALUES (31, 20, 2), (32, 40, 1), (33, NULL, 5), (34, 10, 3)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  std::mt19937 random(28);
  int accepted = 0;
  int refused = 0;
  for (int n = 0; n < 200; ++n) {
    const GeneratedJoin join = GenerateJoin(random);
    // Taken before Prepare, so that a statement sent by any of the steps counts against a refusal.
    const int before = ReceivedCount();
    CursorHold cursor(connection->CreateCursor(1, 0x08));
    // The steps are chained through `ok`: no value is bound unless the row has a slot for it, and
    // nothing is opened after a failure.
    bool ok = cursor->Prepare(join.caller, false) &&
              cursor->GetParameterRow()->size() == join.values.size() + 1;
    for (std::size_t i = 0; ok && i < join.values.size(); ++i) {
      XaqAny value;
      value.setINT32(join.values[i]);
      AssignValue(*(*cursor->GetParameterRow())[i + 1], value);
    }
    ok = ok && cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep);
    if (!ok) {
      ++refused;
      // A wrong number of parameters also leads here, and then fails the test unless the cursor
      // reports an error, so a miscounted marker cannot pass as a refusal.
      EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << join.caller;
      EXPECT_EQ(ReceivedCount(), before) << join.caller << " sent " << Received(ReceivedCount() - 1)
                                         << ": " << cursor->Status().GetMessage();
      continue;
    }
    ++accepted;
    EXPECT_EQ(Rows(*cursor.get()), Pg(join.direct)) << join.caller << "\n" << LastSelect();
  }
  // Both roads are taken.
  EXPECT_GT(accepted, 50);
  // The two counts add up to 200, so both must lie between 51 and 149. Without these limits a
  // driver that refused everything would pass.
  EXPECT_GT(refused, 50);
}

TEST_F(Oracle7Joins, TheServerReceivesMarkedConditionsInTheJoinsPlace) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Driver(*connection,
         "SELECT A.ID, B.ID FROM A LEFT OUTER JOIN B ON A.K = B.K AND A.V = B.W WHERE A.ID = 1 "
         "OR A.ID = 3");
  const std::string owner = User();
  // The caller's WHERE needs its own parentheses: AND binds tighter than OR, so without them A.ID
  // = 3 alone would let a row through, paired with every row of B. B is the optional table and is
  // marked in both comparisons.
  EXPECT_EQ(LastSelect(), "SELECT A.ID, B.ID FROM " + owner + ".A, " + owner +
                              ".B WHERE (A.K = B.K (+) AND A.V = B.W (+)) AND (A.ID = 1 OR A.ID "
                              "= 3)");
  Driver(*connection,
         "SELECT A.ID, B.ID FROM A RIGHT OUTER JOIN B ON B.K = A.K AND A.V > ? WHERE B.ID < ?",
         {1, 14});
  // In a RIGHT join the marks move to A, also in the comparison with a marker. The markers become
  // :a1 and :a2 in the order of the values, 1 for the join and 14 for the filter.
  EXPECT_EQ(LastSelect(), "SELECT A.ID, B.ID FROM " + owner + ".A, " + owner +
                              ".B WHERE (B.K = A.K (+) AND A.V (+) > :a1) AND (B.ID < :a2)");
}

TEST_F(Oracle7Joins, WhatTheMarksCannotSayIsRefusedAndNothingIsSent) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  // The first eight use a join form or condition that has no marked equivalent. A.V = 1, for
  // instance, names only the kept table and offers no column to mark, and a bare W does not say
  // which table it belongs to. The others fail because of how the joins combine.
  const char* refused[] = {
      "SELECT A.ID FROM A FULL OUTER JOIN B ON A.K = B.K",
      "SELECT A.ID FROM A LEFT OUTER JOIN B ON A.K = B.K OR A.V = B.W",
      "SELECT A.ID FROM A LEFT OUTER JOIN B ON A.K = B.K AND A.V = 1",
      "SELECT A.ID FROM A LEFT OUTER JOIN B ON A.K = W",
      "SELECT A.ID FROM A LEFT OUTER JOIN B ON A.K IN (B.K, 1)",
      "SELECT A.ID FROM A NATURAL JOIN B",
      "SELECT A.ID FROM A INNER JOIN B USING (K)",
      "SELECT A.ID FROM A LEFT OUTER JOIN B ON A.K = (SELECT MAX(K) FROM C WHERE C.K = B.K)",
      // The inner join among the optional tables would drop the rows that A keeps.
      "SELECT A.ID FROM A LEFT OUTER JOIN (B INNER JOIN C ON B.K = C.K) ON A.K = B.K",
      "SELECT A.ID FROM A INNER JOIN B ON A.K = B.K RIGHT OUTER JOIN C ON B.K = C.K",
      "SELECT A.ID FROM A LEFT OUTER JOIN (B CROSS JOIN C) ON A.K = B.K AND A.V = C.X",
      // B would hang on both A and C.
      "SELECT A.ID FROM A LEFT OUTER JOIN B ON A.K = B.K RIGHT OUTER JOIN C ON B.K = C.K",
      "SELECT A.ID FROM A LEFT OUTER JOIN B ON A.K = B.K LEFT OUTER JOIN C ON A.K = C.K AND "
      "B.K = C.K",
      "SELECT A.ID FROM A LEFT OUTER JOIN (B LEFT OUTER JOIN C ON B.K = C.K) ON A.K = C.K",
      // One comparison would name two optional tables.
      "SELECT A.ID FROM A RIGHT OUTER JOIN B ON A.K = B.K RIGHT OUTER JOIN C ON A.V = B.W AND "
      "B.K = C.K",
      // A derived table's join cannot be said either.
      "SELECT A.ID FROM A, (SELECT B.K FROM B INNER JOIN C ON B.K = C.K) D WHERE A.K = D.K",
  };
  for (const char* sql : refused) {
    const int before = ReceivedCount();
    CursorHold cursor(connection->CreateCursor(1, 0x08));
    // Either step may refuse. Because of the short circuit, Open runs only after a successful
    // Prepare.
    EXPECT_FALSE(cursor->Prepare(sql, false) && cursor->Open(KyrCursor::kKeep, KyrCursor::kKeep))
        << sql;
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << sql;
    EXPECT_EQ(ReceivedCount(), before) << sql << " sent " << Received(ReceivedCount() - 1);
  }
}

TEST_F(Oracle7Joins, TheServerRefusesATableOuterJoinedToTwoAndAPredicateOnTwoOptionalTables) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  struct Case {
    const char* sql;
    std::int32_t code;
  };
  // In the first two cases one table is marked against two others (B against A and C, then C
  // against A and B), which is error 1417. In the third both sides of one comparison are marked,
  // which is 1468.
  const Case cases[] = {
      {"SELECT A.ID FROM A, B, C WHERE A.K = B.K (+) AND B.K (+) = C.K", 1417},
      {"SELECT A.ID FROM A, B, C WHERE A.K = C.K (+) AND B.K = C.K (+)", 1417},
      {"SELECT A.ID FROM A, B, C WHERE A.K (+) = B.K (+)", 1468},
  };
  for (const Case& c : cases) {
    CursorHold cursor(connection->CreateCursor(1, 0x01));
    EXPECT_FALSE(cursor->Open(c.sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) << c.sql;
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error) << c.sql;
    EXPECT_EQ(cursor->Status().GetNativeError(), c.code) << c.sql;
  }
  // One table outer-joined to one other, twice over, still runs.
  CursorHold chain(connection->CreateCursor(1, 0x01));
  EXPECT_TRUE(chain->Open("SELECT A.ID FROM A, B, C WHERE A.K = B.K (+) AND B.K = C.K (+)", false,
                          KyrCursor::kKeep, KyrCursor::kKeep))
      << chain->Status().GetMessage();
}

TEST_F(Oracle7Joins, DateEscapesCompareAsTextOrStandAsStrings) {
  Pg("CREATE TABLE e (id integer, hired timestamp(0)); INSERT INTO e VALUES (1, '1999-12-31 "
     "23:59:58'), (2, '1999-12-31 08:00:00'), (3, '2000-01-01 23:59:58')");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  struct Case {
    const char* caller;
    const char* direct;
  };
  // Rows 1 and 2 share the day and rows 1 and 3 the time, so each escape has a near miss. The {d}
  // case gives 1 and 2, the {ts} case only 1, and the last case only 1 as well, since row 3 has
  // the right time but is not before 2000.
  const Case cases[] = {
      {"SELECT ID FROM E WHERE HIRED = {d '1999-12-31'} ORDER BY ID",
       "SELECT id FROM e WHERE hired::date = '1999-12-31' ORDER BY id"},
      {"SELECT ID FROM E WHERE {ts '1999-12-31 23:59:58'} = HIRED ORDER BY ID",
       "SELECT id FROM e WHERE hired = '1999-12-31 23:59:58' ORDER BY id"},
      {"SELECT ID FROM E WHERE HIRED < {ts '2000-01-01 00:00:00'} AND {t '23:59:58'} = HIRED "
       "ORDER BY ID",
       "SELECT id FROM e WHERE hired < '2000-01-01' AND hired::time = '23:59:58' ORDER BY id"},
  };
  for (const Case& c : cases) {
    const PgRows expected = Pg(c.direct);
    ASSERT_FALSE(expected.empty()) << c.direct;
    EXPECT_EQ(Driver(*connection, c.caller), expected) << c.caller;
  }
  Driver(*connection, "SELECT ID FROM E WHERE HIRED = {d '1999-12-31'}");
  // Reads the last statement directly, as LastSelect does not look for texts that start with
  // SELECT ID. TO_CHAR cuts off the time of day; a plain comparison with the date would miss both
  // rows of that day.
  EXPECT_EQ(Received(ReceivedCount() - 1),
            "SELECT ID FROM " + User() + ".E WHERE TO_CHAR(HIRED, 'YYYY-MM-DD') = '1999-12-31'");
  // Anywhere else an escape is the string of its date.
  CursorHold insert(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(insert->Prepare("INSERT INTO E VALUES (4, {ts '2001-02-03 04:05:06'})", false))
      << insert->Status().GetMessage();
  ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  EXPECT_EQ(Pg("SELECT hired FROM e WHERE id = 4"), (PgRows{{"2001-02-03 04:05:06"}}));
}

}  // namespace
}  // namespace kyr::test

// Random sequences of cursor edits, appends and deletes, with another connection changing and
// deleting rows in between, judged row by row by the data source's own program: a change that
// succeeds leaves the row exactly as asked, one that fails writes nothing.

#include <iterator>
#include <map>
#include <optional>
#include <random>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"

namespace kyr::test {
namespace {

using RandomEdits = OdbcTest;

// What the model expects of a row apart from its id; an empty optional stands for NULL.
struct Row {
  std::optional<std::string> name;
  std::optional<int> n;
  std::optional<std::string> note;
};

// Must produce the same text as the SELECT in peerRow, since the two are compared as strings. The
// note is cut to its length and first three characters: 9000 times 'a' shows as "9000:aaa".
std::string Show(const Row& r) {
  return (r.name ? *r.name : "<null>") + "|" + (r.n ? std::to_string(*r.n) : "<null>") + "|" +
         (r.note ? std::to_string(r.note->size()) + ":" + r.note->substr(0, 3) : "<null>");
}

// Keeps a model of the table beside the real one. Each step may first change a row through the
// peer, then appends, edits or deletes through the cursor, and compares the peer's view of that
// row with the model. The seed fixes the random numbers, and the trace names seed and step of a
// mismatch.
TEST_P(RandomEdits, MatchThePeer) {
  const std::string t = Name("rnd");
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Peer("DROP TABLE IF EXISTS " + t);
    Peer("CREATE TABLE " + t +
         " (id INTEGER PRIMARY KEY, name VARCHAR(300) DEFAULT 'dflt', n INTEGER DEFAULT 7,"
         " note TEXT)");
    std::map<int, Row> model;
    for (int id = 1; id <= 5; ++id) {
      Peer("INSERT INTO " + t + " VALUES (" + std::to_string(id) + ", 'r" + std::to_string(id) +
           "', " + std::to_string(id) + ", 'x')");
      model[id] = Row{"r" + std::to_string(id), id, "x"};
    }
    CursorRef cursor = Query("SELECT id, name, n, note FROM " + t + " ORDER BY id");
    ASSERT_TRUE(cursor) << seed;
    std::mt19937 rnd(seed);
    auto pick = [&](int k) { return static_cast<int>(rnd() % k); };
    // Appended ids start well above the first five. Edits and deletes through the cursor aim at
    // ids 1 to 5 only, while the peer may pick appended rows as well.
    int nextId = 100;
    // Each column is coalesced because one NULL would turn the whole concatenation into NULL. A
    // row that does not exist gives "", which Show never produces.
    auto peerRow = [&](int id) {
      const std::string s = PeerQuery(
          "SELECT COALESCE(name, '<null>') || '|' || COALESCE(CAST(n AS VARCHAR(9)), '<null>') "
          "|| '|' || COALESCE(CAST(LENGTH(note) AS VARCHAR(9)) || ':' || SUBSTR(note, 1, 3), "
          "'<null>') FROM " +
          t + " WHERE id = " + std::to_string(id));
      return s;
    };
    // Walks from the first row. The bound of 60 is ample, as a seed has at most 5 rows plus 25
    // appended ones.
    auto seek = [&](int id) {
      if (!cursor->Move(KyrCursorPosition::First, 0)) return false;
      for (int i = 0; i < 60; ++i) {
        if (IntOf(cursor->GetCurrentRow(), 1) == id) return true;
        if (!cursor->Move(KyrCursorPosition::Next, 1)) return false;
      }
      return false;
    };
    for (int step = 0; step < 25; ++step) {
      // Another connection changes or deletes a row now and then.
      if (pick(4) == 0 && !model.empty()) {
        auto it = model.begin();
        std::advance(it, pick(static_cast<int>(model.size())));
        if (pick(2) == 0) {
          Peer("DELETE FROM " + t + " WHERE id = " + std::to_string(it->first));
          model.erase(it);
        } else {
          Peer("UPDATE " + t + " SET n = 1000 WHERE id = " + std::to_string(it->first));
          // Cursor edits write 0 to 499, so 1000 marks a peer's change. An edit that leaves n
          // alone must still find it there afterwards.
          it->second.n = 1000;
        }
      }
      const int kind = pick(3);
      const std::string trace = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      // Stores the chosen value in the expected row and returns the same value for the cursor, so
      // the two cannot drift apart. It is NULL, short or long for the text columns; the long name
      // of 250 characters still fits VARCHAR(300).
      auto value = [&](int column, Row& r) -> XaqAny {
        const int v = pick(3);
        if (column == 3) {
          if (v == 0) return (r.n = std::nullopt, XaqAny());
          const int x = pick(500);
          r.n = x;
          return Int(x);
        }
        std::optional<std::string>& field = column == 2 ? r.name : r.note;
        if (v == 0) return (field = std::nullopt, XaqAny());
        std::string s = v == 1 ? "v" + std::to_string(pick(100))
                               : std::string(column == 2 ? 250 : 9000, 'a' + pick(26));
        field = s;
        return Text(s);
      };
      if (kind == 0) {  // append
        const int id = nextId++;
        // Columns the append does not set are expected to take the table's defaults; note has none
        // and stays NULL.
        Row r{"dflt", 7, std::nullopt};
        ASSERT_TRUE(cursor->AppendRow()) << trace << cursor->Status().GetMessage();
        SetValue(cursor->GetCurrentRow(), 1, Int(id));
        for (int column = 2; column <= 4; ++column)
          if (pick(2)) SetValue(cursor->GetCurrentRow(), column, value(column, r));
        const bool ok = cursor->UpdateRow();
        const std::string got = peerRow(id);
        if (ok) {
          EXPECT_EQ(got, Show(r)) << trace << " append " << id;
          model[id] = r;
        } else {
          EXPECT_TRUE(cursor->Status().IsError()) << trace;
          EXPECT_EQ(got, "") << trace << " failed append wrote " << cursor->Status().GetMessage();
          cursor->CancelRow();
        }
      } else {
        // Edit or delete a row the cursor has (perhaps one the peer deleted).
        const int id = 1 + pick(5);
        if (!seek(id)) continue;
        // The cursor can still stand on a row that the model has already lost to the peer.
        // Changing such a row must fail.
        const bool gone = !model.count(id);
        const std::string before = peerRow(id);
        if (kind == 1) {
          Row r = gone ? Row{} : model[id];
          ASSERT_TRUE(cursor->EditRow()) << trace << cursor->Status().GetMessage();
          bool any = false;
          // Each column has an even chance, so about one edit in eight sets nothing, and its
          // outcome is not judged.
          for (int column = 2; column <= 4; ++column)
            if (pick(2)) {
              any = true;
              SetValue(cursor->GetCurrentRow(), column, value(column, r));
            }
          const bool ok = cursor->UpdateRow();
          const std::string got = peerRow(id);
          if (!any) {
            // Nothing was asked of this row.
          } else if (ok) {
            EXPECT_FALSE(gone) << trace << " edit of a deleted row answered TRUE";
            EXPECT_EQ(got, Show(r))
                << trace << " edit " << id << " " << cursor->Status().GetSQLState();
            if (!gone) model[id] = r;
          } else {
            EXPECT_TRUE(cursor->Status().IsError()) << trace;
            // The row read just before the edit already holds the peer's changes, and is "" for a
            // deleted row, so one comparison covers both.
            EXPECT_EQ(got, before) << trace << " failed edit wrote";
            cursor->CancelRow();
          }
        } else {
          const bool ok = cursor->DeleteRow();
          const std::string got = peerRow(id);
          if (ok) {
            EXPECT_FALSE(gone) << trace << " delete of a deleted row answered TRUE";
            EXPECT_EQ(got, "") << trace << " delete " << id;
            model.erase(id);
          } else {
            EXPECT_TRUE(cursor->Status().IsError()) << trace;
            EXPECT_EQ(got, before) << trace << " failed delete wrote";
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Odbc, RandomEdits, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace kyr::test

// A pack or an alteration whose clean-up fails leaves no scratch file that passes for a table,
// and says what it left.
#include <cerrno>
#include <filesystem>

#include "file/dbase/dbase_fixture.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/messages.h"
#include "kyr/file/dbase/connection.h"
#include "kyr/platform/io/fault_injection.h"

namespace kyr::test {
namespace {

// Runs table packs and alterations against a small seeded dBase folder while one chosen file call
// fails, then checks which files remain and what the status says. The set-up builds the folder
// once per test, and each pass of a test's loop copies it into a new folder, so damage from one
// pass cannot reach the next. Faults are switched on just before the operation and off before the
// results are examined. The failing call moves from the first onwards until a pass makes fewer
// calls than its number, which means no fault struck.
class ScratchFiles : public DbaseTest {
 protected:
  void SetUp() override {
    KyrDBFTable* table = Create(
        "t", {{"NAME", KyrDatabaseType::VarChar, 8}, {"NOTE", KyrDatabaseType::LongVarChar}});
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(Insert(*table, {Cell::Str("ann"), Cell::Str("memo")}));
    ASSERT_TRUE(Insert(*table, {Cell::Str("bob")}));
    // The deleted record gives a pack something to drop, taking the table from two records to one;
    // the second test tells packed from unpacked files by that count.
    ASSERT_TRUE(Delete(*table, 2));
    ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
    // The tests copy the folder's files byte for byte, so the connection that wrote them is closed
    // first.
    Connection()->Close();
  }

  /// The names of the folder's files that begin as the library's scratch files do.
  static std::vector<std::string> Scratch(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename();
      // A reverse search limited to position 0 can match only at the start, so a name with these
      // letters further in is not collected.
      if (name.rfind("kyr", 0) == 0) names.push_back(name);
    }
    return names;
  }
};

TEST_F(ScratchFiles, AFailedRemovalLeavesNoScratchTableAndIsReported) {
  struct Change {
    const char* name;
    bool (*run)(KyrConnection&, KyrDBFTable&);
  };
  for (const Change& change :
       {Change{"pack", [](KyrConnection&, KyrDBFTable&t) { return t.Compress(); }},
        Change{"alter", [](KyrConnection&c, KyrDBFTable&t) {
                 ODbRef<KyrColumn> added(c.CreateColumn("EXTRA", KyrDatabaseType::VarChar, 4, 0,
                                                        ColumnFlags{ColumnFlag::Nullable}));
                 // The count before the append is the zero-based place the new column will take:
                 // with three entries present, it gets position 3.
                 added->position = t.GetColumns()->Count();
                 t.GetColumns()->Append(added);
                 return t.Update();
               }}}) {
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << change.name << ", unlink " << n << " failed");
      TempDir run;
      for (const auto& [file, bytes] : dir.Snapshot()) WriteFile(run / file, bytes);
      KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + run.Path());
      ASSERT_NE(connection, nullptr);
      auto* table = dynamic_cast<KyrDBFTable*>(connection->OpenTable("t"));
      ASSERT_NE(table, nullptr);
      sys::InjectFaults(
          {.calls = sys::SystemCalls{sys::SystemCall::Unlink}, .nth = n, .error = EIO});
      const bool done = change.run(*connection, *table);
      // Read right after the change, so that only its own unlinks are counted.
      const std::uint64_t counted = sys::CountedCalls();
      sys::StopFaults();
      const KyrStatus status = table->Status();
      const std::vector<std::string> left = Scratch(run.Path());
      for (const std::string& name : left)
        EXPECT_NE(name.substr(name.size() - 4), ".dbf") << name << " passes for a table";
      // A file left behind by a change that succeeded is named in the status, which is then
      // no plain success; one that failed says so.
      if (!left.empty() && done) {
        EXPECT_EQ(status.GetCode(), KyrStatusCode::SuccessWithInfo) << left[0];
        for (const std::string& name : left)
          EXPECT_NE(status.GetMessage().find(name), std::string::npos)
              << name << ": " << status.GetMessage();
      }
      if (!done) {
        EXPECT_EQ(status.GetCode(), KyrStatusCode::Error);
      }
      std::vector<std::string> tables;
      for (std::uint16_t i = 0; i < connection->GetTableCount(); ++i)
        tables.push_back(connection->GetTableName(i));
      // Holds for failed changes too: the original table must still be listed, and nothing else
      // beside it.
      EXPECT_EQ(tables, std::vector<std::string>{"t"});
      connection->Close();
      // If the change makes three unlinks, the pass with n = 4 counts 3, runs undisturbed and must
      // succeed; this ends the loop.
      if (counted < n) {
        EXPECT_TRUE(done) << status.GetMessage();
        break;
      }
    }
  }
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// Packing that completed but could not open the new files says so, not that it did not pack.
TEST_F(ScratchFiles, APackThatCannotReopenSaysItPacked) {
  // Guards against an empty pass: without one run that packed and then failed, the checks on that
  // case would never have been made.
  bool seen = false;
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "open " << n << " failed");
    TempDir run;
    for (const auto& [file, bytes] : dir.Snapshot()) WriteFile(run / file, bytes);
    KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + run.Path());
    ASSERT_NE(connection, nullptr);
    // Injected after the connection is opened, so n counts only the opens made by the pack
    // command.
    sys::InjectFaults({.calls = sys::SystemCalls{sys::SystemCall::Open}, .nth = n, .error = EIO});
    connection->DoCmd(KyrDBFConnection::kCompressCommand, {});
    const std::uint64_t counted = sys::CountedCalls();
    sys::StopFaults();
    // Only plain success counts as done; success with information falls on the other side, where
    // the message is checked.
    const bool done = connection->Status().GetCode() == KyrStatusCode::Success;
    const String message = connection->Status().GetMessage();
    connection->Close();
    // Byte 4 of a dBase header is the low byte of the record count: 2 before the pack, 1 after it.
    const bool packed = static_cast<std::uint8_t>(ReadFile(run / "t.dbf")[4]) == 1;
    const String notPacked = KyrResId(KyrMessage::TablesNotPacked);
    // The text is compared only up to its first placeholder mark, since what follows varies with
    // the tables named.
    const bool saysNotPacked =
        message.find(notPacked.substr(0, notPacked.find('#'))) != std::string::npos;
    if (packed && !done) {
      seen = true;
      EXPECT_FALSE(saysNotPacked) << message;
      EXPECT_NE(message.find(": t."), std::string::npos) << message;
    }
    if (!packed) {
      EXPECT_TRUE(saysNotPacked) << message;
    }
    if (done) {
      EXPECT_TRUE(packed);
    }
    if (counted < n) break;
  }
  EXPECT_TRUE(seen) << "no run failed in reopening";
}

}  // namespace
}  // namespace kyr::test

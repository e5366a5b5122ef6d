// A table create with a failed file call writes over no file that stands under the table's
// names and leaves nothing of its own; one that reports success leaves a table that another
// program's reader reads.
#include <cerrno>
#include <filesystem>

#include "file/dbase/dbase_fixture.h"
#include "kyr/engine/columns.h"
#include "kyr/platform/io/fault_injection.h"

namespace kyr::test {
namespace {

class CreateFaults : public DbaseTest {};

TEST_F(CreateFaults, AFailedCallWritesOverNothingAndLeavesNothing) {
  using enum sys::SystemCall;
  struct Folder {
    const char* name;
    std::map<std::string, std::string> files;
  };
  const Folder folders[] = {
      {"an empty folder", {}},
      {"a table file of another program", {{"t.dbf", "not for a create to replace"}}},
      {"a memo file without its table", {{"t.dbt", "memos that no table names yet"}}},
      {"an empty table file", {{"t.dbf", ""}}},
  };
  for (const bool memo : {false, true}) {
    const auto create = [&](const TempDir& folder) {
      KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + folder.Path());
      KyrTable* table = connection ? connection->CreateTable("t") : nullptr;
      if (!table) return std::pair(connection, table);
      table->GetColumns()->Append(ODbRef<KyrColumn>(connection->CreateColumn(
          "NAME", KyrDatabaseType::VarChar, 5, 0, ColumnFlags{ColumnFlag::Nullable})));
      if (memo)
        table->GetColumns()->Append(ODbRef<KyrColumn>(connection->CreateColumn(
            "NOTE", KyrDatabaseType::LongVarChar, 0, 0, ColumnFlags{ColumnFlag::Nullable})));
      return std::pair(connection, table);
    };
    // What a create without a fault writes, as the other reader reads it; the date of the last
    // change (bytes 1 to 3) is left out of the comparisons.
    const auto undated = [](std::string bytes) { return bytes.replace(1, 3, 3, '\0'); };
    TempDir model;
    {
      const auto [connection, table] = create(model);
      ASSERT_NE(table, nullptr);
      ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
      connection->Close();
    }
    ASSERT_EQ(Python(model, "t = dbf.Table('" + model / "t.dbf" +
                                "'); t.open(dbf.READ_ONLY)\n"
                                "print(t.field_names, len(t))\n"),
              memo ? "['name', 'note'] 0\n" : "['name'] 0\n");
    std::filesystem::remove(model / "script.py");
    std::map<std::string, std::string> created = model.Snapshot();
    created["t.dbf"] = undated(created["t.dbf"]);
    for (const Folder& folder : folders) {
      for (const sys::SystemCall call : {Stat, Open, Write, Sync, Close, Rename, Link, Unlink}) {
        for (std::uint64_t n = 1;; ++n) {
          SCOPED_TRACE(testing::Message()
                       << folder.name << (memo ? ", with" : ", without") << " a memo column, call "
                       << n << " of kind " << static_cast<int>(call) << " failed");
          TempDir run;
          for (const auto& [file, bytes] : folder.files) WriteFile(run / file, bytes);
          const auto [connection, table] = create(run);
          ASSERT_NE(table, nullptr);
          sys::InjectFaults({.calls = sys::SystemCalls{call}, .nth = n, .error = EIO});
          const bool done = table->Update();
          const std::uint64_t counted = sys::CountedCalls();
          sys::StopFaults();
          const String message = table->Status().GetMessage();
          connection->Close();
          // Only an empty table file may be replaced, and a memo file only by a table without
          // memos, which leaves it alone.
          const auto there = [&](const char* file) { return folder.files.count(file) != 0; };
          const bool vacant =
              (!there("t.dbf") || folder.files.at("t.dbf").empty()) && !(memo && there("t.dbt"));
          std::map<std::string, std::string> now = run.Snapshot();
          if (done) {
            EXPECT_TRUE(vacant) << "a create wrote over a file";
            std::map<std::string, std::string> expected = created;
            if (!memo && there("t.dbt")) expected["t.dbt"] = folder.files.at("t.dbt");
            if (now.count("t.dbf")) now["t.dbf"] = undated(now["t.dbf"]);
            EXPECT_TRUE(now == expected) << "a create that says it is done left other files";
          } else {
            EXPECT_TRUE(now == folder.files) << message;
          }
          if (counted < n) {
            EXPECT_EQ(done, vacant) << message;
            break;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kyr::test

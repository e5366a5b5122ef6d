/*
 * Runs database documents on disk against a test source, and checks how tables, views, queries and
 * statuses behave as documents are created, opened, altered and closed. A test usually fills
 * `source`, creates and opens the document at `path`, and then compares three views of the same
 * state: the object list of the database, the names its connection offers and the raw storages in
 * the file. Faults are injected either into the system's write call or into the source's listing,
 * to show what survives a failure. Since opening a database that is still open returns the same
 * object, tests that need a fresh load call `Close` before `Reopen`.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cursor/cursor_fixture.h"
#include "engine/schema_fixture.h"
#include "kyr/cursor/parse_tree_iterator.h"
#include "kyr/document/database.h"
#include "kyr/document/database_impl.h"
#include "kyr/document/query.h"
#include "kyr/document/storage_dir.h"
#include "kyr/engine/command_parser.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/table.h"
#include "kyr/engine/view.h"
#include "kyr/engine/workspace.h"
#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/fault_injection.h"
#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/sql/parser.h"
#include "platform/storage/gsf.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GsfCat;
using test::GsfList;

constexpr std::uint32_t kTableKey = 2349;  // the hash of "Table"
const test::TestColumn kId{"ID", KyrDatabaseType::Integer, 0, 0, {}};

// Whether the file holds the storage of a table of that name.
bool HasTableStorage(const std::string& file, const std::string& name) {
  // The lookup goes by number, not by name: a table is expected at "2349/" followed by the hash of
  // its name. A storage that was moved to another number because its own was taken is not found
  // this way.
  return GsfList(file).count(std::to_string(kTableKey) + "/" +
                             std::to_string(KyrStorageDir::Hash(name))) == 1;
}

// The names that the connection offers, without reading them from the source again.
std::vector<std::string> OfferedNames(const KyrConnection& connection) {
  std::vector<std::string> names;
  // The first empty name ends the list, so the loop relies on the connection answering an index
  // past its last table with an empty string.
  for (std::uint16_t i = 0; !connection.GetTableName(i).empty(); ++i)
    names.push_back(connection.GetTableName(i));
  return names;
}

// `environment` and `source` come from the base fixture. `source` plays the server: its maps
// decide which tables, results and limits exist, and it logs the statements that reach it.
class DatabaseObjects : public test::EngineTest {
 protected:
  // Creates the document at `path` and opens it. A function that returns a value cannot use the
  // ASSERT macros, so a failure is only recorded here and the caller must check for null before
  // going on.
  KyrDatabase* Open(const std::string& connect = test::kTestConnect) {
    EXPECT_TRUE(environment->CreateDatabase(path, "D", connect))
        << environment->Status().GetMessage();
    return Reopen();
  }
  // Loads the document from its file only if the database was closed before; one that is still
  // open comes back as the same object with its present state.
  KyrDatabase* Reopen() {
    KyrDatabase* database = environment->OpenDatabase(path);
    EXPECT_NE(database, nullptr) << environment->Status().GetMessage();
    return database;
  }
  // Asks the database for its own list, which comes from the document. It can differ from what the
  // source has, as after a save that failed or with a table filter.
  std::vector<std::string> DocumentTables(KyrDatabase& database) {
    std::vector<std::string> names;
    for (std::uint16_t i = 0; i < database.GetObjectCount(DBObject::Table); ++i)
      names.push_back(database.GetObjectName(DBObject::Table, i));
    return names;
  }

  // Must stay declared before `path`, because members are initialised in order of declaration and
  // `path` is built from it.
  test::TempDir dir;
  const std::string path = dir / "objects.kyr";
};

// Three contents are tried in turn at the same path: no bytes, plain text, and a well-formed
// compound file that holds nothing but a foreign member. Each must give null, an error naming the
// file, and unchanged bytes.
TEST_F(DatabaseObjects, AFileThatIsNoDocumentIsRefusedByItsOwnNameAndLeftAlone) {
  test::WriteFile(dir / "member", "text");
  test::GsfCreate(dir / "other.kyr", {dir / "member"});  // a compound file of another program
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"empty", ""}, Case{"no compound file", "no compound file"},
                        Case{"another program's", test::ReadFile(dir / "other.kyr")}}) {
    SCOPED_TRACE(c.what);
    test::WriteFile(path, c.bytes);
    EXPECT_EQ(environment->OpenDatabase(path), nullptr);
    EXPECT_EQ(environment->Status().GetCode(), KyrStatusCode::Error);
    EXPECT_NE(environment->Status().GetMessage().find("objects.kyr"), String::npos)
        << environment->Status().GetMessage();
    EXPECT_EQ(test::ReadFile(path), c.bytes);
  }
}

TEST_F(DatabaseObjects, TablesKeepTheirStoragesThroughCreateRenameAndDrop) {
  // Present in the source before the document opens, so it is listed first and later serves as a
  // name that is already taken for the rename.
  source.tables["OTHER"] = {};
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  auto* table = static_cast<KyrTable*>(database->CreateObject(DBObject::Table, "EMP"));
  ASSERT_NE(table, nullptr) << database->Status().GetMessage();
  test::AddColumn(*table, kId);

  // A save that fails leaves the table new and the file as it was; the next Update registers.
  const std::string before = test::ReadFile(path);
  {
    // The first write within these braces fails. The fault ends with the scope, so the second
    // `Update` below runs undisturbed and can show that the table was still fit to be saved.
    sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 1});
    EXPECT_FALSE(table->Update());
  }
  EXPECT_TRUE(table->Status().IsError());
  EXPECT_TRUE(table->IsNew());
  EXPECT_EQ(test::ReadFile(path), before);
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  EXPECT_TRUE(HasTableStorage(path, "EMP"));
  EXPECT_EQ(DocumentTables(*database), (std::vector<std::string>{"OTHER", "EMP"}));
  EXPECT_EQ(database->CreateObject(DBObject::Table, "EMP"), nullptr);
  EXPECT_EQ(database->Status().GetSQLState(), "42001");

  // Renaming onto a taken name gives the same state, 42001, as creating a duplicate. The source
  // must not have been touched either, hence the look at its EMP entry.
  EXPECT_FALSE(table->Rename("OTHER"));
  EXPECT_EQ(table->Status().GetSQLState(), "42001");
  EXPECT_EQ(source.tables.count("EMP"), 1u);
  ASSERT_TRUE(table->Rename("STAFF")) << table->Status().GetMessage();
  // The storage number derives from the name, so a rename has to make the new entry appear and the
  // old one vanish; checking just one would miss a leftover copy.
  EXPECT_TRUE(HasTableStorage(path, "STAFF"));
  EXPECT_FALSE(HasTableStorage(path, "EMP"));
  EXPECT_TRUE(database->HasObject(DBObject::Table, "STAFF"));

  // Keeps a reference across `Drop`, since the status of the table is still read afterwards if the
  // assertion fails.
  QwRef<KyrTable> held(table);
  ASSERT_TRUE(table->Drop()) << table->Status().GetMessage();
  EXPECT_FALSE(HasTableStorage(path, "STAFF"));
  EXPECT_EQ(DocumentTables(*database), (std::vector<std::string>{"OTHER"}));

  // A table that outlives its database no longer reaches it.
  QwRef<KyrTable> other(static_cast<KyrTable*>(database->OpenObject(DBObject::Table, "OTHER")));
  ASSERT_TRUE(other);
  database->Close();
  EXPECT_EQ(other->GetDatabase(), nullptr);
  // The result is ignored on purpose: what counts is that the file still has the storage of OTHER,
  // whatever the detached table makes of the call.
  other->Rename("LATER");
  EXPECT_TRUE(HasTableStorage(path, "OTHER"));
}

// Opening lists the tables of the source and wants to save them in the document. If that save
// fails, the database still opens, but its list stays as the file has it, here empty, until a
// later `Refresh` succeeds.
TEST_F(DatabaseObjects, ADocumentOpensWhenItsTableListCannotBeSaved) {
  source.tables["A"] = {{kId}};
  // Created directly instead of through `Open`, so that the fault covers the opening alone and the
  // bytes can be read in between.
  ASSERT_TRUE(environment->CreateDatabase(path, "D", test::kTestConnect));
  const std::string before = test::ReadFile(path);
  KyrDatabase* database = nullptr;
  {
    sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 1});
    database = environment->OpenDatabase(path);
  }
  ASSERT_NE(database, nullptr) << environment->Status().GetMessage();
  EXPECT_EQ(test::ReadFile(path), before);
  EXPECT_TRUE(DocumentTables(*database).empty()) << "the list is the file's";
  ASSERT_TRUE(database->Refresh(DBObject::Table));
  EXPECT_EQ(DocumentTables(*database), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(HasTableStorage(path, "A"));
}

TEST_F(DatabaseObjects, RefreshFollowsTheSourcesTables) {
  source.tables["A"] = {{kId}};
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  // The reference lets the table be examined after `Refresh` has closed it and the connection has
  // let go of it.
  QwRef<KyrTable> a(static_cast<KyrTable*>(database->OpenObject(DBObject::Table, "A")));
  ASSERT_TRUE(a);
  // One name goes and another comes before a single `Refresh`, so both directions of the
  // comparison with the source are tested at once.
  source.tables.erase("A");
  source.tables["B"] = {{kId}};
  ASSERT_TRUE(database->Refresh(DBObject::Table));
  EXPECT_EQ(DocumentTables(*database), (std::vector<std::string>{"B"}));
  EXPECT_TRUE(HasTableStorage(path, "B"));
  EXPECT_FALSE(HasTableStorage(path, "A"));
  // The open table of a name the source lost is closed and leaves its connection.
  EXPECT_FALSE(a->CountsAsOpen());
  EXPECT_EQ(database->GetConnection()->GetTableList().Count(), 0u);
}

// Updating a new view takes two steps: the source creates it, then the document stores it. When
// the second fails, the first must be undone with a DROP VIEW, or the source would keep a view
// that the document does not know.
TEST_F(DatabaseObjects, AViewThatTheDocumentCannotHoldIsTakenBack) {
  constexpr const char* kStatement = "SELECT ID FROM EMP";
  source.tables["EMP"] = {{kId}};
  source.results[kStatement] = {kId};
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  auto* view = static_cast<KyrView*>(database->CreateObject(DBObject::View, "STAFF"));
  ASSERT_NE(view, nullptr) << database->Status().GetMessage();
  // Empties the log so that it holds just what `Update` sends, which is compared as a whole and in
  // order.
  source.statements.clear();
  {
    sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 1});
    EXPECT_FALSE(view->Update(kStatement, false));
  }
  EXPECT_TRUE(view->Status().IsError());
  EXPECT_EQ(source.statements,
            (std::vector<std::string>{"CREATE VIEW \"STAFF\" AS SELECT ID FROM EMP",
                                      "DROP VIEW \"STAFF\""}));
  EXPECT_FALSE(source.tables.contains("STAFF"));
  EXPECT_FALSE(HasTableStorage(path, "STAFF"));
  // With the fault gone the same call succeeds, which shows that the failed attempt left the view
  // object usable and its name free.
  ASSERT_TRUE(view->Update(kStatement, false)) << view->Status().GetMessage();
  EXPECT_TRUE(HasTableStorage(path, "STAFF"));
  EXPECT_TRUE(database->HasObject(DBObject::View, "STAFF"));
}

TEST_F(DatabaseObjects, TheFilterHidesTablesAndSurvivesAFailedListing) {
  for (const char* name : {"A", "B", "C"}) source.tables[name] = {};
  // The TABLE option lists the visible names, each ended by a vertical tab: "A\vB\v" lets A and B
  // through and hides C.
  KyrDatabase* database = Open(std::string(test::kTestConnect) + ";TABLE=A\vB\v");
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(DocumentTables(*database), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(OfferedNames(*database->GetConnection()), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(database->OpenObject(DBObject::Table, "C"), nullptr);
  EXPECT_EQ(database->Status().GetSQLState(), "S0002");
  // Hidden is not free: the source has the table.
  EXPECT_FALSE(database->IsUniqueName(DBObject::Table, "C"));
  EXPECT_EQ(database->CreateObject(DBObject::Table, "C"), nullptr);
  // A number is appended to the base and counted up until the name is free. C itself is taken in
  // the source though hidden, and C1 is not, so the result is C1.
  EXPECT_EQ(database->GetUniqueName(DBObject::Table, "C"), "C1");
  ASSERT_NE(database->OpenObject(DBObject::Table, "A"), nullptr) << database->Status().GetMessage();
  // A new filter applies to the open connection at once.
  ASSERT_TRUE(database->AlterConnection(std::string(test::kTestConnect) + ";TABLE=A\vB\vC\v"))
      << database->Status().GetMessage();
  EXPECT_EQ(OfferedNames(*database->GetConnection()), (std::vector<std::string>{"A", "B", "C"}));
  // Narrowing the filter again takes C off the offered names and out of the file, and sets up the
  // A and B list that the next steps start from.
  ASSERT_TRUE(database->AlterConnection(std::string(test::kTestConnect) + ";TABLE=A\vB\v"));
  EXPECT_EQ(OfferedNames(*database->GetConnection()), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(HasTableStorage(path, "C"));
  database->Close();

  // A listing that fails is no empty source: names, storages and the mark stay.
  source.Fail("FillTableNames");
  // The failure set above lasts until `failures` is cleared, so it hits the listing done by this
  // opening. The database was closed first; otherwise the open object would be returned without
  // loading anything.
  database = Reopen();
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(DocumentTables(*database), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(HasTableStorage(path, "A") && HasTableStorage(path, "B"));
  EXPECT_TRUE(database->GetDocument()->HasTableFilter());
  database->Close();

  // A table that the source dropped leaves the document's list.
  source.failures.clear();
  source.tables.erase("B");
  database = Reopen();
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(DocumentTables(*database), (std::vector<std::string>{"A"}));
  EXPECT_FALSE(HasTableStorage(path, "B"));
  // The filter itself is rewritten along with the list: with B gone from the source, "A\vB\v"
  // becomes "A\v" in the connect string.
  const CommandParser parser(database->ConnectStr(), ';', '=', true, '"');
  EXPECT_EQ(parser.OptionString("TABLE"), "A\v");
}

// Three things decide a unique name: the names already taken, the length limit of the source, and
// how much of the base is left once the number has its place.
TEST_F(DatabaseObjects, UniqueNamesFitTheLimitAndEndWhenTheBaseRunsOut) {
  source.tables["CUSTOME1"] = {};
  source.limits[MetaLimit::TableName] = 8;
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  ASSERT_NE(database->CreateObject(DBObject::Query, "Q1"), nullptr);
  EXPECT_EQ(database->GetUniqueName(DBObject::Query, "Q"), "Q2");
  // With a limit of 8, the nine letters of CUSTOMERS are cut to seven to leave room for a digit.
  // CUSTOME1 exists in the source, so the next number gives CUSTOME2.
  EXPECT_EQ(database->GetUniqueName(DBObject::Table, "CUSTOMERS"), "CUSTOME2");
  EXPECT_EQ(database->GetUniqueName(DBObject::Table, "NEW"), "NEW1");
  // The limit counts characters, and a base is cut by whole characters.
  const std::string umlauts = "\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f";
  // Seven characters in fourteen bytes: with the digit that makes exactly 8 characters, so nothing
  // is cut. A limit counted in bytes would shorten it.
  EXPECT_EQ(database->GetUniqueName(DBObject::Table, umlauts), umlauts + "1");
  // The euro sign makes an eighth character, which must give way to the digit, all three of its
  // bytes together.
  EXPECT_EQ(database->GetUniqueName(DBObject::Table, umlauts + "\xe2\x82\xac"), umlauts + "1");
  // The emoji counts as one character although it takes four bytes, or two units in UTF-16. Seven
  // characters are kept: the emoji and six umlauts, which are the first 12 bytes of `umlauts`.
  EXPECT_EQ(database->GetUniqueName(DBObject::Table, "\xf0\x9f\x98\x80" + umlauts),
            "\xf0\x9f\x98\x80" + umlauts.substr(0, 12) + "1");

  source.limits[MetaLimit::TableName] = 1;
  KyrDatabase* narrow = Reopen();
  // Reopening without closing hands back the same object, so the database is closed and opened
  // once more before the new limit is tested.
  ASSERT_EQ(narrow, database);
  database->Close();
  database = Reopen();
  ASSERT_NE(database, nullptr);
  // A limit of 1 leaves no character of the base beside the number, so the search ends with an
  // empty name and an error instead of a name that is too long.
  EXPECT_EQ(database->GetUniqueName(DBObject::Table, "AB"), "");
  EXPECT_EQ(database->Status().GetSQLState(), "42001");
}

// T is both a table and a query, Q only a query. The statement of each query is distinct, so the
// log of the source tells which object a cursor was opened on.
TEST_F(DatabaseObjects, OpenCursorTakesTheTableBeforeAQueryOfTheSameName) {
  source.tables["T"] = {{kId}};
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  for (const auto& [name, statement] :
       {std::pair<const char*, const char*>{"T", "SELECT 1"}, {"Q", "SELECT 2"}}) {
    auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, name));
    ASSERT_NE(query, nullptr);
    ASSERT_TRUE(query->Update(statement, false));
  }
  // Looks in the log of executed and in that of prepared statements, because a cursor may reach
  // the source either way.
  const auto ran = [&](const std::string& statement) {
    for (const auto* log : {&source.statements, &source.prepared})
      if (std::find(log->begin(), log->end(), statement) != log->end()) return true;
    return false;
  };
  test::CursorRef table(database->OpenCursor("T", 1, 0));
  EXPECT_FALSE(ran("SELECT 1"));
  test::CursorRef query(database->OpenCursor("Q", 1, 0));
  EXPECT_TRUE(ran("SELECT 2"));
  // An unknown name gives null but sets no error, so callers cannot tell this outcome from the
  // status.
  EXPECT_EQ(database->OpenCursor("nothing", 1, 0), nullptr);
  EXPECT_FALSE(database->Status().IsError());
}

// Case counts where the source's identifier case holds the bit of case-sensitive names (4).
TEST_F(DatabaseObjects, QueriesCompareByTheSourcesCaseRule) {
  for (const auto& [identifierCase, equal] :
       {std::pair{IdentifierCase::Mixed, true}, std::pair{IdentifierCase::Upper, true},
        std::pair{IdentifierCase::Files, false}, std::pair{IdentifierCase::CaseSensitive, false}}) {
    // Set before the database is opened, so that the new connection reports it; the assertion on
    // `GetIdentifierCase` below confirms this. Each case gets a file of its own, named by its
    // number.
    source.identifierCase = identifierCase;
    const std::string file = dir / ("case" + std::to_string(static_cast<int>(identifierCase)));
    ASSERT_TRUE(environment->CreateDatabase(file, "D", test::kTestConnect));
    KyrDatabase* database = environment->OpenDatabase(file);
    ASSERT_NE(database, nullptr) << environment->Status().GetMessage();
    ASSERT_EQ(database->GetConnection()->GetIdentifierCase(), identifierCase);
    auto* upper = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "Q"));
    auto* lower = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "q"));
    ASSERT_TRUE(upper && lower);
    // The two statements differ in nothing but case, inside the quoted name as well as outside, so
    // the rule of the source alone decides whether they compare equal.
    ASSERT_TRUE(upper->Update("SELECT \"NAME\" FROM T", false));
    ASSERT_TRUE(lower->Update("select \"Name\" from t", false));
    EXPECT_EQ(upper->Compare(*lower), equal) << static_cast<int>(identifierCase);
    // The text stays the same and only the second argument changes, which makes the queries
    // unequal under each of the four case rules.
    ASSERT_TRUE(lower->Update("select \"Name\" from t", true));
    EXPECT_FALSE(upper->Compare(*lower));
    database->Close();
  }
}

TEST_F(DatabaseObjects, AFileServersSourceLiesBesideTheDocumentAndIsQuoted) {
  // A type that the environment counts as a file server, served by the test driver.
  KyrDriver fileServer = test::TestDriver();
  // A copy of the test driver under another type, so connections of type DAO still end up at
  // `source` and are counted there.
  fileServer.type = "DAO";
  environment->AddDriver(fileServer);
  const test::TempDir odd;
  // The folder name contains both separators of a connect string. Unquoted, the value would break
  // at the semicolon: DSN would end in "/a", and "b=c/data" would be read as another option.
  const std::string folder = odd / "a;b=c";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string document = folder + "/files.kyr";
  ASSERT_TRUE(environment->CreateDatabase(document, "F", "TYP=DAO;DSN=data;UID=me"));
  KyrDatabase* database = environment->OpenDatabase(document);
  ASSERT_NE(database, nullptr) << environment->Status().GetMessage();
  const KyrConnection& connection = *database->GetConnection();
  EXPECT_EQ(connection.OptionValue("DSN"), folder + "/data");
  EXPECT_EQ(connection.OptionValue("UID"), "me");
  // The document keeps what it was given.
  EXPECT_EQ(database->ConnectStr(), "TYP=DAO;DSN=data;UID=me");

  // Nothing protects a quote inside a value: such a place is refused, not opened elsewhere.
  const std::string quoted = odd / "say \"x\"";
  ASSERT_EQ(mkdir(quoted.c_str(), 0700), 0);
  ASSERT_TRUE(environment->CreateDatabase(quoted + "/q.kyr", "Q", "TYP=DAO;DSN=data"));
  // Taken before the refused opening; an equal count afterwards shows that the source was not even
  // contacted.
  const int made = source.connectionsMade;
  EXPECT_EQ(environment->OpenDatabase(quoted + "/q.kyr"), nullptr);
  EXPECT_TRUE(environment->Status().IsError());
  EXPECT_EQ(source.connectionsMade, made);
}

TEST_F(DatabaseObjects, AStatementWalkerReachesTheDatabasesConnection) {
  source.tables["T"] = {{kId}};
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  KyrSqlParser parser;
  String error;
  // The test owns the tree and the walker is only given a pointer, so the tree is declared first
  // and outlives the walker.
  const std::unique_ptr<KyrSqlParseNode> tree(parser.ParseTree(error, "SELECT ID FROM T"));
  ASSERT_NE(tree, nullptr) << error;
  KyrSqlParseTreeIterator walker(database, tree.get());
  EXPECT_EQ(walker.GetStatementType(), KyrStatementKind::Select);
  walker.TraverseTableNames();
  ASSERT_EQ(walker.GetTableRanges().Count(), 1u) << walker.Status().GetMessage();
  EXPECT_EQ(walker.GetTableRanges().GetTable(0)->GetConnection(), database->GetConnection());
  // Once the database is closed the walker has no connection to classify with.
  database->Close();
  // Database and tree are handed over again so that the walker starts afresh and does not answer
  // from what it found while the connection was open.
  walker.SetDatabase(database);
  walker.SetParseTree(tree.get());
  EXPECT_EQ(walker.GetStatementType(), KyrStatementKind::Unknown);
  EXPECT_TRUE(walker.Status().IsError());
}

// Altering through the workspace is allowed as long as nobody else holds a reference. The plain
// pointer `database` does not count as one.
TEST_F(DatabaseObjects, TheWorkspaceAltersAnOpenDatabaseThatOnlyItHolds) {
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  ASSERT_TRUE(environment->AlterDatabase(path, "TYP=TEST;DSN=other"))
      << environment->Status().GetMessage();
  EXPECT_EQ(database->ConnectStr(), "TYP=TEST;DSN=other");
  // This second reference is what makes the next call fail, with state 01000 and the connect
  // string left as it was.
  QwRef<KyrDatabase> held(database);
  EXPECT_FALSE(environment->AlterDatabase(path, test::kTestConnect));
  EXPECT_EQ(environment->Status().GetSQLState(), "01000");
  EXPECT_EQ(database->ConnectStr(), "TYP=TEST;DSN=other");
}

// The workspace finds open databases by file. After the rename the old path must find nothing,
// while the new one leads to the same object rather than to a second one for the same document.
TEST_F(DatabaseObjects, ARenamedDatabaseIsListedUnderItsNewFile) {
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  ASSERT_TRUE(database->Rename(dir / "moved")) << database->Status().GetMessage();
  EXPECT_EQ(environment->GetDatabaseNoOpen(path), nullptr);
  EXPECT_EQ(environment->GetDatabaseNoOpen(dir / "moved"), database);
  EXPECT_EQ(environment->OpenDatabase(dir / "moved"), database);
  EXPECT_FALSE(database->IsReadOnly());
}

TEST_F(DatabaseObjects, LongWorkOnDocumentsIsBracketedByPairedHooks) {
  test::HookLog hooks;
  hooks.Install(*environment);
  // Runs one piece of work and checks the hooks around it. Pairs may nest or repeat, so at least
  // one "begin" is required, as many "end" events, and an "end" as the last event. The expected
  // result is a parameter because failed work must be bracketed too.
  const auto bracketed = [&](const char* what, const std::function<bool()>& work, bool result) {
    hooks.events.clear();
    EXPECT_EQ(work(), result) << what;
    const auto count = [&](const char* event) {
      return std::count(hooks.events.begin(), hooks.events.end(), event);
    };
    EXPECT_GE(count("begin"), 1) << what;
    EXPECT_EQ(count("begin"), count("end")) << what;
    EXPECT_EQ(hooks.events.back(), "end") << what;
  };
  // The steps build on each other: the file made here causes the second creation to fail, is then
  // opened and renamed, and is dropped under its new name.
  bracketed(
      "create", [&] { return environment->CreateDatabase(path, "H", test::kTestConnect); }, true);
  bracketed(
      "create again", [&] { return environment->CreateDatabase(path, "H", ""); }, false);
  bracketed(
      "open", [&] { return environment->OpenDatabase(path) != nullptr; }, true);
  bracketed(
      "rename", [&] { return environment->AlterDatabaseName(path, dir / "hooked"); }, true);
  bracketed(
      "drop", [&] { return environment->DropDatabase(dir / "hooked"); }, true);
}

TEST_F(DatabaseObjects, FileNamesComeFromPathsAndFileUrls) {
  ASSERT_TRUE(environment->CreateDatabase(path, "D", ""));
  KyrWorkspace& workspace = *environment->GetDefaultWorkspace();
  // A name without extension resolves to the existing document objects.kyr. Where there is no such
  // document, as with "none" below, the name comes back as given, without an extension.
  EXPECT_EQ(workspace.GetFileName(dir / "objects"), path);
  // The slash operator binds tighter than the plus, so `dir` and the name are joined to a path
  // first and the scheme is put in front of the whole.
  EXPECT_EQ(workspace.GetFileName("file://" + dir / "objects"), path);
  EXPECT_EQ(workspace.GetFileName("file://" + dir / "none"), dir / "none");
  EXPECT_EQ(workspace.GetFileName(dir / "none"), dir / "none");
}

// The document keeps the qualified names of the tables; one named without its schema is the
// same table.
TEST_F(DatabaseObjects, ATableNamedWithoutItsSchemaIsTheDocumentsTable) {
  source.SetInfo(MetaInfo::SchemaUsage, static_cast<std::int16_t>(0x05));
  source.tables["U.ORDERS"] = {};
  // The user name U in the connect string matches the schema of U.ORDERS, which is why plain
  // ORDERS can stand for that table.
  KyrDatabase* database = Open(std::string(test::kTestConnect) + ";UID=U");
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(DocumentTables(*database), std::vector<std::string>{"U.ORDERS"});
  EXPECT_TRUE(database->HasObject(DBObject::Table, "ORDERS"));
  EXPECT_FALSE(database->HasObject(DBObject::Table, "OTHER"));
  EXPECT_FALSE(database->IsUniqueName(DBObject::Table, "ORDERS"));
  auto* table = static_cast<KyrTable*>(database->OpenObject(DBObject::Table, "ORDERS"));
  ASSERT_NE(table, nullptr) << database->Status().GetMessage();
  // Belonging to the database shows that the short name led to the table of the document.
  EXPECT_EQ(table->GetDatabase(), database);
}

// Views share the tables' storages, and with them the source's rule for the case of names.
TEST_F(DatabaseObjects, AViewsStorageFollowsTheTablesCaseRule) {
  source.tables["ORDERS"] = {};
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  ASSERT_FALSE(database->GetConnection()->HasCaseSensitiveTableNames());
  ASSERT_TRUE(HasTableStorage(path, "ORDERS"));
  // Both the case of the name and the object type differ from how the storage came about, and it
  // must still be found and removed.
  ASSERT_TRUE(database->RemoveStorage("orders", DBObject::View)) << database->Status().GetMessage();
  EXPECT_FALSE(HasTableStorage(path, "ORDERS"));
  EXPECT_FALSE(database->HasObject(DBObject::Table, "ORDERS"));
}

// On a source that ignores case, a table's storage answers to its name in any case, beyond ASCII
// too.
TEST_F(DatabaseObjects, TableStoragesAnswerToTheirNameInAnyCase) {
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  ASSERT_FALSE(database->GetConnection()->HasCaseSensitiveTableNames());
  const std::string upper = "\xC3\x84PFEL";  // "ÄPFEL"
  const std::string lower = "\xC3\xA4pfel";
  ASSERT_TRUE(database->AddTableStorage(upper)) << database->Status().GetMessage();
  ASSERT_TRUE(HasTableStorage(path, upper));
  EXPECT_TRUE(database->HasObject(DBObject::Table, lower));
  EXPECT_FALSE(database->IsUniqueName(DBObject::Table, lower));
  ASSERT_TRUE(database->RemoveStorage(lower, DBObject::Table)) << database->Status().GetMessage();
  EXPECT_FALSE(HasTableStorage(path, upper));
  // The directory of the table storages must be empty too; an entry left there would keep the name
  // known although its storage is gone.
  EXPECT_EQ(GsfCat(path, std::to_string(kTableKey) + "/Dir"), "");
  EXPECT_FALSE(database->HasObject(DBObject::Table, upper));
}

// Where the source tells case apart, twins are two tables with a storage each.
TEST_F(DatabaseObjects, OnACaseSensitiveSourceTableTwinsKeepTheirOwnStorages) {
  source.identifierCase = IdentifierCase::CaseSensitive;
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  ASSERT_TRUE(database->GetConnection()->HasCaseSensitiveTableNames());
  const std::string upper = "\xC3\x84PFEL";  // "ÄPFEL"
  const std::string lower = "\xC3\xA4pfel";
  ASSERT_TRUE(database->AddTableStorage(upper)) << database->Status().GetMessage();
  ASSERT_TRUE(database->AddTableStorage(lower)) << database->Status().GetMessage();
  // The second twin is expected one number above the hash of the first, since that slot is already
  // taken. Hence the count is made by hand here instead of with `HasTableStorage`, which looks
  // only at the hash itself.
  EXPECT_EQ(GsfList(path).count(std::to_string(kTableKey) + "/" +
                                std::to_string(KyrStorageDir::Hash(upper) + 1)),
            1u);
  // Removing one twin must pick the right one of two neighbouring storages, so afterwards both
  // names are checked, the kept and the removed.
  ASSERT_TRUE(database->RemoveStorage(lower, DBObject::Table)) << database->Status().GetMessage();
  EXPECT_TRUE(HasTableStorage(path, upper));
  EXPECT_TRUE(database->HasObject(DBObject::Table, upper));
  EXPECT_FALSE(database->HasObject(DBObject::Table, lower));
}

TEST_F(DatabaseObjects, ADatabaseFollowsTheStatusItIsLinkedTo) {
  KyrDatabase* database = Open();
  ASSERT_NE(database, nullptr);
  KyrStatus& followed = database->GetConnection()->Status();
  // From here on, each change of the connection's status calls the database, which copies it into
  // its own. The link holds a plain pointer to the database and is therefore taken off again at
  // the end.
  followed.SetChangeHdl(Link(database, &KyrDatabase::LinkStubOnStatusChange));
  // The database's own handler stays in place and is not run by the copy.
  int ownCalls = 0;
  database->Status().SetChangeHdl(Link(&ownCalls, [](void* calls, void*) -> long {
    ++*static_cast<int*>(calls);
    return 0;
  }));
  struct Case {
    KyrStatusCode code;
    const char* sqlState;
    const char* message;
  };
  // Success stands between an error and a warning to show that it clears the earlier copy,
  // including the message, instead of leaving the old error in place.
  for (const Case& c :
       {Case{KyrStatusCode::Error, "42S02", "no such table"}, Case{KyrStatusCode::Success, "", ""},
        Case{KyrStatusCode::SuccessWithInfo, "01004", "cut"}}) {
    followed.Set(c.code, c.sqlState, c.message, 7, "ctx");
    EXPECT_EQ(database->Status().GetCode(), c.code);
    EXPECT_EQ(database->Status().GetSQLState(), followed.GetSQLState());
    EXPECT_EQ(database->Status().GetMessage(), c.code == KyrStatusCode::Success ? "" : c.message);
    EXPECT_EQ(database->Status().GetNativeError(), followed.GetNativeError());
  }
  EXPECT_EQ(ownCalls, 0);
  EXPECT_TRUE(database->Status().GetChangeHdl().IsSet());
  // A status that no longer changes leaves the database's last copy alone.
  EXPECT_EQ(database->OnStatusChange(nullptr), 0);
  EXPECT_EQ(database->Status().GetSQLState(), "01004");
  followed.SetChangeHdl(Link());
}

}  // namespace
}  // namespace kyr

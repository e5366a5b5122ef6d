/*
 * Implements a scripted database driver of type "TEST" whose behaviour and records live in one
 * global source. A test fills the source with tables, answers and failures; the environment then
 * makes, clones or replaces connections through the driver's function table, and the connections
 * supply cursors, tables, columns, relations and metadata. Many operations first log themselves
 * under their connection's number and then ask whether a failure was requested. The source
 * outlives any single test, so it has to be reset between tests that must not see each other's
 * state.
 */
#include "support/test_driver.h"

#include "kyr/cursor/cursor.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/sql_column.h"
#include "kyr/engine/view.h"
#include "kyr/platform/io/library.h"
#include "kyr/platform/text/encoding.h"
#include "support/test_driver_parts.h"

namespace kyr::test {
namespace {

TestSource theSource;
// Whether the test driver's client library is in the environment's list; forgotten when the
// environment releases the driver, as a real driver's loader must.
bool libraryLoaded = false;

// Declared early because Fails needs the number before TestConnection is defined.
int NumberOf(const KyrConnection* connection);

}  // namespace

namespace detail {

// Decides whether the named operation fails now, and uses up the request as it goes. With after =
// 2 and times = 1, two calls pass, the third fails and removes the entry, and the fourth passes
// again. If times starts at 0, the entry is never used up and keeps failing.
bool Fails(const std::string& operation, KyrStatus& status, const KyrConnection* connection) {
  const auto found = theSource.failures.find(operation);
  if (found == theSource.failures.end()) return false;
  TestFailure& failure = found->second;
  // Calls from other connections return before the counters, so they do not use up the calls
  // allowed by after. A connection of 0 matches any caller.
  if (failure.connection != 0 && failure.connection != NumberOf(connection)) return false;
  if (failure.after > 0) {
    --failure.after;
    return false;
  }
  // Without an SQL state the operation still fails, but the status is left alone, which lets a
  // test see how the engine handles a failure with no error attached.
  if (!failure.sqlState.empty())
    status.Set(KyrStatusCode::Error, failure.sqlState, failure.message, 0, {});
  // Erasing comes last, because failure refers into the map entry and is dead afterwards.
  if (failure.times > 0 && --failure.times == 0) theSource.failures.erase(found);
  return true;
}

namespace {

KyrColumn* MakeColumn(KyrConnection& connection, const TestColumn& column) {
  return connection.CreateColumn(column.name, column.type, column.length, column.scale,
                                 column.flags);
}

}  // namespace

void AppendColumns(KyrConnection& connection, KyrColumns& list,
                   const std::vector<TestColumn>& columns) {
  for (const TestColumn& column : columns) {
    KyrColumn* made = MakeColumn(connection, column);
    // Taken before the append, so positions start at 0, or at 1 when a bookmark column is already
    // in the list.
    made->position = list.Count();
    list.Append(made);
  }
}

std::vector<TestColumn> DefinitionOf(const KyrColumns& columns) {
  std::vector<TestColumn> definition;
  for (const ODbRef<KyrColumn>& column : columns) {
    // The bookmark is left out because it belongs to the cursor's result, not to the table's
    // definition.
    if (column->type == KyrDatabaseType::Bookmark) continue;
    definition.push_back(
        {column->name, column->type, column->length, column->scale, column->flags});
  }
  return definition;
}

}  // namespace detail

using detail::AppendColumns;
using detail::Fails;

namespace {

class TestConnection;

// Answers from the source's maps and counts each question, even one without an entry, so that
// tests can check how often the engine asks. An unset capability is false, an unset information
// value is empty and an unset limit is 0.
class TestMetaData final : public KyrMetaData {
 public:
  using KyrMetaData::KyrMetaData;

 protected:
  bool isCapableImpl(std::int16_t capability) const override {
    ++theSource.metaDataQuestions["capability " + std::to_string(capability)];
    const auto found = theSource.capabilities.find(static_cast<MetaCapability>(capability));
    return found != theSource.capabilities.end() && found->second;
  }
  XaqAny getInfoImpl(std::int16_t information) const override {
    ++theSource.metaDataQuestions["info " + std::to_string(information)];
    const auto found = theSource.infos.find(information);
    return found == theSource.infos.end() ? XaqAny() : found->second;
  }
  std::int32_t getLimitImpl(std::int16_t limit) const override {
    ++theSource.metaDataQuestions["limit " + std::to_string(limit)];
    const auto found = theSource.limits.find(static_cast<MetaLimit>(limit));
    return found == theSource.limits.end() ? 0 : found->second;
  }
  bool canConvertImpl(std::int16_t, std::int16_t) const override {
    ++theSource.metaDataQuestions["convert"];
    return false;
  }
};

class TestConnection final : public KyrConnection {
 public:
  // The number is taken by incrementing first, which keeps 0 free for "any connection" in a
  // failure request.
  TestConnection(KyrEnvironment* environment, const String& connect)
      : KyrConnection(environment, connect), number_(++theSource.connectionsMade) {
    Log("constructed");
    // A constructor has no result to return, so a requested failure shows only in the status. The
    // call must stay in the constructor's body, where the dynamic_cast in NumberOf already sees a
    // TestConnection.
    Fails("Construct", Status(), this);
  }
  TestConnection(KyrEnvironment* environment, const KyrConnection& other)
      : KyrConnection(environment, other), number_(++theSource.connectionsMade) {
    Log("cloned from " + std::to_string(TestConnectionNumber(&other)));
    Fails("Construct", Status(), this);
  }
  ~TestConnection() override {
    Log("destroyed");
    ++theSource.connectionsDestroyed;
  }

  int Number() const { return number_; }
  void SetAutoCommit(bool on) override {
    Log(on ? "SetAutoCommit(on)" : "SetAutoCommit(off)");
    // The flag changes only when no failure was requested, so after a failed call the connection
    // still reports its former mode.
    if (!Fails("SetAutoCommit", Status(), this)) SetAutoCommitBit(on);
  }
  bool Create() override {
    Log("Create");
    return !Fails("Create", Status(), this);
  }
  bool Drop() override {
    Log("Drop");
    return !Fails("Drop", Status(), this);
  }

 protected:
  bool CommitImpl() override { return Logged("CommitImpl"); }
  bool RollbackImpl() override { return Logged("RollbackImpl"); }
  bool OpenImpl() override {
    if (!Logged("OpenImpl")) return false;
    // Reached only when the open was not made to fail, so logins lists the successful ones, with
    // the user and password options as this connection holds them.
    theSource.logins.push_back({number_, OptionValue("UID"), OptionValue("PWD"), Options()});
    SetIdentifierCase(theSource.identifierCase);
    SetIdentifierQuote(theSource.identifierQuote);
    SetCatalogSeparator(theSource.catalogSeparator);
    SetCurrentCatalog(theSource.currentCatalog);
    SetExtraNameCharacters(theSource.extraNameCharacters);
    MakeTableNameMap();
    return true;
  }
  bool CloseImpl() override { return Logged("CloseImpl"); }
  KyrTable* CreateTableImpl() override {
    if (Fails("CreateTableImpl", Status(), this)) return nullptr;
    return detail::MakeTestTable(this);
  }
  KyrCursor* CreateCursorImpl(KyrCursorType type, std::uint16_t options) override {
    if (Fails("CreateCursorImpl", Status(), this)) return nullptr;
    return detail::MakeTestCursor(this, type, options);
  }
  void FillTypeList(KyrTypeInfoList& types) override {
    Log("FillTypeList");
    // Each entry is a copy, so the engine's list does not depend on later changes to the source.
    for (const KyrTypeInfo& info : theSource.types)
      types.push_back(std::make_unique<KyrTypeInfo>(info));
  }
  void FillTableNames(KyrStringStlMap* names) override {
    Log("FillTableNames");
    if (Fails("FillTableNames", Status(), this)) return;
    // The mapped value is true for a table and false for a view.
    for (const auto& [name, table] : theSource.tables) (*names)[name] = !table.view;
  }
  void FillRelations(KyrRelationList& list, const String& table) override {
    Log("FillRelations " + table);
    detail::FillTestRelations(*this, list, table);
  }
  XDatabaseDescriptor* GetMetaDataImpl() override {
    Log("GetMetaDataImpl");
    return new TestMetaData(this);
  }
  void SetIsolationLevelImpl(KyrIsolationLevel level) override {
    Log("SetIsolationLevelImpl");
    SetIsolationLevelField(level);
  }
  KyrRelation* CreateRelationImpl(const String& name) override {
    return detail::MakeTestRelation(this, name);
  }
  KyrColumn* CreateColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                          std::uint16_t scale, ColumnFlags flags) override {
    // The base class builds the column first; it is exchanged for a server column only when the
    // source works with SQL tables. Both overloads do this, so new and copied columns have the
    // same type.
    KyrColumn* column = KyrConnection::CreateColumn(name, type, length, scale, flags);
    return theSource.sqlTables ? ServerColumn(column) : column;
  }
  KyrColumn* CreateColumn(const KyrColumn& column) override {
    KyrColumn* copy = KyrConnection::CreateColumn(column);
    return theSource.sqlTables ? ServerColumn(copy) : copy;
  }
  bool DoCmdImpl(std::uint16_t command, const String& argument) override {
    Log("DoCmd " + std::to_string(command) + " " + argument);
    return true;
  }

 private:
  void Log(const std::string& call) {
    theSource.calls.push_back(std::to_string(number_) + ":" + call);
  }
  // Logs before asking for a failure, so a call that fails is on record too. The logged text is
  // also the failure's key, for example "OpenImpl".
  bool Logged(const std::string& call) {
    Log(call);
    return !Fails(call, Status(), this);
  }

  /// The column as one of the server's; the given one, which nobody holds, goes.
  static KyrColumn* ServerColumn(KyrColumn* column) {
    if (!column || column->IsA(KyrSqlColumn::StaticType())) return column;
    // The reference must outlive the copy on the next line, since it releases the given column
    // when it goes out of scope.
    const ODbRef<KyrColumn> made = column;
    return new KyrSqlColumn(*made);
  }

  int number_;
};

// Gives 0 for null and for a connection of another driver, so such callers meet only failures that
// are not tied to a connection.
int NumberOf(const KyrConnection* connection) {
  const auto* test = dynamic_cast<const TestConnection*>(connection);
  return test ? test->Number() : 0;
}

// The flag covers the whole process, not one environment: a second environment gets no library
// entry until Release has cleared the flag. A null environment leaves the flag unset, so the next
// real one still gets the library.
void LoadLibraryOnce(KyrEnvironment* environment) {
  if (libraryLoaded || !environment) return;
  environment->AppendLibrary(new Library("libm.so.6"));
  libraryLoaded = true;
}

KyrConnection* Make(KyrEnvironment* environment, const String& connect) {
  LoadLibraryOnce(environment);
  return new TestConnection(environment, connect);
}

KyrConnection* Clone(KyrEnvironment* environment, const KyrConnection& other) {
  LoadLibraryOnce(environment);
  return new TestConnection(environment, other);
}

KyrConnection* Fallback(KyrEnvironment* environment, const KyrConnection& failed,
                        const String& connect) {
  // Null tells the caller that there is no replacement. Otherwise the log entry carries the failed
  // connection's number, while the new connection takes the next one.
  if (!theSource.fallsBack) return nullptr;
  theSource.calls.push_back(std::to_string(TestConnectionNumber(&failed)) + ":fell back");
  return new TestConnection(environment, connect);
}

String ServerNames(KyrStatus&, KyrEnvironment*) { return "memory"; }

void Release(KyrEnvironment*) { libraryLoaded = false; }

constexpr KyrDriver kTestDriver{"TEST", Make, Clone, Fallback, ServerNames, Release};

}  // namespace

void TestSource::SetInfo(MetaInfo information, const std::string& text) {
  XaqAny value;
  value.setString(StringToOUString(text, TextEncoding::System));
  // Keyed by the plain 16-bit number, because getInfoImpl is asked with that and not with the
  // enum.
  infos[static_cast<std::int16_t>(information)] = value;
}

void TestSource::SetInfo(MetaInfo information, std::int16_t number) {
  XaqAny value;
  value.setINT16(number);
  infos[static_cast<std::int16_t>(information)] = value;
}

void TestSource::SetBoolInfo(MetaInfo information, bool on) {
  XaqAny value;
  value.setBOOL(on);
  infos[static_cast<std::int16_t>(information)] = value;
}

std::vector<std::string> TestSource::CallsOf(int connection) const {
  // The colon belongs to the prefix, so connection 1 does not pick up "12:OpenImpl"; from
  // "1:OpenImpl" it returns "OpenImpl".
  const std::string prefix = std::to_string(connection) + ":";
  std::vector<std::string> result;
  for (const std::string& call : calls)
    if (call.starts_with(prefix)) result.push_back(call.substr(prefix.size()));
  return result;
}

TestSource& TheTestSource() { return theSource; }

// Assigns into the same object, so references from TheTestSource stay valid, but open cursors lose
// the rows they point to. The library flag is separate and survives the reset.
void ResetTestSource() { theSource = TestSource(); }

const KyrDriver& TestDriver() { return kTestDriver; }

void AddTestDriver(KyrEnvironment& environment) { environment.AddDriver(kTestDriver); }

// Builds the connection directly, without the driver table, so no library is added to the
// environment.
KyrConnection* MakeTestConnection(KyrEnvironment* environment, const std::string& connect) {
  return new TestConnection(environment, connect);
}

int TestConnectionNumber(const KyrConnection* connection) { return NumberOf(connection); }

}  // namespace kyr::test

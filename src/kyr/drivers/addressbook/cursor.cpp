/*
 * Opens a SELECT on one address-book table. The statement text is parsed, its shape checked, and
 * its table looked up in the settings; then the record container is created and the result columns
 * are described from it. WHERE and ORDER BY become a descriptor for the cursor service, while the
 * same WHERE is compiled into a local condition. That condition is evaluated on the work row, so
 * OnOpen binds the parameter row and the work row to the analyzer once the base has opened. The
 * steps depend on each other's members and must keep their order.
 */
#include "kyr/drivers/addressbook/cursor.h"

#include <algorithm>
#include <string>

#include "kyr/drivers/addressbook/connection.h"
#include "kyr/drivers/addressbook/table.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"
#include "kyr/file/code.h"
#include "kyr/file/sql_analyzer.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/service_manager.h"
#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/sql/parser.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using Node = KyrSqlParseNode;
using Rule = Node::Rule;
using Keyword = Node::Keyword;

wum::OUString Unicode(const String& text) { return StringToOUString(text, TextEncoding::System); }

/// The condition of the statement's WHERE clause, or null.
Node* ConditionOf(Node& statement) {
  // Child 3 of a SELECT is its table expression, whose child 1 is the WHERE clause. The code below
  // also reads child 2 and 3 (clauses that are refused) and child 4 (ORDER BY).
  Node* tableExpression = statement.Child(3);
  Node* where = tableExpression ? tableExpression->Child(1) : nullptr;
  // A WHERE that is written has two children, the second being the condition; with any other shape
  // there is no condition and every row is accepted.
  return where && where->IsRule(Rule::Where) && where->ChildCount() == 2 ? where->Child(1)
                                                                         : nullptr;
}

// A clause left out of the statement may still have a node, one without children, so a null test
// alone is not enough.
bool IsPresent(const Node* clause) { return clause && clause->ChildCount() > 0; }

bool IsKeyword(const Node* node, Keyword keyword) {
  return node && node->IsToken() && node->Id() == static_cast<std::uint16_t>(keyword);
}

// Must stay the same text as the mark in cursor_filter.cpp. There it turns a name into a property
// for the filter; here it keeps the name out of the requested properties and out of the local
// condition.
constexpr char16_t kFieldMark[] = u"addressBookField";

/// Calls `visit` with every column reference of the subtree.
template <class Visit>
void ForEachColumn(const Node* node, const Visit& visit) {
  if (!node) return;
  if (node->IsRule(Rule::Column)) {
    // The search stops at the reference itself, so its qualifier and name tokens are not visited
    // one by one.
    visit(*node);
    return;
  }
  for (std::size_t i = 0; i < node->ChildCount(); ++i) ForEachColumn(node->Child(i), visit);
}

}  // namespace

KyrADDRCursor::KyrADDRCursor(KyrADDRConnection* connection, KyrCursorType type,
                             std::uint16_t options)
    // Always translated: without it a prepared statement's parameters get no places to bind.
    : KyrCursor(connection, type, options | CursorOptions(CursorOption::Translate).ToBits()),
      analyzer_(std::make_unique<KyrSQLAnalyzer>(Status())) {}

KyrADDRCursor::~KyrADDRCursor() = default;

bool KyrADDRCursor::IsCapable(KyrCursorCapability capability) const {
  switch (capability) {
    case KyrCursorCapability::Bookmarks:
    case KyrCursorCapability::BookmarksInUse:
      // Known only from the opened service cursor: before the first opening the answer is no, and
      // afterwards it depends on whether the service cursor offers the bookmark interface.
      return bookmarkCursor_.is();
    default:
      return capability <= KyrCursorCapability::MoveAbsolute;
  }
}

bool KyrADDRCursor::PrepareImpl() {
  Translate(false);
  // Parameter columns count the entry at index 0, so fewer than 2 means that translating described
  // no parameter yet.
  if (Status().IsSuccess() && GetParameterColumns() && GetParameterColumns()->Count() < 2)
    DescribeParameter();
  // The statement is parsed again when it opens; the engine's tree would name the result
  // columns after the select list, which is not what the result holds.
  SetParseTree(nullptr);
  // The object's address as a decimal number keeps the names of cursors that exist at the same
  // time apart. A name set earlier is kept.
  if (GetCursorName().empty())
    SetCursorName("C" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  return Status().IsSuccess();
}

bool KyrADDRCursor::CloseImpl() {
  // Drops the compiled condition; the next opening compiles it again from the statement text.
  analyzer_->Clean();
  return Status().IsSuccess();
}

void KyrADDRCursor::ServiceFailed(const char* what) {
  Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, KyrStatus::CreateErrorMessage(what),
               0, {});
}

void KyrADDRCursor::DescribeResult() {
  KyrConnection* connection = GetConnection();
  KyrColumns* columns = GetResultColumns();
  // Index 0 is the bookmark column, so a count above 1 means the columns are already there. This
  // makes the call harmless to repeat: OpenService and OnOpen both make it, and the columns are
  // appended once.
  if (!connection || !columns || columns->Count() > 1 || !container_) return;
  KyrADDRTable::AppendColumns(*connection, definition_, properties_, *columns);
}

bool KyrADDRCursor::CheckShape(const KyrSqlParseNode& statement,
                               const KyrSqlParseTreeIterator& walk) {
  const KyrColumns* select = walk.GetSelectColumns();
  // Counted with index 0 again: a select list needs at least one entry beyond it. This test comes
  // first, so an empty list is reported as an invalid statement and not as too complex.
  if (!select || select->Count() < 2) {
    Status().SetInvalidStatement();
    return false;
  }
  bool computed = false;
  for (const ODbRef<KyrColumn>& column : *select) computed = computed || column->origin.computed;
  const Node* tableExpression = statement.Child(3);
  // Every row shown is one record with its own columns. Joining, grouping, removing duplicates or
  // computing values would need rows that the service does not deliver, so such statements are
  // refused before any service is contacted.
  if (walk.GetTableRanges().Count() != 1 || IsKeyword(statement.Child(1), Keyword::Distinct) ||
      computed || !tableExpression || IsPresent(tableExpression->Child(2)) ||
      IsPresent(tableExpression->Child(3))) {
    Status().SetStatementTooComplex();
    return false;
  }
  return true;
}

bool KyrADDRCursor::OpenImpl(KyrCursorType, std::uint16_t) {
  auto* connection = static_cast<KyrADDRConnection*>(GetConnection());
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  const KyrSqlParser* parser = connection->GetSqlParser();
  String error;
  std::unique_ptr<Node> tree = parser ? parser->ParseTree(error, GetStatement()) : nullptr;
  if (!tree) {
    Status().SetInvalidStatement();
    return false;
  }
  if (!tree->IsRule(Rule::Select)) {
    // A UNION is a query that is too complex here, while any other statement that is no SELECT is
    // beyond the driver altogether; the two leave different errors.
    if (tree->IsRule(Rule::Union)) {
      Status().SetStatementTooComplex();
    } else {
      Status().SetDriverNotCapableError();
    }
    return false;
  }
  KyrSqlParseTreeIterator walk(connection, tree.get());
  walk.TraverseAll();
  // The walk's own view of the condition does not count: the local condition below decides
  // what can be evaluated.
  if (!walk.Status().IsSuccess() && !walk.SelectColumnsNamed()) {
    // The walk's status may be no success and yet no error. It is then replaced by an invalid
    // statement, so that a false return leaves an error behind.
    Status() = walk.Status();
    if (!Status().IsError()) Status().SetInvalidStatement();
    return false;
  }
  if (!CheckShape(*tree, walk)) return false;
  const KyrTable* table = walk.GetTableRanges().GetTable(0);
  if (!table) {
    Status().SetInvalidStatement();
    return false;
  }
  // The part before the dot in "source.table" is parsed as the schema and names the source.
  sourceName_ = Unicode(table->GetSchema());
  try {
    DatabaseDriverAddressBookTableDefinition definition;
    if (!KyrADDRTable::getTableDefinition(sourceName_, Unicode(table->GetName()), definition)) {
      Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), KyrFileType::Table,
                        table->GetSchema() + "." + table->GetName());
      return false;
    }
    // Looking up fields by property and parameters, and making column names from a merged
    // property, both expect a sorted definition, so it is sorted before anything uses it.
    KyrADDRTable::sortTableDefinition(definition);
    definition_ = definition;
    // Called inside the try block, so that an Exception from any service call while opening also
    // ends as an error status with its message.
    return OpenService(*tree, walk);
  } catch (const Exception& failure) {
    ServiceFailed(failure.what());
    return false;
  }
}

bool KyrADDRCursor::OpenService(KyrSqlParseNode& statement, const KyrSqlParseTreeIterator& walk) {
  // A second opening replaces everything the first one made.
  serviceCursor_.clear();
  bookmarkCursor_.clear();
  container_.clear();
  workRow_ = nullptr;
  analyzer_->Clean();
  const XServiceManagerRef manager = xaq::getProcessServiceManager();
  const XNameAccessRef sources = static_cast<KyrADDRConnection*>(GetConnection())->GetSources();
  XInterfaceRef source;
  if (sources) AnyToValue(sources->getByName(sourceName_), source);
  // The query gives an empty reference when the source is missing or is no job factory. The
  // container then stays empty as well and opening stops below.
  const auto jobs = XJobFactoryRef::query(source);
  if (jobs) {
    const Sequence<XaqAny> arguments{ValueToAny(XInterfaceRef(jobs.get()))};
    container_ = XAddressBookRecordContainerRef::query(
        manager->createInstanceWithArguments(addressbook::kSourceAccessService, arguments));
  }
  if (!container_) {
    Status().SetSequenceError();
    return false;
  }
  const XInterfaceRef containerObject(container_.get());
  const auto supplier = XAddressBookSchemataSupplierRef::query(containerObject);
  // Needed before the columns are described and before the filter is built: IsSingleValued reads
  // these properties to decide whether a negation may go into the filter.
  properties_ =
      supplier ? KyrADDRTable::mergeSchemata(supplier->getSchemata(), definition_.schemaPattern)
               : Sequence<AddressBookParameteredProperty>();
  DescribeResult();
  // Only the bookmark column means that the definition and the schemata gave no column at all.
  if (GetResultColumns()->Count() < 2) {
    Status().SetInvalidStatement();
    return false;
  }

  const auto factory = XAddressBookResultSetDescriptorFactoryRef::query(containerObject);
  Node* condition = ConditionOf(statement);
  std::vector<const Node*> decided;
  // Without a factory there is no descriptor to carry a filter, so `decided` stays empty. A
  // condition on ordinary columns is then checked locally alone, and one on a marked name is
  // refused by CompileCondition.
  const String filter = factory ? BuildSearchQuery(condition, decided) : String();
  const Node* orderBy = statement.Child(3)->Child(4);
  // ORDER BY holds its two keywords first and the list of terms as child 2.
  const bool ordered = IsPresent(orderBy) && orderBy->ChildCount() >= 3;
  Sequence<AddressBookSortInfo> sorting;
  if (ordered && !BuildSortInfo(orderBy->Child(2), sorting)) {
    Status().SetStatementTooComplex();
    return false;
  }
  if (ordered && !factory) {
    // Without a descriptor the service cannot be asked to sort.
    Status().SetDriverNotCapableError();
    return false;
  }
  // Must run before CompileCondition, which replaces nodes of the tree: afterwards `condition`
  // could point to a node no longer in it.
  const Sequence<wum::OUString> requested = RequestedProperties(walk, condition);
  if (!CompileCondition(statement, decided)) return false;

  XPropertySetRef descriptor;
  if (factory) {
    descriptor = factory->createResultSetDescriptor();
    if (!descriptor) {
      Status().SetSequenceError();
      return false;
    }
    descriptor->setPropertyValue(addressbook::kRequestedProperties, ValueToAny(requested));
    // An empty filter sets no query, which leaves the whole selection to the local condition.
    if (!filter.empty()) {
      XaqAny query;
      query.setString(Unicode(filter));
      descriptor->setPropertyValue(addressbook::kQuery, query);
    }
    if (ordered) descriptor->setPropertyValue(addressbook::kSorting, ValueToAny(sorting));
  }
  const Sequence<XaqAny> arguments{ValueToAny(containerObject),
                                   ValueToAny(XInterfaceRef(descriptor.get()))};
  serviceCursor_ = XDatabaseCursorRef::query(
      manager->createInstanceWithArguments(addressbook::kCursorService, arguments));
  if (!serviceCursor_) {
    Status().SetSequenceError();
    return false;
  }
  serviceCursor_->move(-1);
  bookmarkCursor_ = XDatabaseBookmarkCursorRef::query(XInterfaceRef(serviceCursor_.get()));
  // Takes its layout from the result columns, so these must be complete by now.
  workRow_ = new ODbRow(*GetResultColumns(), true);
  return true;
}

// The service is asked for the properties of the select list and of the condition together. A
// column that is only compared, as in SELECT of one column WHERE another = 'x', would otherwise
// arrive without its value and the local check would judge it wrongly.
Sequence<wum::OUString> KyrADDRCursor::RequestedProperties(const KyrSqlParseTreeIterator& walk,
                                                           const KyrSqlParseNode* condition) const {
  std::vector<wum::OUString> names;
  const KyrColumns& select = *walk.GetSelectColumns();
  // Starts at 1 to pass over the bookmark column.
  for (std::uint16_t i = 1; i < select.Count(); ++i)
    names.push_back(DBNameToFieldName(definition_, Unicode(select.at(i)->realName)));
  // The local condition needs the values of the columns it names.
  ForEachColumn(condition, [&](const Node& column) {
    const Node* name = column.Child(column.ChildCount() - 1);
    if (Unicode(name->Text()).find(kFieldMark) != wum::OUString::npos) return;
    const wum::OUString property = PropertyOf(column);
    if (!property.empty()) names.push_back(property);
  });
  std::sort(names.begin(), names.end());
  // Several columns can lead to one property: if a field gives "Phone1" and "Phone2", both yield
  // the same name and one is kept. `unique` removes neighbours only, hence the sort before it.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return {names.data(), static_cast<std::uint32_t>(names.size())};
}

bool KyrADDRCursor::CompileCondition(KyrSqlParseNode& statement,
                                     const std::vector<const KyrSqlParseNode*>& decided) {
  Node* condition = ConditionOf(statement);
  if (condition) {
    // The pointer is passed by reference: if the whole condition was decided by the filter, it
    // names the new TRUE node afterwards, and the walk below looks at the tree as it will be
    // compiled.
    CreateNewTree(condition, decided);
    bool undecided = false;
    ForEachColumn(condition, [&](const Node& column) {
      const Node* name = column.Child(column.ChildCount() - 1);
      undecided = undecided || Unicode(name->Text()).find(kFieldMark) != wum::OUString::npos;
    });
    // Only the filter knows the properties behind such names.
    if (undecided) {
      Status().SetStatementTooComplex();
      return false;
    }
  }
  KyrPredicateCompiler& compiler = analyzer_->Compiler();
  // The compiler resolves names and parameters while Start runs, so columns and parameters are set
  // before it.
  compiler.SetColumns(ODbRef<KyrColumns>(GetResultColumns()));
  parameterColumns_ = GetConnection()->CreateColumns();
  compiler.SetParameters(parameterColumns_, GetParameterText());
  analyzer_->Start(&statement);
  if (Status().IsError()) {
    analyzer_->Clean();
    return false;
  }
  // A parameter without a value would read as a term that holds.
  const ODbRow* parameters = GetParameterRow();
  // Both counts include index 0: two parameters give a count of 3, and the row must have at least
  // 3 entries.
  if (parameterColumns_ && parameterColumns_->Count() > 1 &&
      (!parameters || parameters->size() < parameterColumns_->Count())) {
    analyzer_->Clean();
    Status().SetInvalidStatement();
    return false;
  }
  return true;
}

bool KyrADDRCursor::OnOpen() {
  // Describing the columns may change the status. An earlier warning or error is put back, while
  // after a success whatever describing reported stays.
  const KyrStatus before = Status();
  DescribeResult();
  if (!before.IsSuccess()) Status() = before;
  const bool opened = KyrCursor::OnOpen();
  // The parameters first: binding the columns may read them.
  if (GetParameterRow()) analyzer_->BindParameterRow(ODbRef<ODbRow>(GetParameterRow()));
  if (workRow_) analyzer_->BindResultRow(workRow_);
  return opened;
}

}  // namespace kyr

/*
 * Prepares the one-table statements of the file cursor and gives back what preparing took.
 * PrepareImpl has the statement parsed, opens its table, refuses what the cursor cannot run,
 * collects the values to write and compiles the condition. The order matters, because later steps
 * read what earlier ones left in kind_, table_, alias_ and tableColumns_. DescribeResult maps the
 * result columns to table positions in resultToTable_, from which Bind makes the row to read into.
 * Errors go to the cursor's Status(), tested between the steps. Reset undoes the preparation
 * before a new one, at closing and at destruction.
 */
#include "kyr/file/file_cursor.h"

#include <algorithm>

#include "kyr/cursor/parse_tree_iterator.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/file/file_column.h"
#include "kyr/file/file_connection.h"
#include "kyr/file/file_index.h"
#include "kyr/file/file_operand_attr.h"
#include "kyr/platform/sql/parse_node.h"

namespace kyr {
namespace {

using Node = KyrSqlParseNode;
using Rule = Node::Rule;
using Keyword = Node::Keyword;

bool IsKeyword(const Node* node, Keyword keyword) {
  return node && node->Type() == Node::NodeType::Keyword &&
         node->Id() == static_cast<std::uint16_t>(keyword);
}

// A clause left out of the statement shows as a missing child or as an Empty rule, so both have to
// be tested.
bool IsAbsent(const Node* node) { return !node || node->IsRule(Rule::Empty); }

/// The name of a table name node: its last part (a qualifier is not a directory).
bool TableNameText(const Node& node, String& name) {
  if (!node.IsRule(Rule::TableName)) return false;
  if (node.ChildCount() == 1) {
    name = node.Child(0)->Text();
  } else if (node.ChildCount() == 3) {
    name = node.Child(2)->Text();
  } else {
    return false;
  }
  return true;
}

// Lets "COUNT ( * )" compare equal to "COUNT(*)". Blanks and tabs go, a line break stays.
String WithoutBlanks(const String& text) {
  String bare;
  for (const char c : text)
    if (c != ' ' && c != '\t') bare += c;
  return bare;
}

}  // namespace

// The cast also gives null for a null column, so the operand is then made without an index.
std::unique_ptr<KyrOperandAttr> KyrFILEAnalyzer::CreateOperandAttr(const KyrColumn* column) {
  const auto* fileColumn = dynamic_cast<const KyrFILEColumn*>(column);
  const KyrFILEIndex* index = fileColumn ? fileColumn->GetIndex() : nullptr;
  return std::make_unique<KyrFILEOperandAttr>(column, index);
}

// Translate is added whatever the caller asks for, because all later steps work from the parse
// tree. Whether deleted rows show is read once here and holds for the cursor's life.
KyrFILECursor::KyrFILECursor(KyrFILEConnection* connection, KyrCursorType type,
                             std::uint16_t options)
    : KyrCursor(connection, type, options | CursorOptions(CursorOption::Translate).ToBits()),
      analyzer_(Status()),
      showDeleted_(connection && connection->ShowsDeleted()) {
  orderBy_.fill(kNoColumn);
  ascending_.fill(true);
}

KyrFILECursor::~KyrFILECursor() { Reset(); }

// The cast holds because the constructor takes nothing but a KyrFILEConnection.
KyrFILEConnection* KyrFILECursor::GetFileConnection() const {
  return static_cast<KyrFILEConnection*>(GetConnection());
}

// May run repeatedly: counted_ and readingAhead_ are cleared together with what they stand for, so
// nothing is given back twice. kind_ is left alone; PrepareImpl clears it.
void KyrFILECursor::Reset() {
  recordTest_.reset();
  sort_.reset();
  result_.reset();
  preFilter_.reset();
  analyzer_.Clean();
  conditionRow_ = nullptr;
  tableRow_ = nullptr;
  assignRow_ = nullptr;
  tableColumns_ = nullptr;
  resultToTable_.clear();
  // What the table read ahead for this cursor would only take memory.
  if (table_ && readingAhead_) {
    const auto lock = table_->Lock();
    table_->ReadAhead({});
  }
  readingAhead_ = false;
  aheadBegin_ = aheadEnd_ = 0;
  // The counts must go back while the references still hold the tables. With a private table both
  // objects were counted; otherwise listedTable_ is null and one count goes back.
  if (table_ && counted_) table_->RemoveCursor();
  if (listedTable_ && counted_) listedTable_->RemoveCursor();
  counted_ = false;
  table_ = nullptr;
  listedTable_ = nullptr;
  orderBy_.fill(kNoColumn);
  ascending_.fill(true);
  alias_.clear();
  affectedRows_ = -1;
  resultPosition_ = -1;
  tablePosition_ = 0;
  distinct_ = false;
  ownOrderBy_ = false;
}

// COUNT(*) is still a Select here; GetColumnNames turns it into Count once it has seen the select
// list. The forms for the current row share the kind of their searched forms.
void KyrFILECursor::DriverTranslate() {
  const Node* root = GetParseTree();
  kind_ = KyrFileStatementKind::None;
  if (!root) return Status().SetInvalidStatement();
  if (root->IsRule(Rule::Select)) {
    kind_ = KyrFileStatementKind::Select;
  } else if (root->IsRule(Rule::Insert)) {
    kind_ = KyrFileStatementKind::Insert;
  } else if (root->IsRule(Rule::Update) || root->IsRule(Rule::UpdateCurrent)) {
    kind_ = KyrFileStatementKind::Update;
  } else if (root->IsRule(Rule::Delete) || root->IsRule(Rule::DeleteCurrent)) {
    kind_ = KyrFileStatementKind::Delete;
  } else {
    Status().SetInvalidStatement();
  }
}

bool KyrFILECursor::PrepareImpl() {
  // A statement prepared again, also after a failed open, starts from nothing: a second
  // program or a second count on the table would outlive it.
  Reset();
  kind_ = KyrFileStatementKind::None;
  // AddParameter numbers a marker by the length of this list, so columns left from an earlier
  // preparation would shift every index.
  if (KyrColumns* parameters = GetParameterColumns()) parameters->Reset();
  if (KyrColumns* result = GetResultColumns()) result->Reset();
  Translate(false);
  if (!Status().IsSuccess()) return false;
  if (!GetParseTree()) {
    // Without the parse the cursor cannot tell what to run.
    Status().SetInvalidStatement();
    return false;
  }
  // A cursor without a name gets its own address as one, which no other living cursor in the
  // process shares.
  if (GetCursorName().empty())
    SetCursorName("C" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  // CheckWritable asks table_, so FindTable has to come first. The chain stops at the first
  // refusal, and its reason stays in the status.
  if (!FindTable() || !RefuseUnsupportedClauses() || !CheckWritable()) return false;
  // In UPDATE t SET a = ? WHERE b = ? the marker of SET stands first. It has to enter the
  // parameter list before AnalyzeSQL hands that list to the compiler, or the numbers would not
  // follow the text.
  GetAssignValues();
  if (!Status().IsSuccess()) return false;
  AnalyzeSQL();
  if (!Status().IsSuccess()) return false;
  DescribeParameter();
  return Status().IsSuccess();
}

bool KyrFILECursor::FindTable() {
  String name;
  if (!GetTableName(name, alias_)) return false;
  KyrFILEConnection* connection = GetFileConnection();
  KyrTable* table = connection->OpenTable(name);
  auto* fileTable = dynamic_cast<KyrFILETable*>(table);
  if (!fileTable) {
    // An object of another class, or null without an error on the connection, is reported as a
    // table not found. Otherwise the connection's own reason is passed on.
    if (table || connection->Status().IsSuccess()) {
      Status().SetError(static_cast<std::uint32_t>(IoError::NotFound), KyrFileType::Table, name);
    } else {
      Status() = connection->Status();
    }
    return false;
  }
  table_ = QwRef<KyrFILETable>(fileTable);
  if (fileTable->GetPrivileges().ToBits() <= ToUnderlying(TablePrivilege::Select)) {
    // The listed object could only read the file; one of our own may write it by now.
    if (KyrFILETable* own = connection->OpenPrivateTable(name)) {
      table_ = QwRef<KyrFILETable>(own);
      own->ReleaseRef();  // the reference of the opening passes to table_
      // The listed object counts this cursor too: dropping the table through it must wait.
      listedTable_ = QwRef<KyrFILETable>(fileTable);
      listedTable_->AddCursor();
    }
  }
  // Counted on whichever object table_ now holds; counted_ tells Reset to take back this count and
  // that of listedTable_.
  table_->AddCursor();
  counted_ = true;
  tableColumns_ = table_->GetStoredColumns();
  // An empty list stands in for a table without stored columns, since the later steps use
  // tableColumns_ without a test.
  if (!tableColumns_) tableColumns_ = connection->CreateColumns();
  return true;
}

// Reads the name from where the grammar puts it for each kind, and answers false with the status
// set when there is not exactly one table.
bool KyrFILECursor::GetTableName(String& name, String& alias) {
  name.clear();
  alias.clear();
  const Node* root = GetParseTree();
  const Node* tableName = nullptr;
  switch (kind_) {
    case KyrFileStatementKind::Select:
    case KyrFileStatementKind::Count: {
      const Node* expression = root->Child(3);
      const Node* from = expression ? expression->Child(0) : nullptr;
      const Node* list = from ? from->Child(1) : nullptr;
      if (!list) break;
      // FROM a, b gives a list of two and is refused here; a join is a single item and is caught
      // below by its rule.
      if (list->ChildCount() != 1) {
        Status().SetStatementTooComplex();
        return false;
      }
      const Node* item = list->Child(0);
      // For FROM orders o, child 0 is the table name and child 2 the alias "o".
      if (item->IsRule(Rule::TableReference) && item->ChildCount() == 4 &&
          item->Child(0)->IsRule(Rule::TableName)) {
        tableName = item->Child(0);
        alias = item->Child(2)->Text();
      } else if (item->IsRule(Rule::TableName)) {
        tableName = item;
      } else {
        // A join or a derived table reads more than one table.
        Status().SetStatementTooComplex();
        return false;
      }
      break;
    }
    case KyrFileStatementKind::Insert:
    // INSERT INTO t and DELETE FROM t have two words before the name, UPDATE t has one; hence
    // child 2 here and child 1 there.
    case KyrFileStatementKind::Delete:
      tableName = root->Child(2);
      break;
    case KyrFileStatementKind::Update:
      tableName = root->Child(1);
      break;
    case KyrFileStatementKind::None:
      break;
  }
  if (!tableName || !TableNameText(*tableName, name)) {
    Status().SetInvalidStatement();
    return false;
  }
  // Without an alias the table's own name qualifies columns, so that ORDER BY orders.id passes the
  // test in SetOrderByColumn.
  if (alias.empty()) alias = name;
  return true;
}

bool KyrFILECursor::RefuseUnsupportedClauses() {
  if (kind_ != KyrFileStatementKind::Select) return true;
  const Node* expression = GetParseTree()->Child(3);
  // GROUP BY and HAVING would be ignored, and the rows would not be what was asked for.
  if (expression && (!IsAbsent(expression->Child(2)) || !IsAbsent(expression->Child(3)))) {
    Status().SetStatementTooComplex();
    return false;
  }
  // Kept for execution, which removes the duplicates; the refusals above are the rest of this
  // method's work.
  distinct_ = IsKeyword(GetParseTree()->Child(1), Keyword::Distinct);
  return true;
}

bool KyrFILECursor::CheckWritable() {
  if (kind_ != KyrFileStatementKind::Insert && kind_ != KyrFileStatementKind::Update &&
      kind_ != KyrFileStatementKind::Delete)
    return true;
  // The driver is asked before the file: a driver that cannot write gives its own error even when
  // the file is read-only too.
  if (!GetConnection()->IsCapable(KyrCapability::Writable)) {
    Status().SetDriverNotCapableError();
    return false;
  }
  if (table_->IsOpenedReadOnly()) {
    Status().SetError(static_cast<std::uint32_t>(IoError::AccessDenied), DBObject::Table,
                      table_->GetName());
    return false;
  }
  return true;
}

void KyrFILECursor::AnalyzeSQL() {
  // The compiler needs columns and parameters before Start, which compiles the condition against
  // them.
  analyzer_.Compiler().SetColumns(tableColumns_);
  analyzer_.Compiler().SetParameters(GetParameterColumns(), GetParameterText());
  analyzer_.Start(GetParseTree());
  if (!Status().IsSuccess() || kind_ != KyrFileStatementKind::Select) return;
  const Node* expression = GetParseTree()->Child(3);
  const Node* orderBy = expression ? expression->Child(4) : nullptr;
  if (IsAbsent(orderBy) || !orderBy->IsRule(Rule::OrderBy)) return;
  const Node* terms = orderBy->Child(2);
  for (std::size_t i = 0; terms && i < terms->ChildCount() && Status().IsSuccess(); ++i) {
    const Node* term = terms->Child(i);
    // A key with a direction is a Term holding column and direction; a key without one may be the
    // column node itself.
    const Node* column = term->IsRule(Rule::Term) ? term->Child(0) : term;
    if (!column || !column->IsRule(Rule::Column)) {
      Status().SetStatementTooComplex();
      return;
    }
    SetOrderByColumn(i, column, term->IsRule(Rule::Term) ? term->Child(1) : nullptr);
  }
  // Key 0 is filled first, so HasOrderBy need look at that one alone.
  ownOrderBy_ = HasOrderBy();
}

void KyrFILECursor::SetOrderByColumn(std::size_t key, const Node* column, const Node* direction) {
  // The key indexes two arrays of kMaxSortKeys entries, so the test must come before anything is
  // stored.
  if (key >= kMaxSortKeys) return Status().SetStatementTooComplex();
  String name;
  if (column->ChildCount() == 1) {
    name = column->Child(0)->Text();
  } else if (column->ChildCount() == 3) {
    // In FROM orders o ORDER BY orders.id, alias_ is "o" and the key is refused: the alias
    // replaces the table's name.
    if (column->Child(0)->Text() != alias_) {
      Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError,
                   KyrResId(KyrMessage::OrderByOtherTable), 0, {});
      return;
    }
    name = column->Child(2)->Text();
  } else {
    return Status().SetStatementTooComplex();
  }
  const std::uint16_t position = tableColumns_->FindPosition(name);
  if (position == KyrColumns::kNotFound) return SetColumnNotFound(name);
  orderBy_[key] = position;
  // A missing direction is a null node, which is no DESC, so ascending is the default.
  ascending_[key] = !IsKeyword(direction, Keyword::Desc);
}

void KyrFILECursor::SetColumnNotFound(const String& name) {
  Status().Set(KyrStatusCode::Error, sqlstate::kColumnNotFound,
               KyrResId(KyrMessage::ColumnNotFound), 0, name);
}

void KyrFILECursor::DescribeResult() { GetColumnNames(); }

// Fills the result columns and resultToTable_ side by side, entry i of one belonging to column i
// of the other. An open cursor keeps its description, since its rows are bound to it.
void KyrFILECursor::GetColumnNames() {
  KyrColumns* result = GetResultColumns();
  if (!result || CountsAsOpen() || !tableColumns_) return;
  result->Reset();
  // Entry 0 belongs to the bookmark column, which makes the selected columns count from 1.
  resultToTable_.assign(1, 0);
  if (kind_ != KyrFileStatementKind::Select && kind_ != KyrFileStatementKind::Count) return;
  KyrSqlParseTreeIterator walk(GetConnection(), GetParseTree());
  walk.TraverseTableNames();
  if (walk.Status().IsSuccess()) walk.TraverseSelectColumnNames(GetParseTree());
  if (!walk.Status().IsSuccess()) {
    Status() = walk.Status();
    return;
  }
  const KyrColumns* select = walk.GetSelectColumns();
  if (!select) return;
  // Count() includes column 0, so a select list of COUNT(*) alone has a count of 2.
  for (std::uint16_t i = 1; i < select->Count(); ++i) {
    const KyrColumn& source = *select->at(i);
    ODbRef<KyrColumn> column = source.Clone();
    std::uint16_t position = kNoColumn;
    if (source.origin.computed) {
      // COUNT(*) alone is the one expression a file cursor computes; beside other columns
      // it would be a grouped count, which it cannot give.
      if (!EqualsIgnoreCase(WithoutBlanks(source.name), "COUNT(*)") || select->Count() != 2) {
        result->Reset();
        resultToTable_.assign(1, 0);
        return Status().SetStatementTooComplex();
      }
      column->type = KyrDatabaseType::Integer;
      kind_ = KyrFileStatementKind::Count;
    } else {
      // By the column's real name: an alias or a second mention of a column names no column
      // of the table.
      const String& name = source.realName.empty() ? source.name : source.realName;
      position = tableColumns_->FindPosition(name);
      if (position == KyrColumns::kNotFound) {
        // Both lists are emptied together, so that no failed description leaves one longer than
        // the other.
        result->Reset();
        resultToTable_.assign(1, 0);
        return SetColumnNotFound(name);
      }
    }
    // The count before appending is the next position: with column 0 alone in the list, the first
    // selected column gets 1.
    column->position = result->Count();
    result->Append(column);
    resultToTable_.push_back(position);
  }
}

// Makes value objects for the bookmark and the selected columns only; the other slots of the table
// row stay null.
void KyrFILECursor::Bind() {
  tableRow_ = new ODbRow(*tableColumns_, false);
  (*tableRow_)[0] = new ODbVariant();
  // For SELECT b, b the second mention finds the slot filled and shares its value. COUNT(*) has
  // kNoColumn and gets no slot.
  for (std::size_t i = 1; i < resultToTable_.size(); ++i) {
    const std::uint16_t position = resultToTable_[i];
    if (position != kNoColumn && position < tableRow_->size() && !(*tableRow_)[position])
      (*tableRow_)[position] = new ODbVariant();
  }
}

void KyrFILECursor::DescribeParameter() {
  KyrColumns* parameters = GetParameterColumns();
  // Column 0 is counted here as well, so a count of 1 means no parameters.
  if (parameters && parameters->Count() > 1) analyzer_.DescribeParam(*parameters);
}

bool KyrFILECursor::IsCapable(KyrCursorCapability capability) const {
  switch (capability) {
    case KyrCursorCapability::Bookmarks:
      return false;
    // This relies on the order of the enumeration: a capability added behind BookmarksInUse is
    // answered with false.
    default:
      return static_cast<std::uint8_t>(capability) <=
             static_cast<std::uint8_t>(KyrCursorCapability::BookmarksInUse);
  }
}

// Whatever the answer, the privileges are set: a refused request leaves a cursor that can read.
bool KyrFILECursor::SetUpdatableImpl(bool on) {
  if (!on) {
    SetPrivileges(CursorPrivilege::Read);
  } else if (!table_ || table_->IsOpenedReadOnly()) {
    Status().SetError(static_cast<std::uint32_t>(IoError::AccessDenied), DBObject::Table,
                      table_ ? table_->GetName() : String());
    SetPrivileges(CursorPrivilege::Read);
  } else if (showDeleted_) {
    // Delete is withheld because a row marked deleted would stay in view.
    SetPrivileges({CursorPrivilege::Read, CursorPrivilege::Insert, CursorPrivilege::Update});
  } else {
    SetPrivileges({CursorPrivilege::Read, CursorPrivilege::Insert, CursorPrivilege::Update,
                   CursorPrivilege::Delete});
  }
  return Status().IsSuccess();
}

// Drops the table and the compiled condition too, so the statement has to be prepared again before
// it can run.
bool KyrFILECursor::CloseImpl() {
  Reset();
  return true;
}

// Table calls leave their errors in the table's status, where the cursor's caller would not see
// them.
void KyrFILECursor::CopyTableStatus() {
  if (table_) Status() = table_->Status();
}

}  // namespace kyr

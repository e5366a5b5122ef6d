#include "kyr/cursor/parse_tree_iterator.h"

#include <cctype>
#include <string>
#include <unordered_set>

#include "kyr/cursor/parse_node_shape.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/sql/descriptor.h"
#include "kyr/platform/sql/parse_node.h"

namespace kyr {

using namespace shape;

namespace {

KyrStatus InvalidStatement() {
  KyrStatus status;
  status.SetInvalidStatement();
  return status;
}

/// The statement's text cannot tell which of its names the source lacks; the context does.
KyrStatus UnknownColumn(const String& name) {
  KyrStatus status = InvalidStatement();
  status.Set(status.GetCode(), status.GetSQLState(), status.GetMessage(), 0, name);
  return status;
}

KyrStatus TableNotFound(const String& name) {
  String message =
      KyrStatus::CreateErrorMessage(KyrResId(KyrMessage::StatementTableNotFound).c_str());
  SearchAndReplace(message, "$name$", name);
  KyrStatus status;
  status.Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, {});
  return status;
}

/// The column of a table's stored columns by name, under the list's case rule.
KyrColumn* StoredColumn(const KyrTable* table, const String& name) {
  const KyrColumns* columns = table ? table->GetStoredColumns() : nullptr;
  return columns ? columns->Find(name) : nullptr;
}

/// Whether the name of a column reference was written in quotes.
bool IsQuotedColumn(const KyrSqlParseNode* node) {
  if (!Is(node, Rule::Column) || node->ChildCount() == 0) return false;
  const std::size_t count = node->ChildCount();
  const KyrSqlParseNode* name = count == 1 ? node->Child(0) : Child(node->Child(count - 1), 0);
  return name && name->IsQuoted();
}

/// Whether a part of a name is written in quotes.
bool HasQuotedPart(const KyrSqlParseNode* node) {
  if (!node) return false;
  if (node->IsQuoted()) return true;
  for (std::size_t i = 0; i < node->ChildCount(); ++i)
    if (HasQuotedPart(node->Child(i))) return true;
  return false;
}

/// The name as the data source stores a name written without quotes; the name itself where
/// the source keeps such names as they are written.
String FoldedName(const String& name, std::int16_t identifierCase) {
  String folded = name;
  switch (static_cast<MetaIdentifierCase>(identifierCase)) {
    case MetaIdentifierCase::Upper:
      for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      break;
    case MetaIdentifierCase::Lower:
      for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      break;
    default:
      break;
  }
  return folded;
}

}  // namespace

KyrSqlParseTreeIterator::KyrSqlParseTreeIterator() = default;

KyrSqlParseTreeIterator::KyrSqlParseTreeIterator(const KyrSqlParseTreeIterator&)
    : KyrSqlParseTreeIterator() {}

KyrSqlParseTreeIterator::KyrSqlParseTreeIterator(KyrConnection* connection,
                                                 const KyrSqlParseNode* tree) {
  connection_ = connection;
  SetParseTree(tree);
}

KyrSqlParseTreeIterator::~KyrSqlParseTreeIterator() = default;

void KyrSqlParseTreeIterator::SetConnection(KyrConnection* connection) {
  connection_ = connection;
  ranges_.SetCaseSensitive(connection_ && connection_->HasCaseSensitiveTableNames());
}

void KyrSqlParseTreeIterator::SetParseTree(const KyrSqlParseNode* tree) {
  status_.SetCode(KyrStatusCode::Success);
  ranges_.Clear();
  if (selectColumns_) selectColumns_->Reset();
  selectColumnsNamed_ = false;
  tree_ = tree;
  // A kind left from an earlier tree would send the walks into the wrong shapes.
  kind_ = KyrStatementKind::Unknown;
  if (!tree_) return;
  if (!connection_) {
    ReportInvalid({});
    return;
  }
  SetConnection(connection_);
  if (!selectColumns_) selectColumns_ = connection_->CreateColumns();

  if (Is(tree_, Rule::Select) || Is(tree_, Rule::Union)) {
    kind_ = KyrStatementKind::Select;
  } else if (Is(tree_, Rule::Insert)) {
    kind_ = KyrStatementKind::Insert;
  } else if (Is(tree_, Rule::Update) || Is(tree_, Rule::UpdateCurrent)) {
    kind_ = KyrStatementKind::Update;
  } else if (Is(tree_, Rule::Delete) || Is(tree_, Rule::DeleteCurrent)) {
    kind_ = KyrStatementKind::Delete;
  } else if (tree_->ChildCount() == 3 && Is(Child(tree_, 1), Rule::Call)) {
    kind_ = KyrStatementKind::Call;
  } else {
    ReportInvalid({});
  }
}

bool KyrSqlParseTreeIterator::ReportInvalid(const String& text) {
  return CallError(KyrParseErrorKind::InvalidStatement, InvalidStatement(), text);
}

bool KyrSqlParseTreeIterator::CallError(KyrParseErrorKind kind, const KyrStatus& status,
                                        const String& text) {
  if (errorHandler_.IsSet()) {
    KyrParseErrorRecord record{status, kind, text};
    switch (static_cast<KyrParseErrorAnswer>(errorHandler_.Call(&record))) {
      case KyrParseErrorAnswer::Accept:
        return true;
      case KyrParseErrorAnswer::Forget:
        status_.SetCode(KyrStatusCode::Success);
        return false;
      case KyrParseErrorAnswer::Fail:
        break;
    }
  }
  status_ = status;
  return false;
}

const KyrSqlDescriptor* KyrSqlParseTreeIterator::Descriptor() const {
  if (!connection_) return nullptr;
  // The connection keeps its metadata object until it closes.
  return dynamic_cast<const KyrSqlDescriptor*>(connection_->GetMetaData().get());
}

String KyrSqlParseTreeIterator::Print(const KyrSqlParseNode& node, bool quoted) const {
  String text;
  node.ParseNodeToStr(text, Descriptor(), false, quoted);
  return text;
}

// Tables.

void KyrSqlParseTreeIterator::TraverseTableNames() {
  status_.SetCode(KyrStatusCode::Success);
  sourceFailure_ = KyrStatus();
  if (!tree_) {
    ReportInvalid({});
    return;
  }
  String range;
  switch (kind_) {
    case KyrStatementKind::Select:
      Select_statement(tree_);
      break;
    case KyrStatementKind::Insert:
    case KyrStatementKind::Delete:
      TraverseOneTableName(Child(tree_, 2), range);
      break;
    case KyrStatementKind::Update:
      TraverseOneTableName(Child(tree_, 1), range);
      break;
    case KyrStatementKind::Unknown:
    case KyrStatementKind::Call:
      CallError(KyrParseErrorKind::NoTables, InvalidStatement(), {});
      break;
  }
}

void KyrSqlParseTreeIterator::TraverseOneTableName(const KyrSqlParseNode* tableName,
                                                   String& range) {
  if (!tableName || !connection_) {
    ReportInvalid(range);
    return;
  }
  const String name = Print(*tableName, false);
  if (name.empty()) {
    ReportInvalid(range);
    return;
  }
  if (range.empty()) range = name;
  KyrTable* table = connection_->OpenTable(name);
  if (!table && !HasQuotedPart(tableName)) {
    // Written without quotes, the name stands for the table as the source folds it.
    const String folded =
        FoldedName(name, meta::Int16(connection_->GetMetaData(), MetaInfo::IdentifierCase));
    if (folded != name) table = connection_->OpenTable(folded);
  }
  // A table that the source could not describe is reported with the source's own error.
  const bool failed = !table && !connection_->TableWasMissing() && connection_->Status().IsError();
  if (failed) sourceFailure_ = connection_->Status();
  if (!table && !CallError(KyrParseErrorKind::TableNotFound,
                           failed ? connection_->Status() : TableNotFound(name), name))
    return;
  ranges_.Append(range, table);
}

void KyrSqlParseTreeIterator::Select_statement(const KyrSqlParseNode* select) {
  if (Is(select, Rule::Union)) {
    Select_statement(Child(select, 0));
    return;
  }
  const KyrSqlParseNode* from = Child(Child(Child(select, 3), 0), 1);
  if (!Is(select, Rule::Select) || !from) {
    ReportInvalid({});
    return;
  }
  for (std::size_t i = 0; i < from->ChildCount() && (i == 0 || CanGoOn()); ++i) {
    const KyrSqlParseNode* item = from->Child(i);
    String range;
    if (Is(item, Rule::TableName)) {
      TraverseOneTableName(item, range);
    } else if (IsNamedTable(item)) {
      range = item->Child(2)->Text();
      TraverseOneTableName(item->Child(0), range);
    } else if (IsJoinEscape(item)) {
      Qualified_join(item->Child(2), range);
    } else if (Is(item, Rule::TableReference)) {
      TableRef(item, range);
    } else if (IsJoin(item)) {
      Qualified_join(item, range);
    } else if (Is(item, Rule::ParenthesizedJoin)) {
      Qualified_join(item->Child(1), range);
    } else {
      ReportInvalid(range);
    }
  }
}

const KyrSqlParseNode* KyrSqlParseTreeIterator::Qualified_join(const KyrSqlParseNode* join,
                                                               String& range) {
  range.clear();
  const KyrSqlParseNode* table = TableRef(Child(join, 0), range);
  if (table) TraverseOneTableName(table, range);
  // NATURAL JOIN puts its keyword before the join type, which moves the right operand.
  const bool natural = IsKeyword(Child(join, 1), Keyword::Natural) && !Is(join, Rule::CrossJoin);
  // The left table's range must not name a right operand that has no correlation name.
  range.clear();
  table = TableRef(Child(join, natural ? 4 : 3), range);
  if (table) TraverseOneTableName(table, range);
  return table;
}

const KyrSqlParseNode* KyrSqlParseTreeIterator::TableRef(const KyrSqlParseNode* reference,
                                                         String& range) {
  if (IsJoin(reference)) {
    Qualified_join(reference, range);
    return nullptr;
  }
  if (Is(reference, Rule::ParenthesizedJoin)) {
    Qualified_join(Child(reference, 1), range);
    return nullptr;
  }
  if (IsJoinEscape(reference)) {
    Qualified_join(Child(reference, 2), range);
    return nullptr;
  }
  if (Is(reference, Rule::TableReference, 4)) {
    range = reference->Child(2)->Text();
    return reference->Child(0);
  }
  if (IsDerivedTable(reference)) {
    const KyrSqlParseNode* query = reference->Child(1);
    if (IsJoin(query)) {
      Qualified_join(query, range);
    } else if (Is(query, Rule::Select)) {
      Select_statement(query);
    } else if (ChildCount(query) != 4) {
      // A UNION (four children) contributes no ranges; anything else is not understood.
      KyrStatus status;
      status.SetStatementTooComplex();
      CallError(KyrParseErrorKind::TooComplex, status, {});
    }
  }
  return reference;
}

// Select columns.

void KyrSqlParseTreeIterator::TraverseSelectColumnNames(const KyrSqlParseNode* root) {
  status_.SetCode(KyrStatusCode::Success);
  selectColumnsNamed_ = false;
  NameSelectColumns(root);
  selectColumnsNamed_ = CanGoOn();
}

void KyrSqlParseTreeIterator::NameSelectColumns(const KyrSqlParseNode* root) {
  if (!root || kind_ != KyrStatementKind::Select || ranges_.Empty() || !selectColumns_) {
    ReportInvalid({});
    return;
  }
  const KyrSqlParseNode* statement = root;
  while (Is(statement, Rule::Union)) statement = Child(statement, 0);
  const KyrSqlParseNode* list = Child(statement, 2);
  if (list && list->IsRule() && IsPunctuation(Child(list, 0), "*")) {
    SetSelectColumnName("*", {}, {}, false);
    return;
  }
  if (!Is(list, Rule::SelectList)) {
    ReportInvalid({});
    return;
  }
  // An error in one item does not keep the others from being named.
  for (std::size_t i = 0; i < list->ChildCount(); ++i) {
    const KyrSqlParseNode* item = list->Child(i);
    if (Is(item, Rule::AllOfRange)) {
      const KyrSqlParseNode* rangeNode = Child(item, 0);
      SetSelectColumnName("*", {}, rangeNode ? Print(*rangeNode, false) : String(), false);
    } else if (Is(item, Rule::SelectItem) && Child(item, 0)) {
      String alias = GetColumnAlias(item);
      const KyrSqlParseNode* expression = item->Child(0);
      String column;
      String range;
      bool computed = false;
      bool quoted = false;
      if (Is(expression, Rule::Column)) {
        GetColumnRange(expression, column, range);
        quoted = IsQuotedColumn(expression);
      } else {
        column = Print(*expression, true);
        if (ranges_.Count() == 1) {
          range = ranges_.GetKey(0);
        } else if (!GetColumnTableRange(expression, range)) {
          // An expression over several tables belongs to none of them: it cannot be read
          // again from one.
          range.clear();
        }
        computed = true;
      }
      if (alias.empty()) alias = column;
      SetSelectColumnName(column, alias, range, computed, quoted);
    }
  }
}

KyrColumn* KyrSqlParseTreeIterator::FindStoredColumn(const KyrTable* table, const String& name,
                                                     bool quoted) const {
  KyrColumn* found = StoredColumn(table, name);
  if (found || quoted || !table || !connection_) return found;
  const String folded =
      FoldedName(name, meta::Int16(connection_->GetMetaData(), MetaInfo::IdentifierCase));
  return folded == name ? nullptr : StoredColumn(table, folded);
}

void KyrSqlParseTreeIterator::SetSelectColumnName(const String& column, const String& alias,
                                                  const String& range, bool computed, bool quoted) {
  const auto unknownColumn = [&] {
    const String name = range.empty() ? column : range + "." + column;
    return CallError(KyrParseErrorKind::UnknownColumn, UnknownColumn(name), name);
  };
  if (column.starts_with('*')) {
    if (range.empty()) {
      for (std::uint32_t i = 0; i < ranges_.Count(); ++i) AppendColumns(i, ranges_.GetObject(i));
    } else if (const KyrTableRef* entry = ranges_.Find(range)) {
      AppendColumns(ranges_.GetPos(entry), entry);
    } else {
      unknownColumn();
    }
    return;
  }
  if (!range.empty()) {
    KyrTable* table = ranges_.FindTable(range);
    if (table && computed) {
      AddColumn(alias, KyrDatabaseType::VarChar, 0, 0, {}, column, true, table);
    } else if (const KyrColumn* found =
                   computed ? nullptr : FindStoredColumn(table, column, quoted)) {
      AddColumn(alias, found->type, found->length, found->scale, found->flags, found->name, false,
                table);
    } else if (unknownColumn()) {
      AddColumn(alias, KyrDatabaseType::VarChar, 0, 0, {}, {}, true, nullptr);
    }
    return;
  }
  if (computed) {
    AddColumn(alias, KyrDatabaseType::VarChar, 0, 0, {}, column, true, nullptr);
    return;
  }
  // Every table that has a column of that name gives the select list one column.
  bool added = false;
  for (std::uint32_t i = 0; i < ranges_.Count(); ++i) {
    KyrTable* table = ranges_.GetTable(i);
    if (const KyrColumn* found = FindStoredColumn(table, column, quoted)) {
      AddColumn(alias, found->type, found->length, found->scale, found->flags, found->name, false,
                table);
      added = true;
    }
  }
  if (!added) unknownColumn();
}

void KyrSqlParseTreeIterator::AppendColumns(std::uint32_t, const KyrTableRef* entry) {
  KyrTable* table = entry ? entry->get() : nullptr;
  const KyrColumns* columns = table ? table->GetStoredColumns() : nullptr;
  if (!columns || columns->Count() < 2 || !selectColumns_) return;
  std::unordered_set<String> realNames;
  for (const ODbRef<KyrColumn>& column : *selectColumns_) realNames.insert(column->realName);
  for (std::uint16_t i = 1; i < columns->Count(); ++i) {
    const KyrColumn& column = *columns->at(i);
    // Digits pile up on purpose (A, A1, A12): a base already taken gets the next counter.
    String base = column.realName;
    for (int counter = 1; realNames.contains(base); ++counter) base += std::to_string(counter);
    AddColumn(base, column.type, column.length, column.scale, column.flags, column.name, false,
              table);
    realNames.insert(column.name);
  }
}

void KyrSqlParseTreeIterator::AddColumn(const String& name, KyrDatabaseType type,
                                        std::uint32_t length, std::uint16_t scale,
                                        ColumnFlags flags, const String& realName, bool computed,
                                        KyrTable* source) {
  if (!selectColumns_ || !connection_) return;
  const String unique = GetUniqueColumnName(name);
  const ODbRef<KyrColumn> column = connection_->CreateColumn(unique, type, length, scale, flags);
  if (!column) return;
  column->realName = realName.empty() ? unique : realName;
  column->position = selectColumns_->Count();
  column->origin.computed = computed;
  if (source) column->origin.sourceTable = source->GetFullName();
  selectColumns_->Append(column);
}

String KyrSqlParseTreeIterator::GetUniqueColumnName(const String& name) const {
  if (!selectColumns_ || !selectColumns_->Find(name)) return name;
  for (std::uint32_t counter = 1;; ++counter) {
    String candidate = name + std::to_string(counter);
    if (!selectColumns_->Find(candidate)) return candidate;
  }
}

// Parts of expressions.

String KyrSqlParseTreeIterator::GetColumnAlias(const KyrSqlParseNode* item) const {
  const KyrSqlParseNode* alias = Child(item, 1);
  if (ChildCount(alias) == 2) return alias->Child(1)->Text();
  if (IsToken(alias)) return alias->Text();
  return {};
}

void KyrSqlParseTreeIterator::GetColumnRange(const KyrSqlParseNode* node, String& column,
                                             String& range) const {
  column.clear();
  range.clear();
  if (Is(node, Rule::Column)) {
    const std::size_t count = node->ChildCount();
    if (count == 1) {
      column = node->Child(0)->Text();
    } else if (count > 1) {
      for (std::size_t i = 0; i + 2 < count; ++i)
        node->Child(i)->ParseNodeToStr(range, Descriptor(), false, false);
      if (const KyrSqlParseNode* name = Child(node->Child(count - 1), 0)) column = name->Text();
    }
  } else if (Is(node, Rule::Aggregate) || Is(node, Rule::Function)) {
    column = Print(*node, true);
  } else if (node && node->Type() == KyrSqlParseNode::NodeType::Name) {
    column = node->Text();
  }
}

bool KyrSqlParseTreeIterator::GetColumnTableRange(const KyrSqlParseNode* node,
                                                  String& range) const {
  return ExpressionRange(node, range, true);
}

bool KyrSqlParseTreeIterator::AgreeOn(const String& found, String& range) const {
  if (range.empty()) {
    range = found;
    return true;
  }
  return range == found;
}

bool KyrSqlParseTreeIterator::ExpressionRange(const KyrSqlParseNode* node, String& range,
                                              bool top) const {
  if (!node) return true;
  if (Is(node, Rule::Column)) {
    String column;
    String found;
    GetColumnRange(node, column, found);
    if (found.empty()) {
      for (std::uint32_t i = 0; i < ranges_.Count() && found.empty(); ++i)
        if (StoredColumn(ranges_.GetTable(i), column)) found = ranges_.GetKey(i);
      if (found.empty()) return false;
    }
    return AgreeOn(found, range);
  }
  if (Is(node, Rule::TableName) || IsNamedTable(node) || IsDerivedTable(node))
    return AgreeOn(TableReferenceRange(*node), range);
  // A nested query's columns belong to its own tables.
  if (!top && (Is(node, Rule::Select) || Is(node, Rule::Union))) return true;
  for (std::size_t i = 0; i < node->ChildCount(); ++i)
    if (!ExpressionRange(node->Child(i), range, false)) return false;
  return true;
}

String KyrSqlParseTreeIterator::TableReferenceRange(const KyrSqlParseNode& reference) const {
  if (IsDerivedTable(&reference)) return reference.Child(4)->Text();
  if (IsNamedTable(&reference)) {
    if (!reference.Child(2)->Text().empty()) return reference.Child(2)->Text();
    return TableReferenceRange(*reference.Child(0));
  }
  // A driver may put the user in front of a table name of one part; the statement's columns
  // still name the table as it was written.
  if (reference.ChildCount() == 3 && connection_ && !connection_->GetUser().empty() &&
      EqualsIgnoreCase(reference.Child(0)->Text(), connection_->GetUser()))
    return reference.Child(2)->Text();
  return Print(reference, false);
}

}  // namespace kyr

/*
 * Collects the values that INSERT and UPDATE statements write, and carries out row changes made
 * through an open cursor. While preparing, GetAssignValues walks the parse tree and stores each
 * value in assignRow_ at its column's table position, or notes the parameter that will supply it.
 * The row changes work from the fetch row instead, which FetchRowAsTableRow rearranges into table
 * order. They hold the table's lock throughout, and update and delete first seek the cursor's row
 * through result_, because the table's current record is shared with other cursors.
 */
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/file/file_column.h"
#include "kyr/file/file_connection.h"
#include "kyr/file/file_cursor.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using Node = KyrSqlParseNode;
using Rule = Node::Rule;
using Keyword = Node::Keyword;
using NodeType = Node::NodeType;

bool IsKeyword(const Node& node, Keyword keyword) {
  return node.Type() == NodeType::Keyword && node.Id() == static_cast<std::uint16_t>(keyword);
}

bool IsLiteral(const Node& node) {
  return node.Type() == NodeType::String || node.Type() == NodeType::Integer ||
         node.Type() == NodeType::Number;
}

// The types whose literals SetAssignValue stores as a double. A type in neither this list nor its
// character and bit branches refuses literals.
bool IsNumericOrDate(KyrDatabaseType type) {
  switch (type) {
    case KyrDatabaseType::TinyInt:
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
    case KyrDatabaseType::Integer:
    case KyrDatabaseType::SmallInt:
    case KyrDatabaseType::Real:
    case KyrDatabaseType::Double:
    case KyrDatabaseType::Date:
    case KyrDatabaseType::Time:
    case KyrDatabaseType::Timestamp:
      return true;
    default:
      return false;
  }
}

}  // namespace

void KyrFILECursor::GetAssignValues() {
  const Node* root = GetParseTree();
  if (!root) return Status().SetInvalidStatement();
  if (kind_ == KyrFileStatementKind::Insert) return GetInsertValues(*root);
  if (kind_ == KyrFileStatementKind::Update) return GetUpdateValues(*root);
}

// Pairs names and values by position, so INSERT INTO t (a, b) VALUES (1) fails with two names
// against one value. Columns not named stay unmodified in assignRow_.
void KyrFILECursor::GetInsertValues(const Node& root) {
  assignRow_ = new ODbAssignRow(*tableColumns_);
  std::vector<String> names;
  const Node* columns = root.Child(3);
  if (!columns || columns->IsRule(Rule::Empty)) {
    // Without a column list the values belong to all columns in table order; column 0 is the
    // bookmark and takes none.
    for (std::uint16_t i = 1; i < tableColumns_->Count(); ++i)
      names.push_back(tableColumns_->at(i)->name);
  } else {
    const Node* list = columns->ChildCount() == 3 ? columns->Child(1) : nullptr;
    for (std::size_t i = 0; list && i < list->ChildCount(); ++i)
      names.push_back(list->Child(i)->Text());
  }
  if (names.empty()) return Status().SetInvalidStatement();
  const Node* values = root.Child(4);
  // INSERT ... SELECT ends here, as its source is no VALUES rule.
  if (!values || !values->IsRule(Rule::Values) || values->ChildCount() < 2)
    return Status().SetStatementTooComplex();
  const Node* rows = values->Child(1);
  if (rows->ChildCount() != 1) {
    // One row is what an INSERT carries: the values of a second one find no columns.
    Status().Set(KyrStatusCode::Error, sqlstate::kColumnNotFound,
                 KyrResId(KyrMessage::ColumnNotFound), 0, {});
    return;
  }
  const Node* row = rows->Child(0);
  // A row has three children: the value list between its two parentheses.
  if (row->ChildCount() != 3) return Status().SetStatementTooComplex();
  const Node* list = row->Child(1);
  if (list->ChildCount() != names.size()) {
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError,
                 KyrResId(KyrMessage::ValueCountMismatch), 0, {});
    return;
  }
  for (std::size_t i = 0; i < names.size() && Status().IsSuccess(); ++i)
    ParseAssignValue(names[i], *list->Child(i));
}

void KyrFILECursor::GetUpdateValues(const Node& root) {
  assignRow_ = new ODbAssignRow(*tableColumns_);
  const Node* list = root.Child(3);
  for (std::size_t i = 0; list && i < list->ChildCount() && Status().IsSuccess(); ++i) {
    const Node* assignment = list->Child(i);
    if (assignment->ChildCount() != 3 || !assignment->Child(1)->Text().starts_with('='))
      return Status().SetInvalidStatement();
    ParseAssignValue(assignment->Child(0)->Text(), *assignment->Child(2));
  }
}

// Takes a literal, NULL, TRUE, FALSE or a parameter. An expression such as a + 1 falls through to
// the refusal at the end.
void KyrFILECursor::ParseAssignValue(const String& column, const Node& value) {
  if (IsLiteral(value))
    return SetAssignValue(column, value.Text(), false, ODbAssignRow::kNoParameter);
  if (IsKeyword(value, Keyword::Null))
    return SetAssignValue(column, {}, true, ODbAssignRow::kNoParameter);
  if (IsKeyword(value, Keyword::True) || IsKeyword(value, Keyword::False))
    return SetAssignValue(column, value.Text(), false, ODbAssignRow::kNoParameter);
  if (value.IsRule(Rule::Parameter)) {
    // The slot is written as null for now; the parameter's index beside it tells where the value
    // will come from. A column the table lacks is reported by SetAssignValue.
    const std::uint32_t parameter = AddParameter(value, tableColumns_->Find(column));
    return SetAssignValue(column, {}, true, parameter);
  }
  Status().SetStatementTooComplex();
}

void KyrFILECursor::SetAssignValue(const String& name, const String& text, bool isNull,
                                   std::uint32_t parameter) {
  const KyrColumn* column = tableColumns_->Find(name);
  // Position 0 is the bookmark's slot and cannot be assigned.
  if (!column || column->position == 0) return SetColumnNotFound(name);
  ODbVariant& value = *(*assignRow_)[column->position];
  // Stays empty for NULL and for a parameter, which clears the slot below.
  XaqAny content;
  if (!isNull) {
    if (column->type == KyrDatabaseType::Char || column->type == KyrDatabaseType::VarChar) {
      content.setString(StringToOUString(text, TextEncoding::System));
    } else if (column->type == KyrDatabaseType::Bit) {
      if (EqualsIgnoreCase(text, "TRUE") || text == "1") {
        content.setDouble(1.0);
      } else if (EqualsIgnoreCase(text, "FALSE") || text == "0") {
        content.setDouble(0.0);
      } else {
        return Status().Set(KyrStatusCode::Error);
      }
    } else if (IsNumericOrDate(column->type)) {
      // The text goes through a variant to become a number: '12.5' is stored as 12.5. Text that
      // cannot be converted throws, and the exception must end here as a status.
      try {
        ODbVariant literal;
        XaqAny string;
        string.setString(StringToOUString(text, TextEncoding::System));
        AssignValue(literal, string);
        content.setDouble(literal.toDouble());
      } catch (const Exception&) {
        return Status().SetDriverNotCapableError();
      }
    } else {
      // Memos and binary columns take only NULL or a parameter.
      return Status().SetDriverNotCapableError();
    }
  }
  AssignValue(value, content);
  // The mark tells a column set to NULL from one the statement does not mention. A column assigned
  // twice keeps the last value, with that value's parameter index.
  value.setModified(true);
  assignRow_->SetParameterIndex(column->position, parameter);
}

// Numbers markers in the order of the calls and answers the index. With the parameter texts
// "name;age", the second call finds a count of 2, takes token 1, "age", and answers 2.
std::uint32_t KyrFILECursor::AddParameter(const Node&, const KyrColumn* column) {
  KyrColumns& parameters = *GetParameterColumns();
  const std::uint32_t index = parameters.Count();
  // Parameters are '?' markers by now; their names stand in the statement's parameter texts.
  String name = GetToken(GetParameterText(), index - 1, ';');
  if (name.empty()) name = "?";
  ColumnFlags flags{ColumnFlag::InputParameter, ColumnFlag::Nullable};
  ODbRef<KyrColumn> described;
  // The parameter takes the description of the column it is written to, and allows null only where
  // that column does. Without a column it is text of up to 255 characters.
  if (column) {
    if (!column->flags.Has(ColumnFlag::Nullable)) flags.Clear(ColumnFlag::Nullable);
    described = new KyrFILEColumn(name, column->type, column->length, column->scale, flags, 0);
  } else {
    described = new KyrFILEColumn(name, KyrDatabaseType::VarChar, 255, 0, flags, 0);
  }
  described->position = static_cast<std::uint16_t>(index);
  parameters.Append(described);
  return index;
}

// For SELECT b, a on a table (a, b), resultToTable_ is 0, 2, 1, so fetch value 1 lands in slot 2.
// The value objects are shared with the fetch row, not copied, and columns outside the result stay
// null.
ODbRef<ODbRow> KyrFILECursor::FetchRowAsTableRow() const {
  ODbRef<ODbRow> row = new ODbRow(*tableColumns_, false);
  (*row)[0] = new ODbVariant();
  const ODbRow* fetch = GetFetchRow();
  for (std::size_t i = 1; fetch && i < fetch->size() && i < resultToTable_.size(); ++i) {
    const std::uint16_t position = resultToTable_[i];
    // COUNT(*) has the position 0xFFFF, beyond any row, and is skipped here.
    if (position >= row->size() || !(*fetch)[i]) continue;
    // A column shown twice is written from the copy that was edited.
    ODbRef<ODbVariant>& slot = (*row)[position];
    if (!slot || (*fetch)[i]->isModified()) slot = (*fetch)[i];
  }
  return row;
}

// resultPosition_ counts from 0, and the entry there is the row's position in the table. Without a
// row under the cursor this is a sequence error.
bool KyrFILECursor::SeekOwnRow() {
  if (!result_ || resultPosition_ < 0 ||
      static_cast<std::size_t>(resultPosition_) >= result_->Count()) {
    Status().SetSequenceError();
    return false;
  }
  // The table's status may still hold an error from another cursor, which would be copied as ours.
  table_->Status().SetCode(KyrStatusCode::Success);
  if (!table_->SeekRow(KyrFileCursorPosition::Bookmark, result_->At(resultPosition_),
                       tablePosition_)) {
    CopyTableStatus();
    return false;
  }
  return true;
}

bool KyrFILECursor::InsertImpl() {
  if (!table_) return Status().SetSequenceError(), false;
  const auto lock = table_->Lock();
  table_->Status().SetCode(KyrStatusCode::Success);
  const CursorOptions options = GetOptions();
  const bool bulk =
      options.Has(CursorOption::AppendOnly) && !options.Has(CursorOption::NoFirstMove);
  const ODbRef<ODbRow> row = FetchRowAsTableRow();
  if (!table_->InsertRow(row, !bulk)) {
    CopyTableStatus();
    return false;
  }
  // A complete result is not scanned again, so the new row is added at its end. Its bookmark is
  // its place in the result, not in the table: table row 40 added to a result of five rows gets
  // bookmark 6.
  if (result_ && result_->IsComplete()) {
    result_->Append(GetRowPositionValue(*row));
    if (ODbRow* fetch = GetFetchRow())
      SetRowPositionValue(*fetch, static_cast<KyrRowPosition>(result_->Count()));
  } else if (preFilter_) {
    // The index's candidates were taken at execution: the new row becomes one, so that a scan
    // that reads on meets it, as a scan of the whole table does.
    preFilter_->Append(GetRowPositionValue(*row));
  }
  tableRowCount_ = table_->GetRowCount();
  return Status().IsSuccess();
}

// Hands the table both the new and the old values, the old ones read afresh under the same lock.
bool KyrFILECursor::UpdateImpl() {
  if (!table_) return Status().SetSequenceError(), false;
  const auto lock = table_->Lock();
  // Another cursor may have moved the table: stand on our own row again, and read what it
  // holds now as the old values.
  if (!SeekOwnRow()) return false;
  const ODbRef<ODbRow> old = new ODbRow(*tableColumns_, true);
  if (!table_->FetchRow(*old, *tableColumns_, true)) {
    CopyTableStatus();
    return false;
  }
  table_->Status().SetCode(KyrStatusCode::Success);
  if (!table_->UpdateRow(FetchRowAsTableRow(), old.get())) {
    CopyTableStatus();
    return false;
  }
  return Status().IsSuccess();
}

bool KyrFILECursor::DeleteImpl() {
  if (!table_) return Status().SetSequenceError(), false;
  // The lock spans seek and delete; in between, another cursor could otherwise move the table, and
  // its row would be deleted.
  const auto lock = table_->Lock();
  if (!SeekOwnRow()) return false;
  table_->Status().SetCode(KyrStatusCode::Success);
  if (!table_->DeleteRow()) {
    CopyTableStatus();
    return false;
  }
  if (resultPosition_ >= 0) --resultPosition_;
  return Status().IsSuccess();
}

}  // namespace kyr

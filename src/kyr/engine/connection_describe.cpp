/*
 * Learns which columns a statement yields by preparing it in a temporary cursor and building a
 * column list from what that cursor reports. A parse tree of the statement decides beforehand
 * whether its conditions are cut away and whether it may be run at all. Preparing comes first,
 * asking the cursor to describe itself second, and opening the cursor is the last resort.
 */
#include "kyr/cursor/cursor.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/meta_data.h"
#include "kyr/platform/sql/parser.h"

namespace kyr {
namespace {

using Rule = KyrSqlParseNode::Rule;

const KyrSqlParseNode* DirectChild(const KyrSqlParseNode& node, Rule rule) {
  // Looks at immediate children only, so a clause of a query nested deeper in the tree is not
  // picked up.
  for (std::size_t i = 0; i < node.ChildCount(); ++i)
    if (node.Child(i)->IsRule(rule)) return node.Child(i);
  return nullptr;
}

/// A query with parameters, cut down to its select list and FROM clause: what its result looks
/// like does not depend on the values the parameters get.
String WithoutConditions(const KyrSqlParseNode& select, const KyrSqlDescriptor* descriptor,
                         const String& statement) {
  const KyrSqlParseNode* tableExpression = DirectChild(select, Rule::TableExpression);
  const KyrSqlParseNode* from =
      tableExpression ? DirectChild(*tableExpression, Rule::From) : nullptr;
  if (!from) return statement;
  // For "SELECT a, b FROM t WHERE c = ?" the text is built from the list "a, b" and the clause
  // "FROM t"; the WHERE with its parameter is never written.
  String text = "SELECT ";
  if (const KyrSqlParseNode* list = DirectChild(select, Rule::SelectList)) {
    list->ParseNodeToStr(text, descriptor, false, true);
  } else {
    text += '*';
  }
  text += ' ';
  from->ParseNodeToStr(text, descriptor, false, true);
  return text;
}

}  // namespace

KyrColumns* KyrConnection::DescribeResult(const String& sql, bool native) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(nullptr);
  }
  String statement = sql;
  bool translate = false;
  // Only a statement that parses as a query is executed to learn its columns: running anything
  // else, or anything the parser cannot read, could change data.
  bool mayExecute = false;
  if (const KyrSqlParser* parser = GetSqlParser()) {
    String error;
    if (const std::unique_ptr<KyrSqlParseNode> tree = parser->ParseTree(error, sql)) {
      mayExecute = tree->IsRule(Rule::Select) || tree->IsRule(Rule::Union);
      if (!native) {
        // A UNION with parameters keeps its full text, since only a plain SELECT is cut down.
        if (tree->IsRule(Rule::Select) &&
            (tree->FindRule(Rule::Parameter) || tree->FindRule(Rule::Reserved))) {
          const XDatabaseDescriptorRef metaData = GetMetaData();
          statement =
              WithoutConditions(*tree, dynamic_cast<const KyrSqlDescriptor*>(metaData.get()), sql);
        }
        Status().SetCode(KyrStatusCode::Success);
        translate = true;
      }
    }
  }

  constexpr KyrCursorType kStatementCursor = 4;
  CursorOptions options{CursorOption::ReadOnly, CursorOption::ForwardOnly};
  if (translate) options.Set(CursorOption::Translate);
  KyrCursor* cursor = CreateCursor(kStatementCursor, options.ToBits());
  if (!cursor) return Answer(nullptr);
  cursor->AddRef();
  KyrColumns* result = nullptr;
  if (Status().IsSuccess()) {
    CallHook(&KyrEnvironment::beginHook);
    // Column 0 is the bookmark, so a count of 1 still means that no real column is known.
    const auto onlyBookmark = [cursor] {
      return !cursor->GetResultColumns() || cursor->GetResultColumns()->Count() <= 1;
    };
    if (!cursor->Prepare(statement, false)) {
      Status() = cursor->Status();
    } else {
      if (onlyBookmark()) cursor->DescribeResult();
      if (!onlyBookmark() || !mayExecute) {
        Status() = cursor->Status();
      } else if (cursor->Open()) {
        Status().SetCode(KyrStatusCode::Success);
      } else {
        Status() = cursor->Status();
        // A failed Open may leave the cursor's status at success; without this the caller would
        // get columns as if nothing had gone wrong.
        if (Status().IsSuccess()) RefusedByDriver();
      }
    }
    CallHook(&KyrEnvironment::endHook);
    if (Status().IsSuccess() && cursor->GetResultColumns())
      result = CreateColumns(*cursor->GetResultColumns());
  }
  // The columns are built from the cursor's own list, so the reference is dropped only after that.
  cursor->ReleaseRef();
  return Answer(result);
}

}  // namespace kyr

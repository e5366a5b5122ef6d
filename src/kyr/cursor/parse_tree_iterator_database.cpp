#include "kyr/cursor/parse_tree_iterator.h"

#include "kyr/document/database.h"

namespace kyr {

// A database object reaches its connection through its document.

KyrSqlParseTreeIterator::KyrSqlParseTreeIterator(KyrDatabase* database,
                                                 const KyrSqlParseNode* tree) {
  SetDatabase(database);
  SetParseTree(tree);
}

void KyrSqlParseTreeIterator::SetDatabase(KyrDatabase* database) {
  SetConnection(database ? database->GetConnection() : nullptr);
}

}  // namespace kyr

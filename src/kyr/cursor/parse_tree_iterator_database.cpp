#include "kyr/cursor/parse_tree_iterator.h"

namespace kyr {

// A database object reaches its connection through its document.
// TODO: take the database's connection once database objects are part of the library; until
// then no database hands one out.

KyrSqlParseTreeIterator::KyrSqlParseTreeIterator(KyrDatabase* database,
                                                 const KyrSqlParseNode* tree) {
  SetDatabase(database);
  SetParseTree(tree);
}

void KyrSqlParseTreeIterator::SetDatabase(KyrDatabase*) { SetConnection(nullptr); }

}  // namespace kyr

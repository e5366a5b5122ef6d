// Parses any text; a statement that parses must print to text that parses to the same tree,
// and is then run on a small dBase table with memos and indexes, whose rows are all read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz.h"
#include "kyr/platform/sql/parser.h"
#include "shop.h"

namespace {

using kyr::KyrSqlParseNode;

// Same compares two trees node by node, and the entry function applies it to the parsed text
// against its reparsed print, then to the tree against a copy. A refused text ends the round once
// its error text is checked. What parses goes on to Run, which executes the input itself and not
// its printed form. Broken rules abort, so each step can rely on those before it.
bool Same(const KyrSqlParseNode& a, const KyrSqlParseNode& b) {
  if (a.Type() != b.Type() || a.Id() != b.Id() || a.Text() != b.Text() ||
      a.IsQuoted() != b.IsQuoted() || a.ChildCount() != b.ChildCount()) {
    return false;
  }
  for (std::size_t i = 0; i < a.ChildCount(); ++i) {
    // Content alone would not reveal a copied child whose parent link still leads into the source
    // tree.
    if (a.Child(i)->Parent() != &a || b.Child(i)->Parent() != &b) return false;
    if (!Same(*a.Child(i), *b.Child(i))) return false;
  }
  return true;
}

// The precisions bound both texts, as a string_view need not end in a null; printing still stops
// at a null byte inside one.
[[noreturn]] void Fault(const char* what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "%s\n--- input\n%.*s\n--- then\n%.*s\n", what,
               static_cast<int>(first.size()), first.data(), static_cast<int>(second.size()),
               second.data());
  std::abort();
}

// Runs the statement on a fresh copy of the table. It may fail, but not claim success.
void Run(std::string_view text) {
  static kyr::KyrEnvironmentRef environment;
  static const kyr::fuzz::Folder folder;
  static const auto table = [] {
    if (!kyr::fuzz::WriteShop(*environment, folder.Path(), true))
      kyr::fuzz::Fault("cannot write the table");
    return folder.Snapshot();
  }();
  // Statements may change rows or files, so the folder is restored each time and no input depends
  // on the one before.
  folder.Clear();
  for (const auto& [name, bytes] : table) folder.Put(name, bytes);
  kyr::KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + folder.Path());
  if (!connection) kyr::fuzz::Fault("no connection", environment->Status().GetMessage());
  {
    // The inner block releases the cursor before its connection is removed.
    kyr::QwRef<kyr::KyrCursor> cursor(connection->CreateCursor(1, 0));
    if (!cursor) kyr::fuzz::Fault("no cursor", connection->Status().GetMessage());
    if (cursor->Open(kyr::String(text), false, kyr::KyrCursor::kKeep, kyr::KyrCursor::kKeep)) {
      kyr::fuzz::ReadForward(*cursor, 500);
    } else if (cursor->Status().IsSuccess()) {
      Fault("a statement that failed with a success status", text, cursor->Status().GetMessage());
    }
  }
  connection->RemoveFromParent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kyr::KyrSqlParser parser;
  kyr::String error;
  auto tree = parser.ParseTree(error, text);
  if (!tree) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    if (error.rfind("Syntax error at position ", 0) != 0) Fault("no error text", text, error);
    return 0;
  }
  if (!error.empty()) Fault("an error text beside a tree", text, error);

  kyr::String printed;
  tree->ParseNodeToStr(printed, nullptr, false, true);
  auto again = parser.ParseTree(error, printed);
  if (!again) Fault("the printed text does not parse", text, printed + "\n" + error);
  if (!Same(*tree, *again)) Fault("the printed text parses to another tree", text, printed);
  // Equal trees must also print equally, which catches details of the output that Same does not
  // compare.
  kyr::String reprinted;
  again->ParseNodeToStr(reprinted, nullptr, false, true);
  if (reprinted != printed)
    Fault("the tree prints differently the second time", printed, reprinted);

  const KyrSqlParseNode copy(*tree);
  if (!Same(copy, *tree)) Fault("a copy differs", text, printed);
  // Printing the copy with the default arguments has no expected text; only a crash would count
  // here.
  kyr::String bare;
  copy.ParseNodeToStr(bare);

  Run(text);
  return 0;
}

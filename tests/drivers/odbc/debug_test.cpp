/*
 * Prints what the connection and its catalog cursors report about one small table, for reading on
 * the standard error stream. The columns come first, then the table object with its privileges and
 * stored columns, then the table's privilege rows. A KyrCatalogRow reads the row where its cursor
 * stands, so moving the cursor drives each loop.
 */
#include "drivers/odbc/odbc_fixture.h"
#include "kyr/drivers/odbc/cursor.h"
#include "kyr/drivers/common/catalog_row.h"
#include <iostream>
#include "kyr/engine/table.h"
namespace kyr::test {
namespace {
using Debug = OdbcTest;
TEST_P(Debug, Columns) {
  Peer("CREATE TABLE public.dbg (id INTEGER PRIMARY KEY, big BIGINT)");
  auto* c = dynamic_cast<KyrODBCCursor*>(Connection().CreateCursor(1, 3));
  // The reference keeps the cursor alive until ReleaseRef, after the last use of the row reader
  // bound to it.
  c->AddRef();
  std::cerr << "user " << Connection().GetUser() << " cat " << Connection().GetCurrentCatalog() << " usage " << Connection().CatalogUsage() << " " << Connection().SchemaUsage() << "\n";
  bool ok = c->OpenColumns("kyrtest", "public", "dbg", nullptr);
  std::cerr << ok << " " << c->Status().GetMessage() << " cols " << c->GetResultColumns()->Count() << "\n";
  KyrCatalogRow row(*c);
  for (; row.OnRow(); c->Move(KyrCursorPosition::Next, 1)) {
    for (int i = 1; i < 8; ++i) std::cerr << row.Text(i) << "|";
    std::cerr << "\n";
  }
  std::cerr << "end " << c->Status().GetMessage() << "\n";
  c->ReleaseRef();
  KyrTable* t = Connection().OpenTable("public.dbg");
  std::cerr << "table " << (t ? t->GetPrivileges().ToBits() : -1) << "\n";
  if (t) for (auto& col : *t->GetStoredColumns()) std::cerr << col->name << " " << (int)col->type << " " << col->flags.ToBits() << "\n";
  auto* p = dynamic_cast<KyrODBCCursor*>(Connection().CreateCursor(1, 3));
  p->AddRef();
  p->OpenTablePrivileges(nullptr, "public", "dbg");
  KyrCatalogRow prow(*p);
  for (; prow.OnRow(); p->Move(KyrCursorPosition::Next, 1)) {
    for (int i = 1; i < 8; ++i) std::cerr << prow.Text(i) << "|";
    std::cerr << "\n";
  }
  p->ReleaseRef();
  // The table has a fixed name, so it must go before the test can create it again.
  Peer("DROP TABLE public.dbg");
}
INSTANTIATE_TEST_SUITE_P(Odbc, Debug, ::testing::Values(OdbcCase{Source::PgAnsi, 3}), CaseName);
}
}

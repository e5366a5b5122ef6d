// The whole road: a database document over a folder of dBase tables, a table with an index,
// rows, a stored query; then, with the document opened again, the query's rows, scrolled and
// one of them edited.  Usage: quickstart FOLDER
#include <iostream>
#include <string>

#include <kyr/kyr.h>

using namespace kyr;

namespace {

int Fail(const KyrObj& object) {
  std::cerr << "quickstart: " << object.Status().GetMessage() << '\n';
  return 1;
}

void Set(ODbRow& row, std::size_t column, const XaqAny& value) {
  row[column]->set(value.get(), value.getReflection());
}

XaqAny Text(const char16_t* text) {
  XaqAny any;
  any.setString(text);
  return any;
}

XaqAny Number(double number) {
  XaqAny any;
  any.setDouble(number);
  return any;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quickstart FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::string document = folder + "/shop.kyr";
  KyrEnvironmentRef environment;

  // The document keeps the connect string and the stored queries.
  if (!environment->CreateDatabase(document, "Shop", "TYP=DBF;DSN=" + folder))
    return Fail(*environment);
  KyrDatabase* database = environment->OpenDatabase(document);
  if (!database) return Fail(*environment);
  KyrConnection& connection = *database->GetConnection();

  // A table of fruit and their prices, and an index on the name.
  KyrTable* table = connection.CreateTable("fruit");
  const ColumnFlags nullable{ColumnFlag::Nullable};
  table->GetColumns()->Append(ODbRef<KyrColumn>(
      connection.CreateColumn("NAME", KyrDatabaseType::VarChar, 12, 0, nullable)));
  table->GetColumns()->Append(ODbRef<KyrColumn>(
      connection.CreateColumn("PRICE", KyrDatabaseType::Decimal, 6, 2, nullable)));
  if (!table->Update()) return Fail(*table);
  KyrIndex* index = table->CreateIndex("fruitnam");
  index->GetColumns()->Append(ODbRef<KyrColumn>(table->GetColumns()->Find("NAME")->Clone()));
  if (!index->Update()) return Fail(*index);

  // Rows, appended through a cursor on the table.
  {
    QwRef<KyrCursor> cursor(table->OpenCursor(1, 0));
    if (!cursor) return Fail(*table);
    const struct {
      const char16_t* name;
      double price;
    } fruit[] = {{u"pear", 1.20}, {u"apple", 0.80}, {u"mango", 2.50}, {u"fig", 1.75}};
    for (const auto& [name, price] : fruit) {
      if (!cursor->AppendRow()) return Fail(*cursor);
      Set(*cursor->GetCurrentRow(), 1, Text(name));
      Set(*cursor->GetCurrentRow(), 2, Number(price));
      if (!cursor->UpdateRow()) return Fail(*cursor);
    }
  }

  // A query, stored in the document.
  auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "cheap"));
  if (!query->Update("SELECT NAME, PRICE FROM fruit WHERE PRICE < 2 ORDER BY NAME", false))
    return Fail(*query);
  database->Close();

  // Opened again, the document runs the query; scroll to its last row and change the price.
  database = environment->OpenDatabase(document);
  if (!database) return Fail(*environment);
  query = static_cast<KyrQuery*>(database->OpenObject(DBObject::Query, "cheap"));
  if (!query) return Fail(*database);
  QwRef<KyrCursor> cursor(query->OpenCursor(1, 0));
  if (!cursor) return Fail(*query);
  for (; !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1)) {
    const ODbRow& row = *cursor->GetCurrentRow();
    std::cout << OUStringToString(row.getValue(1).getString(), TextEncoding::System) << ' '
              << row.getValue(2).getDouble() << '\n';
  }
  if (!cursor->Move(KyrCursorPosition::Last, 0) || !cursor->EditRow()) return Fail(*cursor);
  Set(*cursor->GetCurrentRow(), 2, Number(1.10));
  if (!cursor->UpdateRow()) return Fail(*cursor);
  std::cout << "pear now costs 1.10\n";
  database->Close();
  return 0;
}

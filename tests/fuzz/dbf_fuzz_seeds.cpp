// Writes tables of the library's own making, each with its memo file, as inputs of dbf_fuzz.

#include "fuzz.h"
#include "kyr/engine/environment.h"
#include "shop.h"

int main(int argc, char** argv) {
  using namespace kyr;
  return fuzz::SeedsMain(argc, argv, [] {
    std::map<std::string, std::string> seeds;
    KyrEnvironmentRef environment;
    const fuzz::Folder folder;
    if (!fuzz::WriteShop(*environment, folder.Path(), false)) return seeds;
    const std::string dbf = fuzz::ReadFile(folder / "fz.dbf");
    const std::string dbt = fuzz::ReadFile(folder / "fz.dbt");
    seeds["shop"] = fuzz::Join({dbf, dbt});
    seeds["shop-without-memo-file"] = fuzz::Join({dbf, ""});
    // A table without rows and without a memo column.
    folder.Clear();
    KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + folder.Path());
    KyrTable* table = connection ? connection->CreateTable(fuzz::kTable) : nullptr;
    if (!table) return decltype(seeds){};
    table->GetColumns()->Append(ODbRef<KyrColumn>(connection->CreateColumn(
        "NAME", KyrDatabaseType::Char, 3, 0, ColumnFlags{ColumnFlag::Nullable})));
    if (!table->Update()) return decltype(seeds){};
    connection->RemoveFromParent();
    seeds["empty-without-memo"] = fuzz::Join({fuzz::ReadFile(folder / "fz.dbf"), ""});
    return seeds;
  });
}

// Writes the indexes of the table that ndx_fuzz reads, as the library builds them, and the text
// index of a larger table, whose tree has several levels.

#include <string>

#include "fuzz.h"
#include "kyr/engine/environment.h"
#include "kyr/platform/text/encoding.h"
#include "shop.h"

// Takes the two index files as WriteShop leaves them and joins them in three ways, an empty part
// telling ndx_fuzz to keep its own sound index. It then appends 300 rows through a cursor, so that
// the text index grows, and joins that one alone.
int main(int argc, char** argv) {
  using namespace kyr;
  return fuzz::SeedsMain(argc, argv, [] {
    std::map<std::string, std::string> seeds;
    KyrEnvironmentRef environment;
    const fuzz::Folder folder;
    if (!fuzz::WriteShop(*environment, folder.Path(), true)) return seeds;
    const std::string text = fuzz::ReadFile(folder / (std::string(fuzz::kTextIndex) + ".ndx"));
    const std::string number = fuzz::ReadFile(folder / (std::string(fuzz::kNumberIndex) + ".ndx"));
    seeds["both"] = fuzz::Join({text, number});
    seeds["text"] = fuzz::Join({text, ""});
    seeds["number"] = fuzz::Join({"", number});

    KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + folder.Path());
    KyrTable* table = connection ? connection->OpenTable(fuzz::kTable) : nullptr;
    QwRef<KyrCursor> cursor(table ? table->OpenCursor(1, 0) : nullptr);
    if (!cursor) return decltype(seeds){};
    for (int i = 0; i < 300; ++i) {
      if (!cursor->AppendRow()) return decltype(seeds){};
      XaqAny value;
      // 7919 shares no factor with 1000, so the 300 keys are distinct and arrive unsorted: k0,
      // k919, k838, k757.
      value.setString(
          StringToOUString("k" + std::to_string(i * 7919 % 1000), TextEncoding::System));
      (*cursor->GetCurrentRow())[1]->set(value.get(), value.getReflection());
      if (!cursor->UpdateRow()) return decltype(seeds){};
    }
    cursor = nullptr;
    connection->RemoveFromParent();
    // Join aborts if this index exceeds 65535 bytes, which limits the rows above. In ndx_fuzz it
    // lies beside the six-row table, so most entries point past its rows.
    seeds["deep-text"] =
        fuzz::Join({fuzz::ReadFile(folder / (std::string(fuzz::kTextIndex) + ".ndx")), ""});
    return seeds;
  });
}

#include "drivers/db2/db2_fixture.h"
#include "kyr/engine/status.h"

namespace kyr::test {
namespace {

using Db2Connection = Db2Test;

TEST_F(Db2Connection, ConnectsQueriesAndSeesThePeersRows) {
  Peer("CREATE TABLE items (id integer PRIMARY KEY, name varchar(20)); "
       "INSERT INTO items VALUES (1, 'one'), (2, NULL)");
  EXPECT_EQ(Rows("SELECT ID, NAME FROM ITEMS ORDER BY ID"),
            (std::vector<std::string>{"1|one", "2|NULL"}));
}

}  // namespace
}  // namespace kyr::test

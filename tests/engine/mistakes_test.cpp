// The mistakes a new user makes first: each must be told what is wrong and on what, and no
// message may show the password of the connect string.
#include <gtest/gtest.h>

#include <kyr/kyr.h>

#include <string>

#include "support/temp_dir.h"

namespace kyr {
namespace {

constexpr const char* kPassword = "Sesame-4711";

/// Message and context of a status as one text, the way an application shows them.
std::string Told(const KyrStatus& status) {
  return status.GetMessage() + " | " + status.GetContext();
}

TEST(Mistakes, FailedConnectionsNameTheSourceAndHideThePassword) {
  const test::TempDir dir;
  struct Case {
    std::string connect;
    std::string named;  // what the message or its context must name
  };
  const std::string missing = dir / "no-such-folder";
  for (const Case& c : {
           Case{"TYP=NOPE;DSN=x;PWD=" + std::string(kPassword), "NOPE"},
           Case{"TYP=DBF;DSN=" + missing + ";UID=anna;PWD=" + kPassword, missing},
           Case{"TYP=TXT;DSN=" + missing + ";UID=anna;PWD=" + kPassword, missing},
       }) {
    const KyrEnvironmentRef environment;
    EXPECT_EQ(environment->OpenConnection(c.connect), nullptr) << c.connect;
    const std::string told = Told(environment->Status());
    EXPECT_TRUE(environment->Status().IsError()) << c.connect;
    EXPECT_NE(told.find(c.named), std::string::npos) << c.connect << " told: " << told;
    EXPECT_EQ(told.find(kPassword), std::string::npos) << c.connect << " told: " << told;
  }
}

TEST(Mistakes, FailedStatementsSayWhatIsWrong) {
  const test::TempDir dir;
  test::WriteFile(dir / "fruit.txt", "NAME,PRICE\npear,1.20\n");
  const KyrEnvironmentRef environment;
  KyrConnection* connection =
      environment->OpenConnection("TYP=TXT;HDR=1;DEL=,;DSN=" + dir.Path() + ";PWD=" + kPassword);
  ASSERT_NE(connection, nullptr) << Told(environment->Status());
  struct Case {
    const char* sql;
    const char* named;
  };
  for (const Case& c :
       {Case{"SELEKT NAME FROM fruit", ""}, Case{"SELECT COLOUR FROM fruit", "COLOUR"},
        Case{"SELECT NAME FROM vegetables", "vegetables"}}) {
    QwRef<KyrCursor> cursor(connection->CreateCursor(1, 0));
    ASSERT_TRUE(cursor);
    EXPECT_FALSE(cursor->Open(c.sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) << c.sql;
    const std::string told = Told(cursor->Status());
    EXPECT_TRUE(cursor->Status().IsError()) << c.sql;
    EXPECT_NE(cursor->Status().GetMessage().size(), 0u) << c.sql;
    EXPECT_NE(told.find(c.named), std::string::npos) << c.sql << " told: " << told;
    EXPECT_EQ(told.find(kPassword), std::string::npos) << c.sql << " told: " << told;
  }
  connection->Close();
}

}  // namespace
}  // namespace kyr

/*
 * Checks that a connection still comes back when the Oracle client library cannot be loaded, and
 * that it carries an error naming the library and refuses to open.
 */
#include <gtest/gtest.h>

#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/platform/text/string.h"

namespace kyr::test {
namespace {

TEST(Oracle7Library, AMissingClientIsReportedByName) {
  KyrEnvironmentRef environment;
  KyrConnection* connection =
      environment->CreateConnection("TYP=ORCL7;UID=SCOTT;PWD=TIGER;DSN=nowhere");
  // The failure is reported on the connection, not by a null pointer, so the caller has an object
  // to ask for the reason.
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(connection->Status().GetSQLState(), "01000");
  EXPECT_NE(connection->Status().GetMessage().find("libclntsh.so"), String::npos)
      << connection->Status().GetMessage();
  EXPECT_FALSE(connection->Open());
  // A second connection of the process does not look again, and still refuses.
  KyrConnection* second = environment->CreateConnection("TYP=ORCL7;UID=SCOTT;PWD=TIGER");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_FALSE(second->Open());
}

}  // namespace
}  // namespace kyr::test

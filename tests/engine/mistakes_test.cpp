// The mistakes a new user makes first: each must be told what is wrong and on what, and no
// message may show the password of the connect string.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kyr/kyr.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

constexpr const char* kPassword = "Sesame-4711";

/// Message and context of a status as one text, the way an application shows them.
std::string Told(const KyrStatus& status) {
  return status.GetMessage() + " | " + status.GetContext();
}

TEST(Mistakes, FailedConnectionsSayWhatIsWrongOnWhichSourceAndHideThePassword) {
  const test::TempDir dir;
  // An Adabas D installation without its client library.
  const std::string emptyInstallation = dir / "adabas";
  ASSERT_EQ(::mkdir(emptyInstallation.c_str(), 0755), 0);
  ASSERT_EQ(::setenv("DBROOT", emptyInstallation.c_str(), 1), 0);
  struct Case {
    std::string connect;
    std::string wrong;  // what the message must say is wrong
    std::string named;  // the source that the message or its context must name
  };
  const std::string missing = dir / "no-such-folder";
  const std::string login = ";UID=anna;PWD=" + std::string(kPassword);
  for (const Case& c : {
           Case{"TYP=NOPE;DSN=x" + login, "No driver", "NOPE"},
           // A folder that is not there leaves the connection unmade; the context names it.
           Case{"TYP=DBF;DSN=" + missing + login, "could not be made", missing},
           Case{"TYP=TXT;DSN=" + missing + login, "could not be made", missing},
           Case{"TYP=ORCL7;DSN=orders" + login, "libclntsh.so", "orders"},
           Case{"TYP=ADABAS;DSN=dbhost:SALES" + login, "odbclib.so", "dbhost:SALES"},
       }) {
    const KyrEnvironmentRef environment;
    EXPECT_EQ(environment->OpenConnection(c.connect), nullptr) << c.connect;
    const std::string told = Told(environment->Status());
    EXPECT_TRUE(environment->Status().IsError()) << c.connect;
    EXPECT_NE(environment->Status().GetMessage().find(c.wrong), std::string::npos)
        << c.connect << " told: " << told;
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
       {Case{"SELEKT NAME FROM fruit", "SELEKT"}, Case{"SELECT COLOUR FROM fruit", "COLOUR"},
        Case{"SELECT NAME FROM fruit WHERE COLOUR = 'red'", "COLOUR"},
        Case{"SELECT NAME FROM fruit ORDER BY COLOUR", "COLOUR"},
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

/// Runs each statement on a dBase folder and gives, a line each, what the library told of it,
/// or "done".
std::string RunOn(const std::string& folder, const std::vector<std::string>& statements) {
  const KyrEnvironmentRef environment;
  KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + folder);
  if (!connection) return Told(environment->Status()) + '\n';
  std::string told;
  for (const std::string& sql : statements) {
    QwRef<KyrCursor> cursor(connection->CreateCursor(1, 0));
    const bool done = cursor && cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
    told += (done ? std::string("done") : cursor ? Told(cursor->Status()) : "(no cursor)") + '\n';
  }
  connection->Close();
  return told;
}

/// `RunOn` in a child process without root's rights, which would let it write any file.
std::string RunUnprivilegedOn(const std::string& folder,
                              const std::vector<std::string>& statements) {
  int channel[2];
  if (::pipe(channel) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() == 0 && (!nobody || ::setgroups(0, nullptr) != 0 ||
                             ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
      _exit(2);
    const std::string told = RunOn(folder, statements);
    _exit(::write(channel[1], told.data(), told.size()) == static_cast<ssize_t>(told.size()) ? 0
                                                                                             : 3);
  }
  ::close(channel[1]);
  std::string told;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) told.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? told : "(the child failed)";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Mistakes, ChangesToAReadOnlyTableAndToAMissingColumnSayWhatIsWrongOnWhat) {
  const test::TempDir dir;
  const std::string table = dir / "fruit.dbf";
  test::OutputOf({"dbfcreate", table, "-s", "NAME", "10", "-n", "PRICE", "6", "2"});
  test::OutputOf({"dbfadd", table, "pear", "1.20"});

  // A column that the table lacks, named in a change.
  const std::vector<std::string> missingColumn =
      Lines(RunOn(dir.Path(), {"INSERT INTO fruit (COLOUR) VALUES ('red')",
                               "UPDATE fruit SET COLOUR = 'red'"}));
  ASSERT_EQ(missingColumn.size(), 2u);
  for (const std::string& told : missingColumn) {
    EXPECT_NE(told.find("column"), std::string::npos) << told;
    EXPECT_NE(told.find("COLOUR"), std::string::npos) << told;
  }

  // The file may be read, not written: the table reads, and every change is refused, naming it.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(table.c_str(), 0444), 0);
  const std::string before = test::ReadFile(table);
  const std::vector<std::string> readOnly = Lines(RunUnprivilegedOn(
      dir.Path(), {"SELECT NAME FROM fruit", "INSERT INTO fruit (NAME, PRICE) VALUES ('fig', 1.75)",
                   "UPDATE fruit SET PRICE = 2", "DELETE FROM fruit"}));
  ASSERT_EQ(readOnly.size(), 4u) << (readOnly.empty() ? "" : readOnly[0]);
  EXPECT_EQ(readOnly[0], "done");
  for (std::size_t i = 1; i < readOnly.size(); ++i) {
    EXPECT_NE(readOnly[i].find("denied"), std::string::npos) << readOnly[i];
    EXPECT_NE(readOnly[i].find("\"fruit\""), std::string::npos) << readOnly[i];
  }
  EXPECT_EQ(test::ReadFile(table), before);
}

}  // namespace
}  // namespace kyr

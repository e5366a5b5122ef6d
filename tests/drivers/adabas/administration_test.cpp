// The administration of a local database through the stand-in tools, which record every call
// and the command files they are given.

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "drivers/adabas/adabas_fixture.h"
#include "kyr/engine/adabas_kernel_state.h"
#include "kyr/platform/component/object.h"
#include "kyr/platform/io/host_name.h"

namespace kyr::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// It starts with a semicolon because it is appended to a finished connect string. A further option
// such as ";DATAINC=2" can follow it in the same way.
constexpr const char* kControl = ";CTRLUSER=CONTROL;CTRLPWD=cpw";

/// Hears the kernel states as "database user password state".
class StateListener : public XaqObject, public XKernelStateListener {
 public:
  // The cast is unchecked, so the state handed over must hold an AdabasKernelState. Empty fields
  // still keep their separators: a record with neither user nor password reads "KYRDB   1", with
  // three blanks before the state.
  void kernelStateChanged(const XaqAny& state) override {
    const auto* record = static_cast<const AdabasKernelState*>(state.get());
    heard.push_back(record->databaseName + " " + record->controlUser + " " +
                    record->controlPassword + " " + std::to_string(record->kernelState));
  }
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    // The assignment stores this object in the result and is() then tells whether it holds
    // anything. Requests for other interfaces go to the base class.
    if (uik == XKernelStateListener::getSmartUik()) return (result = this).is();
    return XaqObject::queryInterface(uik, result);
  }
  std::vector<std::string> heard;
};

class Administration : public AdabasTest {
 protected:
  /// The record with every temporary file named FILE.
  std::string Calls() const {
    // Temporary names differ from run to run, so "kstart -d KYRDB /tmp/kyrAb12x" becomes "kstart
    // -d KYRDB FILE". The pattern stops at a blank or line end, which keeps it within one
    // argument.
    return std::regex_replace(Record(), std::regex("/[^ \n]*/kyr[A-Za-z0-9]{5}"), "FILE");
  }
  StateListener& Listen() {
    // The environment is given the listener as an interface reference, while the caller reads
    // `heard` through the plain reference. It must be installed before the open whose states are
    // to be heard.
    auto* listener = new StateListener;
    Env().kernelStateListener = XInterfaceRef(static_cast<XKernelStateListener*>(listener));
    return *listener;
  }
  /// Waits until the tools recorded `text` (the clean-up after a stop runs on its own).
  void AwaitRecord(const std::string& text) {
    // The record is read anew every 5 ms, for about 10 seconds at most. Running out of time is not
    // reported here; the expectation that follows has to notice the missing call.
    for (int i = 0; i < 2000 && Record().find(text) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

TEST_F(Administration, StartsAStoppedDatabaseAndTellsTheListener) {
  SetState("");
  StateListener& listener = Listen();
  Open(kControl);
  // The whole record is compared, so an additional question, a call left out or another order
  // fails too. The state is asked before and after the cold start (-k), and again around the
  // restart (-r), which is the only call here that carries the control user.
  EXPECT_EQ(Calls(),
            "kstart -d KYRDB FILE\n"
            "kstart -k KYRDB\n"
            "kstart -d KYRDB FILE\n"
            "kstart -d KYRDB FILE\n"
            "kstart -r KYRDB CONTROL cpw\n"
            "kstart -d KYRDB FILE\n"
            "kstart -d KYRDB FILE\n");
  // The first and last messages carry the control user. The two between them have empty user and
  // password fields and report states 1 and 2.
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"KYRDB CONTROL cpw 0", "KYRDB   1",
                                                      "KYRDB   2", "KYRDB CONTROL cpw 2"}));
}

TEST_F(Administration, ClearsOnlyADatabaseThatTwiceSaidItWasStopped) {
  SetState("");
  // With this marker in place the open is expected to fail even after the database has been
  // cleared and started again.
  WriteFile(KernelFile("KYRDB.nostart"), "");
  KyrConnection* connection = Env().OpenConnection(ConnectString(kControl));
  EXPECT_EQ(connection, nullptr);
  // x_clear comes only after two state questions, one before the first start and one after it. The
  // second start follows the clearing, and the refused connection comes after the restart has been
  // tried as well.
  EXPECT_EQ(Calls(),
            "kstart -d KYRDB FILE\n"
            "kstart -k KYRDB\n"
            "kstart -d KYRDB FILE\n"
            "x_clear KYRDB\n"
            "kstart -k KYRDB\n"
            "kstart -d KYRDB FILE\n"
            "kstart -r KYRDB CONTROL cpw\n"
            "kstart -d KYRDB FILE\n");
}

TEST_F(Administration, TakesAnEmptyAnswerOfACompletedRunForStopped) {
  // The tool ran to its end and wrote nothing: its exit code is not read, the database is
  // stopped as far as anyone can tell, and it is cleared and started.
  SetState("");
  FailTool("kstart -d");
  EXPECT_NE(Open(kControl), nullptr);
  // The three lines are matched as one block: clearing follows directly on a state question, and
  // the start follows directly on the clearing.
  EXPECT_THAT(Calls(), HasSubstr("kstart -d KYRDB FILE\nx_clear KYRDB\nkstart -k KYRDB\n"));
  EXPECT_THAT(Calls(), HasSubstr("kstart -r KYRDB CONTROL cpw\n"));
}

TEST_F(Administration, NeverClearsOrStartsWhatCouldNotBeAsked) {
  struct Case {
    const char* what;
    std::function<void(Administration&)> arrange;
  };
  const Case cases[] = {
      {"the start tool is missing", [](Administration& t) { t.RemoveTool("kstart"); }},
      {"the state question dies", [](Administration& t) { t.KillTool("kstart -d"); }},
      {"there is no place for the answer",
       [](Administration&) { setenv("TMPDIR", "/nonexistent/kyr", 1); }},
  };
  // setenv changes the whole process and the loop does not undo it, so the case that redirects
  // TMPDIR comes last, where it touches no other case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(KernelFile("record").c_str());
    std::remove(KernelFile("kill").c_str());
    // A database that runs but is not warm yet refuses the connect.
    SetState("COLD");
    c.arrange(*this);
    EXPECT_EQ(Env().OpenConnection(ConnectString(kControl)), nullptr);
    // An unanswered question must not count as "stopped": clearing or starting a database that is
    // in fact running is what these three expectations rule out.
    EXPECT_THAT(Record(), Not(HasSubstr("x_clear")));
    EXPECT_THAT(Record(), Not(HasSubstr("kstart -k")));
    EXPECT_THAT(Record(), Not(HasSubstr("kstart -r")));
  }
}

TEST_F(Administration, AddsADevspaceNamedAfterTheOthersWhenLessThanAThirdIsFree) {
  struct Case {
    std::vector<std::string> devspaces;  // as SQL literals
    const char* added;  // none: no devspace to name the new one after, or a name refused
  };
  // The highest number is raised by one and its width kept: DISKD0001 gives DISKD0002, and DATA0
  // to DATA2 give DATA3. A quote stays doubled in the command. In the last case the E'' literal
  // puts a line break into the name, which would split the command line, so nothing is added.
  for (const Case& c :
       {Case{{"'DISKD0001'"}, "DISKD0002"}, Case{{"'DATA0'", "'DATA1'", "'DATA2'"}, "DATA3"},
        Case{{"'IT''S0'"}, "IT''S1"}, Case{{}, nullptr}, Case{{"E'EVIL\\nSAVE0'"}, nullptr}}) {
    SCOPED_TRACE(c.added ? c.added : "none");
    // The UPDATE below needs an existing statistics row; without this first open it would change
    // nothing and the database would not look short of room.
    Open();  // makes the user's statistics
    std::string devspaces;
    for (const std::string& name : c.devspaces)
      devspaces += "; INSERT INTO \"domain\".devspaces (owner, name) VALUES ('" + ServerSchema() +
                   "', " + name + ")";
    // 999 of 3000 is just under a third, which is 1000. The old devspaces are deleted in each
    // round, so the new name depends on this case's list alone.
    Peer("UPDATE \"domain\".dbstate SET size = 3000, unused = 999 WHERE owner = '" +
         ServerSchema() + "'; DELETE FROM \"domain\".devspaces WHERE owner = '" + ServerSchema() +
         "'" + devspaces);
    // The calls of the first open are dropped, so what is found below comes from the open with
    // DATAINC.
    std::remove(KernelFile("record").c_str());
    KyrAdaConnection* connection = Open(";DATAINC=2");
    ASSERT_NE(connection, nullptr);
    if (c.added) {
      // DATAINC=2 asks for 512 pages, that is 256 pages for each unit. The line with the bar is
      // the content of the command file, recorded beneath the call that was given it.
      EXPECT_THAT(Calls(),
                  HasSubstr("kstart -n " + User() + " secret KYRDB FILE\n  | ADD DATA DEVSPACE '" +
                            c.added + "' PAGES 512\n"));
    } else {
      EXPECT_THAT(Record(), Not(HasSubstr("kstart -n")));
    }
    // Extending is an extra: the connection must be open whether a devspace was added or not.
    EXPECT_TRUE(connection->IsOpenBitSet());
  }
}

// The extension passes user and password to kstart as arguments of their own, where "-x" would be
// taken for an option. The connection itself is still made; only the tool call is left out.
TEST_F(Administration, AddsNoDevspaceWithAPasswordThatReadsAsAnOption) {
  const std::string connect = "TYP=ADABAS;DSN=KYRDB;UID=" + User() + ";PWD=-x";
  ASSERT_NE(Env().OpenConnection(connect), nullptr);  // makes the user's statistics
  Peer("UPDATE \"domain\".dbstate SET size = 3000, unused = 999 WHERE owner = '" + ServerSchema() +
       "'");
  std::remove(KernelFile("record").c_str());
  EXPECT_NE(Env().OpenConnection(connect + ";DATAINC=2"), nullptr);
  EXPECT_THAT(Record(), Not(HasSubstr("kstart -n")));
}

TEST_F(Administration, LeavesADatabaseWithRoomAlone) {
  struct Case {
    const char* unused;
    const char* increment;
  };
  // 1000 of 3000 is exactly a third and therefore enough. The other cases are clearly short, so
  // the increment alone holds the extension back: zero, negative, or 2^55, which times 256 pages
  // gives 2^63, one more than a signed 64-bit number can hold.
  for (const Case c :
       {Case{"1000", "2"}, Case{"100", "0"}, Case{"100", "-5"}, Case{"100", "36028797018963968"}}) {
    SCOPED_TRACE(std::string(c.unused) + " unused, DATAINC " + c.increment);
    Open();
    Peer("UPDATE \"domain\".dbstate SET size = 3000, unused = " + std::string(c.unused) +
         " WHERE owner = '" + ServerSchema() + "'");
    Open(std::string(";DATAINC=") + c.increment);
    // The record is not emptied between rounds, so this holds for every open so far.
    EXPECT_THAT(Record(), Not(HasSubstr("kstart -n")));
  }
}

TEST_F(Administration, BacksUpWithTheControlUser) {
  KyrAdaConnection* connection = Open(kControl);
  ASSERT_NE(connection, nullptr);
  // 27 is the number of the backup, used both as the capability asked for here and as the command
  // given to DoCmd below.
  EXPECT_TRUE(connection->IsCapable(static_cast<KyrCapability>(27)));
  std::remove(KernelFile("record").c_str());
  EXPECT_TRUE(connection->DoCmd(27, "/backups/it's"));
  // Control user and password travel as one argument joined by a comma. The quote in the medium is
  // doubled, so "it's" stays inside the SQL literal as 'it''s'.
  EXPECT_EQ(Calls(),
            "xutil -u CONTROL,cpw -d KYRDB -b FILE\n"
            "  | SAVE DATA QUICK TO '/backups/it''s' BLOCKSIZE 8\n");
  EXPECT_TRUE(connection->DoCmd(3, "anything"));
}

TEST_F(Administration, ReportsABackupThatWasNotMade) {
  struct Case {
    const char* what;
    std::function<void(Administration&)> arrange;
    const char* medium;
  };
  const Case cases[] = {
      {"xutil fails", [](Administration& t) { t.FailTool("xutil"); }, "/backups/a"},
      {"xutil dies", [](Administration& t) { t.KillTool("xutil"); }, "/backups/a"},
      {"xutil is missing", [](Administration& t) { t.RemoveTool("xutil"); }, "/backups/a"},
      {"a line break in the medium", [](Administration&) {}, "/backups/a'\nSAVE LOG"},
      {"no place for the command file",
       [](Administration&) { setenv("TMPDIR", "/nonexistent/kyr", 1); }, "/backups/a"},
  };
  // The connection is opened before anything is arranged, so each case disturbs the backup and not
  // the connecting. It is used again after every failure.
  KyrAdaConnection* connection = Open(kControl);
  ASSERT_NE(connection, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(*this);
    EXPECT_FALSE(connection->DoCmd(27, c.medium));
    EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
    // The password is part of the xutil arguments, so an error text that quoted the call would
    // show it.
    EXPECT_THAT(connection->Status().GetMessage(), Not(HasSubstr("cpw")));
    // The medium with the line break closes its literal and begins a second line. Written as it
    // stands, it would put a SAVE LOG command into the file.
    EXPECT_THAT(Record(), Not(HasSubstr("SAVE LOG")));
  }
}

TEST_F(Administration, RunsNoToolWithAHostileValue) {
  struct Case {
    const char* options;
    const char* what;
  };
  // On a stopped database an open normally begins with a state question, so an empty record below
  // shows that the values were refused before the first tool ran.
  SetState("");
  // The comma separates user from password in the argument of xutil, so a comma in the name would
  // shift that border. A leading '-' would turn a value into an option.
  for (const Case c : {Case{";CTRLUSER=CONTROL,x;CTRLPWD=cpw", "a ',' in the control user"},
                       Case{";CTRLUSER=-CONTROL;CTRLPWD=cpw", "an option for a control user"},
                       Case{";CTRLUSER=CONTROL;CTRLPWD=-x", "an option for a control password"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Env().OpenConnection(ConnectString(c.options)), nullptr);
    EXPECT_EQ(Record(), "");
  }
  // Nothing before the colon means the local host, so "-x" is the database name here and would be
  // the first argument after the option of kstart.
  KyrConnection* connection =
      Env().OpenConnection("TYP=ADABAS;DSN=:-x;UID=" + User() + ";PWD=secret" + kControl);
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(Record(), "");
}

TEST_F(Administration, TheStandInToolsRefuseWhatTheRealOnesCannotTake) {
  struct Case {
    const char* tool;
    const char* arguments;  // as the shell reads them
    int exit;
  };
  // The refused calls have too few or too many arguments, an unknown option, options in the wrong
  // order or a value with a leading '-'. In the first, the quotes make database and user one
  // argument, which leaves -r with two instead of three.
  const Case cases[] = {
      {"program/kstart", "-r 'KYRDB CONTROL' cpw", 2},
      {"program/kstart", "-r KYRDB CONTROL -x", 2},
      {"program/kstart", "-r KYRDB CONTROL cpw extra", 2},
      {"program/kstart", "-d KYRDB", 2},
      {"program/kstart", "-z KYRDB", 2},
      {"program/kstart", "", 2},
      {"program/kstart", "-n user -pw KYRDB file", 2},
      {"bin/x_clear", "-x", 2},
      {"bin/x_clear", "", 2},
      {"bin/xutil", "-u CONTROL,cpw -d KYRDB -b", 2},
      {"bin/xutil", "-u CONTROL,cpw -b KYRDB -d file", 2},
      {"bin/xutil", "-u -x -d KYRDB -b file", 2},
      {"program/kstart", "-r KYRDB CONTROL cpw", 0},
      {"program/kstart", "-k KYRDB", 0},
      {"bin/x_clear", "KYRDB", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    std::remove(KernelFile("record").c_str());
    // std::system returns a wait status, not the exit code, so WIFEXITED has to be checked before
    // WEXITSTATUS means anything.
    const int status = std::system((root / c.tool + " " + c.arguments).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit);
    // The refusal must be recorded exactly when the exit code is 2; the other tests compare the
    // record and would otherwise not see a malformed call.
    EXPECT_EQ(Record().find("  refused\n") != std::string::npos, c.exit == 2) << Record();
  }
  // Where one argument ends shows in the record.
  std::remove(KernelFile("record").c_str());
  // An argument with a blank and an empty one are both recorded in quotes, so a merged or lost
  // argument cannot pass for a correct call.
  std::system((root / "program/kstart" + " -r 'KYRDB CONTROL' ''").c_str());
  EXPECT_EQ(Record(), "kstart -r 'KYRDB CONTROL' ''\n  refused\n");
}

TEST_F(Administration, RemovesWhatTheToolsLeaveInTheScratchFolder) {
  // Every tool call with a file: the state, the devspace, the users and the backup.
  WriteFile(KernelFile("litter"), "");
  Open();
  Peer("UPDATE \"domain\".dbstate SET size = 3000, unused = 999 WHERE owner = '" + ServerSchema() +
       "'");
  // One open sets up all the calls: DATAINC with the shortage above leads to the devspace, the
  // control user allows the backup, and SHUTSERVICE leads to the question for users when the
  // environment ends.
  KyrConnection* connection = Open(std::string(kControl) + ";DATAINC=2;SHUTSERVICE=1");
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(connection->DoCmd(27, "/backup/kyrdb")) << connection->Status().GetMessage();
  EndEnvironment();
  // These three make sure that the tools really ran; an empty folder would prove nothing if no
  // call had been made.
  EXPECT_THAT(Calls(), HasSubstr("kstart -n "));
  EXPECT_THAT(Calls(), HasSubstr("kstart -f KYRDB FILE\n"));
  EXPECT_THAT(Calls(), HasSubstr("xutil "));
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

TEST_F(Administration, TreatsAnotherHostAsRemote) {
  const std::string host = pek_getLocalHostname();
  ASSERT_FALSE(host.empty());
  struct Case {
    std::string dsn;
    bool local;
    const char* database;
  };
  // Host names are compared whole. For a host "build7" both "build" and "build7x" are other hosts,
  // though one is the beginning of the other.
  const std::string prefix = host.substr(0, host.size() - 1);
  for (const Case& c : {Case{host + ":KYRDB", true, "KYRDB"}, Case{":KYRDB", true, "KYRDB"},
                        Case{"KYRDB", true, "KYRDB"}, Case{prefix + ":KYRDB", false, ""},
                        Case{host + "x:KYRDB", false, ""}}) {
    SCOPED_TRACE(c.dsn);
    String database;
    EXPECT_EQ(KyrAdaConnection::GetDbNameFromDsn(c.dsn, database), c.local);
    // For a remote DSN only the answer false counts; the name left in `database` is not looked at.
    if (c.local) {
      EXPECT_EQ(database, c.database);
    }
  }
  // A remote database is neither backed up nor extended from here, even when it runs short.
  Open();  // makes the user's statistics
  // Everything else speaks for an extension: one page free of 3000, a devspace to name the next
  // one after, and DATAINC=8 below. Only the foreign host name stands against it.
  Peer("UPDATE \"domain\".dbstate SET size = 3000, unused = 1 WHERE owner = '" + ServerSchema() +
       "'; DELETE FROM \"domain\".devspaces WHERE owner = '" + ServerSchema() +
       "'; INSERT INTO \"domain\".devspaces (owner, name) VALUES ('" + ServerSchema() +
       "', 'DATA0')");
  std::remove(KernelFile("record").c_str());
  KyrConnection* connection = Env().OpenConnection(
      "TYP=ADABAS;DSN=" + prefix + ":KYRDB;UID=" + User() + ";PWD=secret;DATAINC=8" + kControl);
  ASSERT_NE(connection, nullptr);
  EXPECT_FALSE(connection->IsCapable(static_cast<KyrCapability>(27)));
  EXPECT_FALSE(connection->DoCmd(27, "/backups/a"));
  EXPECT_EQ(connection->Status().GetCode(), KyrStatusCode::Error);
  connection->Close();
  EXPECT_EQ(Record(), "");
}

TEST_F(Administration, StopsAtTheEndWhatWasOpenedToBeShutDown) {
  Open(std::string(kControl) + ";SHUTSERVICE=1");
  std::remove(KernelFile("record").c_str());
  EndEnvironment();
  // The last call of the clean-up is awaited, since the environment's end does not wait for it.
  // Comparing at once could see a record that is still growing.
  AwaitRecord("kstart -t KYRDB\n");
  // Users are asked for first (-f), then the database is stopped with the control user (-x), and
  // -t closes the sequence.
  EXPECT_EQ(Calls(),
            "kstart -f KYRDB FILE\n"
            "kstart -x KYRDB CONTROL cpw\n"
            "kstart -t KYRDB\n");
  // The state file disappears with the stop; the next test takes its presence as the sign of a
  // running database.
  EXPECT_FALSE(std::ifstream(KernelFile("KYRDB.state")).good());
}

TEST_F(Administration, KeepsRunningWhatCouldHaveUsers) {
  struct Case {
    const char* what;
    std::function<void(Administration&)> arrange;
    // Cases that name no control user of their own get the valid one, so their arrangement alone
    // must prevent the stop.
    const char* control = kControl;
  };
  // In this order: each case leaves its arrangement behind.
  const Case cases[] = {
      {"the control user reads as an option", [](Administration&) {},
       ";CTRLUSER=-CONTROL;CTRLPWD=cpw"},
      {"a user", [](Administration& t) { WriteFile(t.KernelFile("KYRDB.users"), "User SCOTT\n"); }},
      {"the user question dies", [](Administration& t) { t.KillTool("kstart -f"); }},
      {"the start tool is gone", [](Administration& t) { t.RemoveTool("kstart"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The database is opened before the arrangement is made, so the arrangement meets the
    // shutdown. Each round ends its environment, and the next Open starts a new one.
    Open(std::string(c.control) + ";SHUTSERVICE=1");
    c.arrange(*this);
    EndEnvironment();
    EXPECT_THAT(Record(), Not(HasSubstr("kstart -x")));
    EXPECT_TRUE(std::ifstream(KernelFile("KYRDB.state")).good());
  }
}

TEST_F(Administration, KeepsRunningWhatWasNotOpenedToBeShutDown) {
  Open(kControl);
  // The request to shut down stands between two opens without it, so neither "the first decides"
  // nor "any one is enough" would pass.
  Open(std::string(kControl) + ";SHUTSERVICE=1");
  Open(kControl);  // the latest open decides
  EndEnvironment();
  EXPECT_THAT(Record(), Not(HasSubstr("kstart -x")));
}

TEST_F(Administration, ListsTheConfiguredDatabases) {
  EXPECT_EQ(Env().ServerNames("ADABAS"), "");
  const TempDir config;
  mkdir((config / "config").c_str(), 0755);
  mkdir((config / "config/SUB").c_str(), 0755);
  WriteFile(config / "config/SALES.cfg", "");
  WriteFile(config / "config/KYRDB", "");
  setenv("DBCONFIG", config.Path().c_str(), 1);
  // The folder SUB is left out, SALES.cfg loses its ending and KYRDB needs none. KYRDB comes first
  // although it was written second. The hex escape ends at the 'S'; a name beginning with A to F
  // or a digit would be swallowed by it.
  EXPECT_EQ(Env().ServerNames("ADABAS"), "KYRDB\x0BSALES");
  // The variable belongs to the whole process and would otherwise point later tests to this test's
  // folder.
  unsetenv("DBCONFIG");
}

}  // namespace
}  // namespace kyr::test

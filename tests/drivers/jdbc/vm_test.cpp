#include <dlfcn.h>
#include <jni.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "jdbc_fixture.h"
#include "kyr/engine/messages.h"
#include "support/run.h"

// How the library finds its VM is settled once per process, so each case runs in a process of
// its own: the test starts this program again for that case alone.

namespace kyr::test {
namespace {

constexpr const char* kChildSetting = "KYR_JDBC_CHILD";

bool IsChild() { return getenv(kChildSetting) != nullptr; }

/// Runs one test of this program in a new process with the settings added to its environment.
void RunInChild(const std::string& test, const std::vector<std::string>& settings) {
  std::vector<std::string> arguments{"env"};
  arguments.insert(arguments.end(), settings.begin(), settings.end());
  arguments.push_back(std::string(kChildSetting) + "=1");
  char self[PATH_MAX] = {};
  EXPECT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  arguments.push_back(self);
  arguments.push_back("--gtest_filter=" + test);
  const RunResult result = RunProgram(arguments);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test."), std::string::npos) << result.output;
  // The child's VM checks its JNI calls too; CTest does not see its output.
  for (const char* complaint : {"WARNING in native method", "FATAL ERROR in native method"})
    EXPECT_EQ((result.output + result.errors).find(complaint), std::string::npos)
        << result.output << result.errors;
}

const char* const kMemoryDatabase =
    "TYP=JDBC;JDBCDRV=org.h2.Driver;URL=\"jdbc:h2:mem:host;DB_CLOSE_DELAY=-1\";UID=sa;PWD=";

TEST(JdbcWithoutJava, TheLibraryLoadsAndTheOpenTellsThatTheVmIsMissing) {
  if (!IsChild()) {
    // "env" runs the child by its full path; the child finds no java and no Java home.
    RunInChild("JdbcWithoutJava.*", {"JAVA_HOME=/nonexistent", "PATH=/nonexistent"});
    return;
  }
  KyrEnvironmentRef environment;
  EXPECT_EQ(environment->OpenConnection(kMemoryDatabase), nullptr);
  EXPECT_EQ(environment->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(environment->Status().GetMessage(), KyrResId(KyrMessage::NoJavaVm));
  EXPECT_EQ(environment->ServerNames("JDBC"), "");
}

TEST(JdbcInHostVm, ConnectsAndListsDriversInAVmThatTheHostStarted) {
  if (!IsChild()) {
    RunInChild("JdbcInHostVm.*", {});
    return;
  }
  void* library = dlopen(KYR_TEST_LIBJVM, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using CreateJavaVM = jint (*)(JavaVM**, void**, void*);
  auto create = reinterpret_cast<CreateJavaVM>(dlsym(library, "JNI_CreateJavaVM"));
  ASSERT_NE(create, nullptr);
  std::string classPath = std::string("-Djava.class.path=") + KYR_TEST_CLASSPATH;
  JavaVMOption options[] = {{classPath.data(), nullptr},
                            {const_cast<char*>("-Xrs"), nullptr},
                            {const_cast<char*>("-Xcheck:jni"), nullptr}};
  JavaVMInitArgs arguments{};
  arguments.version = JNI_VERSION_1_8;
  arguments.nOptions = 3;
  arguments.options = options;
  JavaVM* vm = nullptr;
  void* hostEnvironment = nullptr;
  ASSERT_EQ(create(&vm, &hostEnvironment, &arguments), JNI_OK);

  KyrEnvironmentRef environment;
  KyrConnection* connection = environment->OpenConnection(kMemoryDatabase);
  ASSERT_NE(connection, nullptr) << environment->Status().GetMessage();
  EXPECT_TRUE(connection->ExecuteSQL("CREATE TABLE T(ID INT)"))
      << connection->Status().GetMessage();
  EXPECT_NE(environment->ServerNames("JDBC").find("org.h2.Driver;"), String::npos);
}

/// Opens a JDBC connection through the environment of a static reference, which closes it
/// after `main` has returned, when the thread's tie to the VM has ended.
void OpenInStaticEnvironment() {
  static KyrEnvironmentRef environment;
  const std::string connect = std::string("TYP=JDBC;JDBCDRV=org.h2.Driver;URL=\"jdbc:h2:") +
                              getenv("KYR_JDBC_DATABASE") + "\";UID=sa;PWD=";
  KyrConnection* connection = environment->OpenConnection(connect);
  ASSERT_NE(connection, nullptr) << environment->Status().GetMessage();
  EXPECT_TRUE(connection->ExecuteSQL("CREATE TABLE T(ID INT)"));
  EXPECT_TRUE(connection->ExecuteSQL("INSERT INTO T VALUES (42)"));
  if (std::string(getenv("KYR_JDBC_CLOSE_FIRST")) == "1") connection->Close();
}

TEST(JdbcAtExit, AStaticEnvironmentGoesCleanlyAfterMainReturned) {
  if (IsChild()) {
    OpenInStaticEnvironment();
    return;
  }
  for (const char* closeFirst : {"0", "1"}) {
    TempDir dir;
    RunInChild("JdbcAtExit.*", {"KYR_JDBC_DATABASE=" + (dir / "db"),
                                std::string("KYR_JDBC_CLOSE_FIRST=") + closeFirst});
    const std::string rows = OutputOf({"java", "-cp", KYR_TEST_H2_JAR, "org.h2.tools.Shell", "-url",
                                       "jdbc:h2:" + (dir / "db"), "-user", "sa", "-password", "",
                                       "-sql", "SELECT ID FROM T"});
    EXPECT_NE(rows.find("42"), std::string::npos) << "closed first: " << closeFirst << rows;
  }
}

}  // namespace
}  // namespace kyr::test

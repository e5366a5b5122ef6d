/*
 * Checks how a status keeps its code and texts: when texts are replaced, hidden, copied or
 * compared, and when the change handler is called. The later tests turn platform error codes, a
 * failed stream and a damaged storage into SQL states and messages that name the object concerned.
 * They use real files in a temporary directory, while the others work on status objects alone.
 */
#include "kyr/engine/status.h"

#include <gtest/gtest.h>

#include "kyr/engine/messages.h"
#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/storage/storage.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using enum KyrStatusCode;

// Counts the calls of a change handler. Link hands the instance back as an untyped pointer, so the
// handler is static and casts it.
struct ChangeCounter {
  int calls = 0;
  static long OnChange(void* instance, void*) {
    ++static_cast<ChangeCounter*>(instance)->calls;
    return 0;
  }
};

TEST(KyrStatus, ASecondErrorKeepsTheFirstTexts) {
  KyrStatus status;
  status.Set(Error, "42S02", "no table", 942, "ORA");
  // This call gives just the code, which is the same as before. Default texts must not replace the
  // more precise ones already there.
  status.Set(Error);
  EXPECT_EQ(status.GetSQLState(), "42S02");
  EXPECT_EQ(status.GetMessage(), "no table");
  EXPECT_EQ(status.GetNativeError(), 942);
}

TEST(KyrStatus, TheChangeHandlerRunsWhenTheCodeChanges) {
  ChangeCounter counter;
  KyrStatus status;
  status.SetChangeHdl(Link(&counter, ChangeCounter::OnChange));
  // The code moves from Success to SuccessWithInfo, which is the one call counted. Setting the
  // same code again, even with new texts as for 01004, leaves the counter at 1.
  status.Set(SuccessWithInfo);
  EXPECT_EQ(status.GetSQLState(), "01000");
  EXPECT_EQ(status.GetMessage(), KyrResId(KyrMessage::SuccessWithInfo));
  status.Set(SuccessWithInfo);
  EXPECT_EQ(counter.calls, 1);
  status.Set(SuccessWithInfo, "01004", "cut", 0, "");
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(status.GetSQLState(), "01004");
  status.SetCode(Success);  // the reset before work tells nobody
  EXPECT_EQ(counter.calls, 1);
}

TEST(KyrStatus, TextsCountOnlyForInformationNoDataAndErrors) {
  KyrStatus status;
  status.Set(Error, "S1000", "old", 1, "ctx");
  status.SetRowCount(3);
  status.SetCode(Success);
  EXPECT_EQ(status.GetMessage(), "");
  // Copied while the code is Success. The hidden text "old" stays behind, so raising the copy to
  // Error later shows an empty message, although the row count did come along.
  const KyrStatus copy(status);
  status.SetCode(Error);
  EXPECT_EQ(status.GetMessage(), "old");  // kept underneath
  KyrStatus copied(copy);
  copied.SetCode(Error);
  EXPECT_EQ(copied.GetMessage(), "");  // not copied for code 10
  EXPECT_EQ(copy.GetRowCount(), 3);

  // The two differ in nothing but their message. That counts while both are errors and stops
  // counting once both are Success.
  KyrStatus a, b;
  a.Set(Error, "S1000", "one", 0, "");
  b.Set(Error, "S1000", "two", 0, "");
  EXPECT_FALSE(a == b);
  a.SetCode(Success);
  b.SetCode(Success);
  EXPECT_TRUE(a == b);
}

TEST(KyrStatus, MapsPlatformErrorsToStatuses) {
  struct Case {
    std::uint32_t code;
    KyrStatusCode status;
    const char* sqlState;
    bool answer;
  };
  // The answer says whether the code became an error: the two codes that map to NoData return
  // false. A code without a mapping of its own, such as 0x4711, is an error with the general state
  // S1000.
  const Case cases[] = {
      {0x302, Error, "S0002", true},   {0x31C, Error, "S0002", true},
      {0x403, Error, "42001", true},   {0x507, Error, "42001", true},
      {0x708, Error, "40001", true},   {0x909, Error, "42000", true},
      {0xB0F, NoData, "S1000", false}, {0x212, NoData, "S1000", false},
      {0x4711, Error, "S1000", true},
  };
  for (const Case& c : cases) {
    KyrStatus status;
    EXPECT_EQ(status.SetError(c.code, KyrFileType::Table, "orders"), c.answer) << c.code;
    EXPECT_EQ(status.GetCode(), c.status) << c.code;
    EXPECT_EQ(status.GetSQLState(), c.sqlState) << c.code;
  }
  KyrStatus missing;
  missing.SetError(0x302, DBObject::Index, "by_name");
  EXPECT_NE(missing.GetMessage().find("\"by_name\""), String::npos) << missing.GetMessage();
  EXPECT_NE(missing.GetMessage().find(KyrStatus::TypeToString(KyrFileType::Index)), String::npos);
  // A remaining "%%" would be a placeholder of the message text that was not filled in.
  EXPECT_EQ(missing.GetMessage().find("%%"), String::npos);

  // A code of no kind of its own, as a failed read's, still names what failed.
  KyrStatus failed;
  failed.SetError(0x4711, KyrFileType::Table, "orders");
  EXPECT_NE(failed.GetMessage().find("\"orders\""), String::npos) << failed.GetMessage();
  EXPECT_EQ(failed.GetMessage().find("%%"), String::npos);

  KyrStatus untouched;
  EXPECT_FALSE(untouched.SetError(0, KyrFileType::Table, "t"));
  EXPECT_EQ(untouched.GetCode(), Success);
  // With the top bit set the result is 0, no error. The bit below it is merely removed, so
  // 0x40000302 gives 0x302.
  EXPECT_EQ(KyrStatus::EffectiveErrorCode(0x80000302u), 0u);
  EXPECT_EQ(KyrStatus::EffectiveErrorCode(0x40000302u), 0x302u);
}

TEST(KyrStatus, ReportsAStreamsErrorByItsFile) {
  const test::TempDir dir;
  QwFileStream missing;
  EXPECT_FALSE(missing.Open(dir / "absent.dbf", StreamMode::Read));
  KyrStatus status;
  EXPECT_TRUE(status.SetError(missing, KyrFileType::Table));
  EXPECT_EQ(status.GetSQLState(), "S0002");
  EXPECT_NE(status.GetMessage().find("absent.dbf"), String::npos) << status.GetMessage();

  test::WriteFile(dir / "short.dbf", "ab");
  QwFileStream reader(dir / "short.dbf", StreamMode::Read);
  char buffer[8];
  // Eight bytes are asked for and two are there. The short read must not turn the status into an
  // error.
  EXPECT_EQ(reader.Read(buffer, sizeof buffer), 2u);  // ran into the end: only a warning
  KyrStatus fine;
  EXPECT_FALSE(fine.SetError(reader, KyrFileType::Table));
  EXPECT_EQ(fine.GetCode(), Success);
}

TEST(KyrStatus, ReportsAStoragesErrorByItsName) {
  const test::TempDir dir;
  test::WriteFile(dir / "notes.kyr", "no compound file");
  // The storage is counted by references: it is created with new, held by AddRef and let go by
  // ReleaseRef after the last check.
  auto* storage = new QwStorage(dir / "notes.kyr", StreamMode::Read);
  storage->AddRef();
  KyrStatus status;
  EXPECT_TRUE(status.SetError(*storage, KyrFileType::Database));
  EXPECT_EQ(status.GetSQLState(), "42000");
  EXPECT_NE(status.GetMessage().find("notes.kyr"), String::npos) << "a damaged file is named";
  EXPECT_EQ(status.GetMessage().find("%%"), String::npos) << status.GetMessage();
  storage->ReleaseRef();
}

TEST(KyrStatus, StandardSettersGiveTheirStates) {
  KyrStatus status;
  status.SetSequenceError();
  EXPECT_EQ(status.GetSQLState(), "S1010");
  status.SetDriverNotCapableError();
  EXPECT_EQ(status.GetSQLState(), "S1C00");
  EXPECT_EQ(KyrStatus::CreateErrorMessage("text", "ODBC"), "[ODBC] text");
  // 99 lies outside the known kinds and gives an empty text; each kind from 0 to 10 must have one.
  EXPECT_EQ(KyrStatus::TypeToString(static_cast<KyrFileType>(99)), "");
  for (int kind = 0; kind <= 10; ++kind)
    EXPECT_FALSE(KyrStatus::TypeToString(static_cast<KyrFileType>(kind)).empty()) << kind;
}

}  // namespace
}  // namespace kyr

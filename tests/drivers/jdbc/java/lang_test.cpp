/*
 * Checks the handles of java.lang, java.io, java.math, java.util and the java.sql value classes
 * from construction to failure. Objects are made through the handles or by raw JNI, then compared
 * with Java's class name and toString, with the characters of the Java string, or with what H2
 * returns after binding them. A refused call shows as a neutral result plus an exception in the
 * thread's slot. The tests therefore look at both, and take the exception before the next call
 * that should leave one.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "handle_fixture.h"
#include "kyr/drivers/jdbc/java/io.h"
#include "kyr/drivers/jdbc/java/lang.h"
#include "kyr/drivers/jdbc/java/math.h"
#include "kyr/drivers/jdbc/java/sql_result_set.h"
#include "kyr/drivers/jdbc/java/sql_statement.h"
#include "kyr/drivers/jdbc/java/sql_values.h"
#include "kyr/drivers/jdbc/java/util.h"

// The handles of the Java language, I/O and utility classes, judged by what Java itself says of
// the objects they make and by H2 reading them back.

namespace kyr::test {
namespace {

/// The name of the Java class of a handle's object.
std::string ClassOf(const java_lang_Object& handle) {
  // The caller owns the class handle that getClass returns, and the same holds for forName below.
  std::unique_ptr<java_lang_Class> type(handle.getClass());
  return type ? type->getName() : "none";
}

// For an unknown name the result is null and the exception stays in the slot, for the caller to
// take or to use.
std::unique_ptr<java_lang_Class> ClassNamed(const String& name) {
  return std::unique_ptr<java_lang_Class>(java_lang_Class::forName(&name));
}

/// A stream handle over `bytes`, made by JNI alone: a java.io.ByteArrayInputStream, or a
/// stream of the class `wrapper` around one, closed when `closed` is set.
template <class Handle>
std::unique_ptr<Handle> StreamOf(const std::vector<std::uint8_t>& bytes,
                                 const char* wrapper = nullptr, bool closed = false) {
  PmvThreadAttach attach;
  JNIEnv& e = *attach.GetEnvironment();
  // Releases the local references made below when the function returns, so a test can make several
  // streams without piling them up.
  JavaLocalFrame frame(&e);
  jbyteArray array = e.NewByteArray(static_cast<jsize>(bytes.size()));
  e.SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                       reinterpret_cast<const jbyte*>(bytes.data()));
  jclass arrayStream = e.FindClass("java/io/ByteArrayInputStream");
  jobject stream = e.NewObject(arrayStream, e.GetMethodID(arrayStream, "<init>", "([B)V"), array);
  if (wrapper) {
    jclass type = e.FindClass(wrapper);
    stream = e.NewObject(type, e.GetMethodID(type, "<init>", "(Ljava/io/InputStream;)V"), stream);
    if (closed) e.CallVoidMethod(stream, e.GetMethodID(type, "close", "()V"));
  }
  if (e.ExceptionCheck()) {
    // Describing an exception also clears it, so a failed setup does not show up in a later look
    // at the slot.
    e.ExceptionDescribe();
    return nullptr;
  }
  // The handle is built while the frame still keeps the stream alive. Tests use it after the frame
  // is gone, so it must hold a reference of its own.
  return std::make_unique<Handle>(nullptr, stream);
}

/// The one value of a query with one parameter, as H2 prints it.
std::string ReadBack(java_sql_Connection& connection, const String& sql,
                     const std::function<void(java_sql_PreparedStatement&)>& bind) {
  // The failure texts differ, so a mismatch tells whether preparing or running went wrong. The
  // exception itself stays in the slot for the test to read. The result is declared after the
  // statement and is therefore destroyed first.
  std::unique_ptr<java_sql_PreparedStatement> statement(connection.prepareStatement(sql));
  if (!statement) return "not prepared";
  bind(*statement);
  std::unique_ptr<java_sql_ResultSet> result(statement->executeQuery());
  if (!result || !result->next()) return "no row";
  const String value = result->getString(1);
  // wasNull speaks of the column read last, so it has to follow getString.
  return result->wasNull() ? "null" : value;
}

TEST_F(JavaHandles, ValueConstructorsMakeObjectsOfTheirOwnClass) {
  struct Case {
    std::unique_ptr<java_lang_Object> handle;
    const char* javaClass;
    const char* text;  // Java's toString of it; null where it depends on the VM
  };
  // Years count from 1900 and months from 0: (100, 11, 31) is 31 December 2000. The decimals are
  // exact in binary, so BigDecimal prints them without a tail of digits. Object has no expected
  // text because its toString holds a hash code, and util.Date none because its text names the
  // time zone.
  Case cases[] = {
      {std::make_unique<java_lang_Object>(), "java.lang.Object", nullptr},
      {std::make_unique<java_lang_String>("gr\xC3\xBC\xC3\x9F"), "java.lang.String",
       "gr\xC3\xBC\xC3\x9F"},
      {std::make_unique<java_lang_Boolean>(true), "java.lang.Boolean", "true"},
      {std::make_unique<java_lang_Boolean>(false), "java.lang.Boolean", "false"},
      {std::make_unique<java_math_BigDecimal>(0.5), "java.math.BigDecimal", "0.5"},
      {std::make_unique<java_math_BigDecimal>(-1e3), "java.math.BigDecimal", "-1000"},
      {std::make_unique<java_util_Date>(100, 0, 1), "java.util.Date", nullptr},
      {std::make_unique<java_sql_Date>(100, 11, 31), "java.sql.Date", "2000-12-31"},
      {std::make_unique<java_sql_Time>(13, 14, 15), "java.sql.Time", "13:14:15"},
      {std::make_unique<java_sql_Timestamp>(100, 0, 1, 2, 3, 4, 5), "java.sql.Timestamp",
       "2000-01-01 02:03:04.000000005"},
      {std::make_unique<java_util_Properties>(), "java.util.Properties", "{}"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.handle->GetObject(), nullptr) << c.javaClass << ": " << Thrown();
    EXPECT_EQ(ClassOf(*c.handle), c.javaClass);
    if (c.text) {
      EXPECT_EQ(c.handle->toString(), c.text) << c.javaClass;
    }
  }
  // One look at the end covers the whole table: an exception left by any constructor, getClass or
  // toString above would still wait here.
  EXPECT_EQ(Thrown(), "");
}

TEST_F(JavaHandles, AValueThatJavaRefusesLeavesAnEmptyHandleAndItsException) {
  // A constructor cannot return null, so a refused value shows as a handle without an object.
  // BigDecimal has no form for NaN or infinity.
  java_math_BigDecimal notANumber(std::nan(""));
  EXPECT_EQ(notANumber.GetObject(), nullptr);
  EXPECT_EQ(Thrown(), "java.lang.NumberFormatException");
  java_math_BigDecimal infinite(std::numeric_limits<double>::infinity());
  EXPECT_EQ(infinite.GetObject(), nullptr);
  EXPECT_EQ(Thrown(), "java.lang.NumberFormatException");

  // A static factory, unlike a constructor, can answer with a null pointer. valueOf wants
  // year-month-day with hyphens.
  std::unique_ptr<java_sql_Date> day(java_sql_Date::valueOf("31.12.2000"));
  EXPECT_EQ(day, nullptr);
  EXPECT_EQ(Thrown(), "java.lang.IllegalArgumentException");

  java_sql_Timestamp stamp(100, 0, 1, 0, 0, 0, 7);
  // One past the largest allowed value, 999999999. The stamp starts with 7 nanoseconds, not 0, so
  // the last check can tell "unchanged" from "reset".
  stamp.setNanos(1000000000);
  EXPECT_EQ(Thrown(), "java.lang.IllegalArgumentException");
  EXPECT_EQ(stamp.getNanos(), 7) << "the refused nanoseconds change nothing";
}

TEST_F(JavaHandles, DatesTakeTheirFieldsAsJavaCountsThem) {
  // 29 February 2000: year 1900 + 100, month 1 counted from 0. The date is valid because 2000 is a
  // leap year.
  java_util_Date leapDay(100, 1, 29);
  leapDay.setHours(23);
  leapDay.setMinutes(59);
  leapDay.setSeconds(58);
  EXPECT_EQ(leapDay.getYear(), 100);
  EXPECT_EQ(leapDay.getMonth(), 1);
  EXPECT_EQ(leapDay.getDate(), 29);
  EXPECT_EQ(leapDay.getHours(), 23);
  EXPECT_EQ(leapDay.getMinutes(), 59);
  EXPECT_EQ(leapDay.getSeconds(), 58);
  // Past the end of the field Java carries over, as it does for its own setters.
  leapDay.setSeconds(60);
  // From 23:59:58 on 29 February, second 60 makes 23:59:60, which is 00:00:00 on 1 March. Minute,
  // hour, day and month all roll over.
  EXPECT_EQ(leapDay.getMinutes(), 0);
  EXPECT_EQ(leapDay.getDate(), 1);

  std::unique_ptr<java_sql_Date> day(java_sql_Date::valueOf("2000-12-31"));
  ASSERT_NE(day, nullptr) << Thrown();
  EXPECT_EQ(day->getYear(), 100);
  EXPECT_EQ(day->getMonth(), 11);
  EXPECT_EQ(day->getDate(), 31);

  java_sql_Timestamp stamp(100, 0, 1, 0, 0, 0, 0);
  stamp.setNanos(123456789);
  EXPECT_EQ(stamp.getNanos(), 123456789);

  std::unique_ptr<java_sql_Connection> connection = ConnectH2();
  ASSERT_NE(connection, nullptr);
  // A new object, since the carry above has moved leapDay into March.
  java_util_Date evening(100, 1, 29);
  evening.setHours(23);
  evening.setMinutes(59);
  evening.setSeconds(58);
  EXPECT_EQ(ReadBack(*connection, "SELECT CAST(? AS TIMESTAMP)",
                     [&](java_sql_PreparedStatement& s) { s.setObject(1, &evening); }),
            "2000-02-29 23:59:58");
  // Nine fractional digits are asked for, so 123456789 nanoseconds come back without being
  // rounded.
  EXPECT_EQ(ReadBack(*connection, "SELECT CAST(? AS TIMESTAMP(9))",
                     [&](java_sql_PreparedStatement& s) { s.setTimestamp(1, stamp); }),
            "2000-01-01 00:00:00.123456789");
  EXPECT_EQ(
      ReadBack(*connection, "SELECT ?", [&](java_sql_PreparedStatement& s) { s.setDate(1, *day); }),
      "2000-12-31");
  EXPECT_EQ(Thrown(), "");
}

TEST_F(JavaHandles, AClassTellsWhatItTakesAndMakesItsInstances) {
  std::unique_ptr<java_lang_Class> number = ClassNamed("java.lang.Number");
  std::unique_ptr<java_lang_Class> decimal = ClassNamed("java.math.BigDecimal");
  ASSERT_TRUE(number && decimal) << Thrown();
  // The question is whether a variable of the left class could hold an object of the right one: a
  // Number can hold a BigDecimal, but not the other way round.
  EXPECT_TRUE(number->isAssignableFrom(decimal.get()));
  EXPECT_FALSE(decimal->isAssignableFrom(number.get()));
  // False is also the answer of a call that failed, as the next one shows. Only the empty slot
  // proves that the false above was a real "no".
  EXPECT_EQ(Thrown(), "");
  EXPECT_FALSE(number->isAssignableFrom(nullptr));
  EXPECT_EQ(Thrown(), "java.lang.NullPointerException");

  // StringBuilder has a public constructor without parameters, which newInstance needs, and a new
  // one reads as the empty text.
  std::unique_ptr<java_lang_Class> builder = ClassNamed("java.lang.StringBuilder");
  ASSERT_NE(builder, nullptr) << Thrown();
  std::unique_ptr<java_lang_Object> made(builder->newInstance());
  ASSERT_NE(made, nullptr) << Thrown();
  EXPECT_EQ(ClassOf(*made), "java.lang.StringBuilder");
  EXPECT_EQ(made->toString(), "");
  // An abstract class has no instances.
  EXPECT_EQ(std::unique_ptr<java_lang_Object>(number->newInstance()), nullptr);
  EXPECT_EQ(Thrown(), "java.lang.InstantiationException");
}

TEST_F(JavaHandles, AByteArrayStreamReadsIntoTheCallersBufferAndTellsWhatIsLeft) {
  std::vector<std::uint8_t> bytes(100);
  // Values run past 127, where Java's bytes turn negative: element 43 is 129. Past 255 they wrap,
  // so element 86 is 258 - 256 = 2. None of them equals 0xEE, the buffer's filler.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 3);
  auto stream = StreamOf<java_io_ByteArrayInputStream>(bytes);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->available(), 100);
  const java_io_InputStream& plain = *stream;
  EXPECT_EQ(plain.available(), 100) << "looked up on InputStream, run on the real class";

  std::vector<std::uint8_t> buffer(130, 0xEE);
  EXPECT_EQ(stream->read(buffer.data(), 0, 0), 0);
  // 60 of 100 bytes are read, which leaves 40. The next call asks for 70 at offset 60, the most
  // that fits into 130, and gets just those 40.
  EXPECT_EQ(stream->read(buffer.data(), 0, 60), 60);
  EXPECT_EQ(stream->available(), 40);
  EXPECT_EQ(stream->read(buffer.data(), 60, 70), 40);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 100), bytes);
  EXPECT_EQ(buffer[100], 0xEE) << "nothing written past the count";
  // The end of the stream is -1, while 0 is what a read of length 0 gives.
  EXPECT_EQ(stream->read(buffer.data(), 0, 10), -1);
  EXPECT_EQ(stream->available(), 0);
  EXPECT_EQ(Thrown(), "");

  // A refused range gives 0 with an exception, not the -1 that this exhausted stream gives for a
  // legal one. Callers must look at the slot to tell 0 bytes from a failure.
  for (const auto& [offset, length] : {std::pair{-1, 5}, {0, -1}}) {
    EXPECT_EQ(stream->read(buffer.data(), offset, length), 0);
    EXPECT_EQ(Thrown(), "java.lang.IndexOutOfBoundsException") << offset << ", " << length;
  }
  EXPECT_EQ(stream->read(nullptr, 0, 5), 0);
  EXPECT_EQ(Thrown(), "java.lang.IndexOutOfBoundsException");
}

TEST_F(JavaHandles, AStreamThatFailsToTellWhatIsLeftLeavesItsException) {
  // The buffered wrapper matters: closing a ByteArrayInputStream has no effect, while a closed
  // BufferedInputStream throws when asked what is available.
  auto open = StreamOf<java_io_InputStream>({1, 2, 3}, "java/io/BufferedInputStream");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->available(), 3);
  auto closed = StreamOf<java_io_InputStream>({1, 2, 3}, "java/io/BufferedInputStream", true);
  ASSERT_NE(closed, nullptr);
  // The same 0 that an exhausted stream gives; the exception is the only difference.
  EXPECT_EQ(closed->available(), 0);
  EXPECT_EQ(Thrown(), "java.io.IOException");
}

TEST_F(JavaHandles, TextsBecomeJavaStringsOfTheirCharacters) {
  struct Case {
    String text;
    std::u16string units;
  };
  // The third text has 11 bytes and 6 characters but 7 UTF-16 units, since U+1F600 takes a
  // surrogate pair. It tells apart code that counts bytes, characters or units.
  const Case cases[] = {
      {"abc", u"abc"},
      {"", u""},
      {"gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", u"gr\u00FC\u00DF \U0001F600"},
      {"\x80 is no UTF-8", u"\u20AC is no UTF-8"},  // read as Windows-1252
  };
  PmvThreadAttach attach;
  JNIEnv* environment = attach.GetEnvironment();
  ASSERT_NE(environment, nullptr);
  JavaLocalFrame frame(environment);
  jclass stringClass = environment->FindClass("java/lang/String");
  jmethodID equals = environment->GetMethodID(stringClass, "equals", "(Ljava/lang/Object;)Z");
  for (const Case& c : cases) {
    const std::u16string units = ConvStr2WStr(c.text);
    EXPECT_EQ(units, c.units) << c.text;
    // The length is passed in units, apart from the pointer, so the conversion need not rely on a
    // terminator.
    jstring java = convertwchar_tToJavaString(environment, units.data(),
                                              static_cast<std::int32_t>(units.size()));
    ASSERT_NE(java, nullptr) << c.text;
    // Sized by Java's own length, so a string that is too long or too short fails the comparison
    // too.
    std::u16string back(static_cast<std::size_t>(environment->GetStringLength(java)), u'\0');
    environment->GetStringRegion(java, 0, static_cast<jsize>(back.size()),
                                 reinterpret_cast<jchar*>(back.data()));
    EXPECT_EQ(back, c.units) << c.text;
    // The handle of the same text holds an equal Java string.
    java_lang_String handle(c.text);
    EXPECT_TRUE(environment->CallBooleanMethod(handle.GetObject(), equals, java)) << c.text;
    ASSERT_FALSE(environment->ExceptionCheck());
    // The frame lasts until the test ends, so the loop gives back its string in each round.
    environment->DeleteLocalRef(java);
  }
  // The limits of the contract: a missing environment or a negative length gives null without an
  // exception, as the last check confirms. A null pointer with length 0 is a valid empty string.
  EXPECT_EQ(convertwchar_tToJavaString(nullptr, u"abc", 3), nullptr);
  EXPECT_EQ(convertwchar_tToJavaString(environment, u"abc", -1), nullptr);
  jstring empty = convertwchar_tToJavaString(environment, nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(environment->GetStringLength(empty), 0);
  environment->DeleteLocalRef(empty);
  EXPECT_EQ(Thrown(), "");
}

TEST_F(JavaHandles, TheClassCacheTakesOnlyAGoodGlobalReferenceAndOnlyOnce) {
  // Nothing in the library asks for Number's class, so its cache is still empty here.
  PmvThreadAttach attach;
  JNIEnv& e = *attach.GetEnvironment();
  jclass local = e.FindClass("java/lang/Number");
  // Two distinct global references to one class. getMyClass is compared by pointer, so the test
  // can tell which of them the cache holds.
  auto global = static_cast<jclass>(e.NewGlobalRef(local));
  auto second = static_cast<jclass>(e.NewGlobalRef(local));

  EXPECT_FALSE(java_lang_Number::saveClassRef(nullptr));
  EXPECT_FALSE(java_lang_Number::saveClassRef(local)) << "a local reference dies with its frame";
  // The failed lookup is there to leave an exception waiting. With it the good reference is
  // refused; once Thrown has taken it, the same reference is accepted.
  EXPECT_EQ(ClassNamed("no.such.Class"), nullptr);
  EXPECT_FALSE(java_lang_Number::saveClassRef(global)) << "while an exception waits";
  EXPECT_EQ(Thrown(), "java.lang.ClassNotFoundException");

  EXPECT_TRUE(java_lang_Number::saveClassRef(global));
  EXPECT_EQ(java_lang_Number::getMyClass(), global);
  // The first reference wins, although the second is just as good. A refused reference still
  // belongs to the caller, so the test deletes it; the accepted one stays in the cache and is not
  // deleted here.
  EXPECT_FALSE(java_lang_Number::saveClassRef(second));
  EXPECT_EQ(java_lang_Number::getMyClass(), global);
  e.DeleteGlobalRef(second);
  e.DeleteLocalRef(local);
}

}  // namespace
}  // namespace kyr::test

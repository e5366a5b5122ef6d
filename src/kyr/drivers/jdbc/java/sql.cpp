#include <array>
#include <iterator>
#include <mutex>
#include <optional>

#include "kyr/drivers/jdbc/java/io.h"
#include "kyr/drivers/jdbc/java/java_time.h"
#include "kyr/drivers/jdbc/java/math.h"
#include "kyr/drivers/jdbc/java/sql_connection.h"
#include "kyr/drivers/jdbc/java/sql_exception.h"
#include "kyr/drivers/jdbc/java/sql_meta_data.h"
#include "kyr/drivers/jdbc/java/sql_result_set.h"
#include "kyr/drivers/jdbc/java/sql_statement.h"
#include "kyr/drivers/jdbc/java/sql_values.h"

namespace kyr {

KYR_JAVA_CLASS(java_sql_DriverManager, "java/sql/DriverManager")
KYR_JAVA_CLASS(java_sql_Connection, "java/sql/Connection")
KYR_JAVA_CLASS(java_sql_DatabaseMetaData, "java/sql/DatabaseMetaData")
KYR_JAVA_CLASS(java_sql_Statement, "java/sql/Statement")
KYR_JAVA_CLASS(java_sql_PreparedStatement, "java/sql/PreparedStatement")
KYR_JAVA_CLASS(java_sql_CallableStatement, "java/sql/CallableStatement")
KYR_JAVA_CLASS(java_sql_ResultSet, "java/sql/ResultSet")
KYR_JAVA_CLASS(java_sql_ResultSetMetaData, "java/sql/ResultSetMetaData")
KYR_JAVA_CLASS(java_sql_Date, "java/sql/Date")
KYR_JAVA_CLASS(java_sql_Time, "java/sql/Time")
KYR_JAVA_CLASS(java_sql_Timestamp, "java/sql/Timestamp")
KYR_JAVA_CLASS(java_sql_SQLException, "java/sql/SQLException")
KYR_JAVA_CLASS(java_sql_SQLWarning, "java/sql/SQLWarning")

// DriverManager

KYR_JAVA_DRIVER_MANAGER_STATICS(KYR_JAVA_DEFINE_STATIC, java_sql_DriverManager)

// Connection

KYR_JAVA_CONNECTION_METHODS(KYR_JAVA_DEFINE, java_sql_Connection)

// DatabaseMetaData

namespace {

// In the order of the enumerations.
#define KYR_JAVA_QUESTION_METHOD(name) {#name, "()Z"},
constinit const JavaMethod kFlagMethods[] = {KYR_JAVA_META_DATA_FLAGS(KYR_JAVA_QUESTION_METHOD)};
#undef KYR_JAVA_QUESTION_METHOD
#define KYR_JAVA_QUESTION_METHOD(name) {#name, "()I"},
constinit const JavaMethod kNumberMethods[] = {
    KYR_JAVA_META_DATA_NUMBERS(KYR_JAVA_QUESTION_METHOD)};
#undef KYR_JAVA_QUESTION_METHOD
#define KYR_JAVA_QUESTION_METHOD(name) {#name, "()Ljava/lang/String;"},
constinit const JavaMethod kTextMethods[] = {KYR_JAVA_META_DATA_TEXTS(KYR_JAVA_QUESTION_METHOD)};
#undef KYR_JAVA_QUESTION_METHOD

}  // namespace

bool java_sql_DatabaseMetaData::Ask(Flag question) const {
  return Invoke<bool>(theClass, kFlagMethods[static_cast<std::size_t>(question)]);
}

jint java_sql_DatabaseMetaData::Ask(Number question) const {
  return Invoke<jint>(theClass, kNumberMethods[static_cast<std::size_t>(question)]);
}

String java_sql_DatabaseMetaData::Ask(Text question) const {
  return Invoke<String>(theClass, kTextMethods[static_cast<std::size_t>(question)]);
}

KYR_JAVA_META_DATA_METHODS(KYR_JAVA_DEFINE, java_sql_DatabaseMetaData)

java_sql_ResultSet* java_sql_DatabaseMetaData::getTables(const String* catalog,
                                                         const String* schemaPattern,
                                                         const String* tablePattern,
                                                         const String& types) const {
  static constinit const JavaMethod kMethod{
      "getTables",
      "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)"
      "Ljava/sql/ResultSet;"};
  JavaCall call;
  if (!call) return nullptr;
  JNIEnv* environment = call.Environment();
  jobjectArray typeArray = nullptr;
  if (const std::uint32_t count = GetTokenCount(types, ';'); count > 0) {
    jclass text = java_lang_String::theClass.Get(environment);
    typeArray =
        text ? environment->NewObjectArray(static_cast<jsize>(count), text, nullptr) : nullptr;
    if (WqWrapper::CatchException(environment) || !typeArray) return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Each type is freed once in the array, so that a long list fits the call's frame.
      jstring type = call.Text(GetToken(types, i, ';'));
      environment->SetObjectArrayElement(typeArray, static_cast<jsize>(i), type);
      call.Drop(type);
    }
  }
  return call.Invoke<java_sql_ResultSet*>(theClass, kMethod, GetObject(), catalog, schemaPattern,
                                          tablePattern, static_cast<jobject>(typeArray));
}

// Statements

KYR_JAVA_STATEMENT_METHODS(KYR_JAVA_DEFINE, java_sql_Statement)
KYR_JAVA_PREPARED_STATEMENT_METHODS(KYR_JAVA_DEFINE, java_sql_PreparedStatement)

void java_sql_PreparedStatement::setBytes(jint parameter,
                                          const std::vector<std::uint8_t>& value) const {
  static constinit const JavaMethod kMethod{"setBytes", "(I[B)V"};
  JavaCall call;
  jbyteArray array = call.Bytes(value.data(), static_cast<jint>(value.size()));
  if (array)
    call.Invoke<void>(theClass, kMethod, GetObject(), parameter, static_cast<jobject>(array));
}

void java_sql_PreparedStatement::setBinaryStream(jint parameter,
                                                 const std::vector<std::uint8_t>& value) const {
  static constinit const JavaMethod kMethod{"setBinaryStream", "(ILjava/io/InputStream;I)V"};
  static constinit const JavaMethod kStream{"<init>", "([BII)V"};
  JavaCall call;
  const auto length = static_cast<jint>(value.size());
  jbyteArray array = call.Bytes(value.data(), length);
  jobject stream = array ? call.New(java_io_ByteArrayInputStream::theClass, kStream,
                                    static_cast<jobject>(array), jint{0}, length)
                         : nullptr;
  if (stream) call.Invoke<void>(theClass, kMethod, GetObject(), parameter, stream, length);
}

KYR_JAVA_CALLABLE_STATEMENT_METHODS(KYR_JAVA_DEFINE, java_sql_CallableStatement)
KYR_JAVA_VALUE_GETTERS(KYR_JAVA_BY_INDEX, KYR_JAVA_DEFINE, java_sql_CallableStatement)
KYR_JAVA_INDEX_GETTERS(KYR_JAVA_DEFINE, java_sql_CallableStatement)

namespace {

/// Copies the Java byte array that the getter `method` of `owner` gives on `self`; false for
/// null.
template <class Column>
bool GetBytes(const JavaClass& owner, const JavaMethod& method, jobject self, const Column& column,
              std::vector<std::uint8_t>& bytes) {
  JavaCall call;
  auto array = static_cast<jbyteArray>(call.Invoke<jobject>(owner, method, self, column));
  if (!array) return false;
  JNIEnv* environment = call.Environment();
  const jsize length = environment->GetArrayLength(array);
  bytes.resize(static_cast<std::size_t>(length));
  if (length > 0)
    environment->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
  return true;
}

}  // namespace

bool java_sql_CallableStatement::getBytes(jint parameter, std::vector<std::uint8_t>& bytes) const {
  static constinit const JavaMethod kMethod{"getBytes", "(I)[B"};
  return GetBytes(theClass, kMethod, GetObject(), parameter, bytes);
}

// Result sets

java_sql_ResultSet::~java_sql_ResultSet() {
  static constinit const JavaMethod kMethod{"close", "()V"};
  // What closing throws concerns no later call, which would report it as its own failure; an
  // exception that waited already stays for its caller.
  const bool waiting = WqWrapper::IsJavaErrorOccured();
  JavaCall call;
  call.Run<void>(theClass, kMethod, GetObject());
  if (!waiting && call.Threw() && call.Environment()) WqWrapper::ClearException(call.Environment());
}

KYR_JAVA_RESULT_SET_METHODS(KYR_JAVA_DEFINE, java_sql_ResultSet)
KYR_JAVA_INDEX_GETTERS(KYR_JAVA_DEFINE, java_sql_ResultSet)

bool java_sql_ResultSet::getBytes(jint column, std::vector<std::uint8_t>& bytes) const {
  static constinit const JavaMethod kMethod{"getBytes", "(I)[B"};
  return GetBytes(theClass, kMethod, GetObject(), column, bytes);
}

bool java_sql_ResultSet::getBytes(const String& column, std::vector<std::uint8_t>& bytes) const {
  static constinit const JavaMethod kMethod{"getBytes", "(Ljava/lang/String;)[B"};
  return GetBytes(theClass, kMethod, GetObject(), column, bytes);
}

const jmethodID* java_sql_ResultSet::RowMethodIds(JNIEnv* environment) const {
  struct Signature {
    const char* name;
    const char* signature;
  };
  static constexpr Signature kSignatures[] = {
      {"next", "()Z"},
      {"wasNull", "()Z"},
      {"getBoolean", "(I)Z"},
      {"getShort", "(I)S"},
      {"getInt", "(I)I"},
      {"getLong", "(I)J"},
      {"getFloat", "(I)F"},
      {"getDouble", "(I)D"},
      {"getString", "(I)Ljava/lang/String;"},
      {"getBigDecimal", "(I)Ljava/math/BigDecimal;"},
      {"getDate", "(I)Ljava/sql/Date;"},
      {"getTime", "(I)Ljava/sql/Time;"},
      {"getTimestamp", "(I)Ljava/sql/Timestamp;"},
  };
  static_assert(std::size(kSignatures) == static_cast<std::size_t>(RowMethod::Count));
  if (!environment) return nullptr;
  std::call_once(rowMethodsFound_, [&] {
    JavaLocalFrame frame(environment);
    jclass own = GetObject() ? environment->GetObjectClass(GetObject()) : nullptr;
    jclass declared = theClass.Get(environment);
    for (std::size_t i = 0; i < rowMethods_.size(); ++i) {
      const Signature& method = kSignatures[i];
      jmethodID id = own ? environment->GetMethodID(own, method.name, method.signature) : nullptr;
      if (environment->ExceptionCheck() || !id) {
        // A class that the look-up cannot search is called through the interface.
        environment->ExceptionClear();
        id = declared ? environment->GetMethodID(declared, method.name, method.signature) : nullptr;
        WqWrapper::CatchException(environment);
      }
      rowMethods_[i] = id;
    }
  });
  return rowMethods_.data();
}

using RowMethod = java_sql_ResultSet::RowMethod;

bool JavaResultRow::next() { return Run<jboolean>(RowMethod::Next) == JNI_TRUE; }

bool JavaResultRow::wasNull() { return Run<jboolean>(RowMethod::WasNull) == JNI_TRUE; }

bool JavaResultRow::getBoolean(jint column) {
  return Run<jboolean>(RowMethod::GetBoolean, column) == JNI_TRUE;
}

jshort JavaResultRow::getShort(jint column) { return Run<jshort>(RowMethod::GetShort, column); }

jint JavaResultRow::getInt(jint column) { return Run<jint>(RowMethod::GetInt, column); }

jlong JavaResultRow::getLong(jint column) { return Run<jlong>(RowMethod::GetLong, column); }

jfloat JavaResultRow::getFloat(jint column) { return Run<jfloat>(RowMethod::GetFloat, column); }

jdouble JavaResultRow::getDouble(jint column) { return Run<jdouble>(RowMethod::GetDouble, column); }

bool JavaResultRow::getString(jint column, wum::OUString& text) {
  const jobject value = Run<jobject>(RowMethod::GetString, column);
  if (!value) return false;
  call_.Text(static_cast<jstring>(value), text);
  call_.Drop(value);
  return true;
}

bool JavaResultRow::getDecimal(jint column, jdouble& value) {
  static constinit const JavaMethod kDoubleValue{"doubleValue", "()D"};
  const jobject decimal = Run<jobject>(RowMethod::GetBigDecimal, column);
  if (!decimal) return false;
  value = call_.Run<jdouble>(java_math_BigDecimal::theClass, kDoubleValue, decimal);
  call_.Drop(decimal);
  return true;
}

void JavaResultRow::Fields(jobject date, bool day, bool time, Calendar& fields) {
  static constinit const JavaMethod kYear{"getYear", "()I"};
  static constinit const JavaMethod kMonth{"getMonth", "()I"};
  static constinit const JavaMethod kDate{"getDate", "()I"};
  static constinit const JavaMethod kHours{"getHours", "()I"};
  static constinit const JavaMethod kMinutes{"getMinutes", "()I"};
  static constinit const JavaMethod kSeconds{"getSeconds", "()I"};
  const JavaClass& type = java_util_Date::theClass;
  if (day) {
    fields.date = call_.Run<jint>(type, kDate, date);
    fields.month = call_.Run<jint>(type, kMonth, date);
    fields.year = call_.Run<jint>(type, kYear, date);
  }
  if (time) {
    fields.hours = call_.Run<jint>(type, kHours, date);
    fields.minutes = call_.Run<jint>(type, kMinutes, date);
    fields.seconds = call_.Run<jint>(type, kSeconds, date);
  }
  call_.Drop(date);
}

namespace {

/// Java dates count years from 1900 and months from 0.
constexpr jint kJavaYearBase = 1900;

void TakeMoment(const javatime::Moment& moment, JavaResultRow::Calendar& fields) {
  fields.year = moment.year - kJavaYearBase;
  fields.month = moment.month - 1;
  fields.date = moment.day;
  fields.hours = moment.hours;
  fields.minutes = moment.minutes;
  fields.seconds = moment.seconds;
  fields.nanos = moment.nanos;
}

}  // namespace

std::optional<bool> JavaResultRow::ByJavaTime(jint column, bool withTime, Calendar& fields) {
  javatime::Moment moment;
  switch (javatime::ReadMoment(call_.Environment(), javatime::Source::ResultSet,
                               result_.GetObject(), column, withTime, moment)) {
    case javatime::Read::Value:
      TakeMoment(moment, fields);
      return true;
    case javatime::Read::Null:
      return false;
    case javatime::Read::Unavailable:
      break;
  }
  return std::nullopt;
}

bool JavaResultRow::getDate(jint column, Calendar& day) {
  if (const std::optional<bool> read = ByJavaTime(column, false, day)) return *read;
  const jobject date = Run<jobject>(RowMethod::GetDate, column);
  if (!date) return false;
  Fields(date, true, false, day);
  return true;
}

bool JavaResultRow::mayHaveWarning(const java_sql_Connection& connection) {
  static constinit const JavaMethod kGetWarnings{"getWarnings", "()Ljava/sql/SQLWarning;"};
  JNIEnv* environment = call_.Environment();
  if (!environment || !connection.GetObject()) return true;
  const jclass type = java_sql_Connection::theClass.Get(environment);
  const jmethodID id = type ? kGetWarnings.Get(environment, type) : nullptr;
  if (!id) {
    // The ordinary way finds the same failure and keeps it out of the status.
    WqWrapper::ClearException(environment);
    return true;
  }
  const jobject warning = environment->CallObjectMethod(connection.GetObject(), id);
  if (environment->ExceptionCheck()) {
    environment->ExceptionClear();
    return true;
  }
  if (!warning) return false;
  call_.Drop(warning);
  return true;
}

bool JavaResultRow::getTime(jint column, Calendar& time) {
  const jobject clock = Run<jobject>(RowMethod::GetTime, column);
  if (!clock) return false;
  Fields(clock, false, true, time);
  return true;
}

bool JavaResultRow::getTimestamp(jint column, Calendar& stamp) {
  if (const std::optional<bool> read = ByJavaTime(column, true, stamp)) return *read;
  static constinit const JavaMethod kNanos{"getNanos", "()I"};
  const jobject moment = Run<jobject>(RowMethod::GetTimestamp, column);
  if (!moment) return false;
  stamp.nanos = call_.Run<jint>(java_sql_Timestamp::theClass, kNanos, moment);
  Fields(moment, true, true, stamp);
  return true;
}

KYR_JAVA_RESULT_SET_META_DATA_METHODS(KYR_JAVA_DEFINE, java_sql_ResultSetMetaData)

// Values and exceptions

KYR_JAVA_DEFINE_CONSTRUCTOR(java_sql_Date, "(III)V", (jint year, jint month, jint day),
                            (year, month, day))

KYR_JAVA_SQL_DATE_STATICS(KYR_JAVA_DEFINE_STATIC, java_sql_Date)

KYR_JAVA_DEFINE_CONSTRUCTOR(java_sql_Time, "(III)V", (jint hours, jint minutes, jint seconds),
                            (hours, minutes, seconds))

KYR_JAVA_DEFINE_CONSTRUCTOR(java_sql_Timestamp, "(IIIIIII)V",
                            (jint year, jint month, jint day, jint hours, jint minutes,
                             jint seconds, jint nanos),
                            (year, month, day, hours, minutes, seconds, nanos))

KYR_JAVA_TIMESTAMP_METHODS(KYR_JAVA_DEFINE, java_sql_Timestamp)
KYR_JAVA_SQL_EXCEPTION_METHODS(KYR_JAVA_DEFINE, java_sql_SQLException)

}  // namespace kyr

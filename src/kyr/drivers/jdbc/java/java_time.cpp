/*
 * Moves days and times between java.time objects and Moment, by way of JDBC's getObject and
 * setObject. ReadMoment and SetMoment take their classes and method ids from one table, which
 * TheCalls fills on first use; when it is empty they decline at once. A value read is reduced to a
 * count of days since 1970, which CivilDay turns into year, month and day; a value to be set is
 * built by the static `of` methods. Exceptions of these calls are cleared here and reported
 * through the result.
 */
#include "kyr/drivers/jdbc/java/java_time.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "kyr/platform/java/java_vm.h"
#include "kyr/platform/time/date_time.h"

namespace kyr::javatime {
namespace {

constexpr jlong kSecondsPerDay = 86400;

/// The classes and methods of java.time that the values need; all null where the VM lacks one.
struct Calls {
  jclass localDate = nullptr;
  jclass localDateTime = nullptr;
  jobject utc = nullptr;
  jmethodID getObject = nullptr;
  jmethodID getParameter = nullptr;
  jmethodID setObject = nullptr;
  jmethodID dateOf = nullptr;
  jmethodID dateTimeOf = nullptr;
  jmethodID toEpochDay = nullptr;
  jmethodID toEpochSecond = nullptr;
  jmethodID getNano = nullptr;
};

Calls Find(JNIEnv* environment) {
  JavaLocalFrame frame(environment);
  Calls calls;
  // Each class look-up runs only if the one before it succeeded, since JNI allows hardly any call
  // while an exception is pending; a failure runs down the chain as null to `zone`.
  jclass date = environment->FindClass("java/time/LocalDate");
  jclass dateTime = date ? environment->FindClass("java/time/LocalDateTime") : nullptr;
  jclass offset = dateTime ? environment->FindClass("java/time/ZoneOffset") : nullptr;
  jclass result = offset ? environment->FindClass("java/sql/ResultSet") : nullptr;
  jclass statement = result ? environment->FindClass("java/sql/PreparedStatement") : nullptr;
  jclass call = statement ? environment->FindClass("java/sql/CallableStatement") : nullptr;
  jfieldID utc =
      call ? environment->GetStaticFieldID(offset, "UTC", "Ljava/time/ZoneOffset;") : nullptr;
  jobject zone = utc ? environment->GetStaticObjectField(offset, utc) : nullptr;
  if (zone) {
    constexpr const char* kGetObject = "(ILjava/lang/Class;)Ljava/lang/Object;";
    calls.getObject = environment->GetMethodID(result, "getObject", kGetObject);
    calls.getParameter = environment->GetMethodID(call, "getObject", kGetObject);
    calls.setObject = environment->GetMethodID(statement, "setObject", "(ILjava/lang/Object;)V");
    calls.dateOf = environment->GetStaticMethodID(date, "of", "(III)Ljava/time/LocalDate;");
    calls.dateTimeOf =
        environment->GetStaticMethodID(dateTime, "of", "(IIIIIII)Ljava/time/LocalDateTime;");
    calls.toEpochDay = environment->GetMethodID(date, "toEpochDay", "()J");
    calls.toEpochSecond =
        environment->GetMethodID(dateTime, "toEpochSecond", "(Ljava/time/ZoneOffset;)J");
    calls.getNano = environment->GetMethodID(dateTime, "getNano", "()I");
  }
  // One missing method empties the whole table, so the callers need to test only one id.
  if (environment->ExceptionCheck() || !calls.getNano || !calls.toEpochSecond ||
      !calls.toEpochDay || !calls.dateTimeOf || !calls.dateOf || !calls.setObject ||
      !calls.getObject || !calls.getParameter) {
    environment->ExceptionClear();
    return {};
  }
  // `frame` frees the local references when it ends, so what outlives this function must be
  // global.
  calls.localDate = static_cast<jclass>(environment->NewGlobalRef(date));
  calls.localDateTime = static_cast<jclass>(environment->NewGlobalRef(dateTime));
  calls.utc = environment->NewGlobalRef(zone);
  return calls;
}

/// Found once for the process, like the handle classes' own classes.
const Calls& TheCalls(JNIEnv* environment) {
  static Calls calls;
  static std::once_flag once;
  // An empty result is kept as well: a failed search is not tried again.
  std::call_once(once, [environment] { calls = Find(environment); });
  return calls;
}

/// Whether the last call threw; the exception is dropped.
bool Threw(JNIEnv* environment) {
  if (!environment->ExceptionCheck()) return false;
  environment->ExceptionClear();
  return true;
}

/// The day counted from 1970-01-01; days beyond the engine's years end at its first or last day.
void CivilDay(jlong days, Moment& moment) {
  // Clamping comes before the cast because a LocalDate reaches years whose day count does not fit
  // in 32 bits; a wrapped number would give an arbitrary date.
  constexpr jlong kLimit = 4'000'000;  // more than the days of the years 0 to 9999
  const Date civil =
      Date(1, 1, 1970) + static_cast<std::int32_t>(std::clamp(days, -kLimit, kLimit));
  moment.year = civil.GetYear();
  moment.month = civil.GetMonth();
  moment.day = civil.GetDay();
}

}  // namespace

Read ReadMoment(JNIEnv* environment, Source source, jobject object, jint column, bool withTime,
                Moment& moment) {
  if (!environment || !object) return Read::Unavailable;
  const Calls& calls = TheCalls(environment);
  if (!calls.getObject) return Read::Unavailable;
  // A driver that does not support the class throws here, which counts as Unavailable and not as a
  // null value.
  const jobject value = environment->CallObjectMethod(
      object, source == Source::ResultSet ? calls.getObject : calls.getParameter, column,
      withTime ? calls.localDateTime : calls.localDate);
  if (Threw(environment)) return Read::Unavailable;
  if (!value) return Read::Null;
  bool read = true;
  if (withTime) {
    // A LocalDateTime has no zone; counting it at UTC keeps its clock fields as they are.
    const jlong seconds = environment->CallLongMethod(value, calls.toEpochSecond, calls.utc);
    jint nanos = 0;
    read = !Threw(environment);
    if (read) {
      nanos = environment->CallIntMethod(value, calls.getNano);
      read = !Threw(environment);
    }
    // The division rounds down before 1970 too, so that `ofDay` stays within 0 to 86399: for -1
    // second, (-1 - 86399) / 86400 gives day -1, and -1 + 86400 leaves 86399, which is 23:59:59.
    const jlong days = (seconds >= 0 ? seconds : seconds - (kSecondsPerDay - 1)) / kSecondsPerDay;
    const jlong ofDay = seconds - days * kSecondsPerDay;
    CivilDay(days, moment);
    moment.hours = static_cast<jint>(ofDay / 3600);
    moment.minutes = static_cast<jint>(ofDay / 60 % 60);
    moment.seconds = static_cast<jint>(ofDay % 60);
    moment.nanos = nanos;
  } else {
    const jlong days = environment->CallLongMethod(value, calls.toEpochDay);
    read = !Threw(environment);
    CivilDay(days, moment);
  }
  // No local frame is opened in this function, so the reference is freed by hand; otherwise
  // reading many rows within one native call would pile them up.
  environment->DeleteLocalRef(value);
  return read ? Read::Value : Read::Unavailable;
}

bool SetMoment(JNIEnv* environment, jobject statement, jint parameter, const Moment& moment,
               bool withTime) {
  if (!environment || !statement) return false;
  const Calls& calls = TheCalls(environment);
  if (!calls.setObject) return false;
  // `of` checks the fields and throws for a day such as 30 February, which ends as false before
  // the statement is touched.
  const jobject value =
      withTime ? environment->CallStaticObjectMethod(
                     calls.localDateTime, calls.dateTimeOf, moment.year, moment.month, moment.day,
                     moment.hours, moment.minutes, moment.seconds, moment.nanos)
               : environment->CallStaticObjectMethod(calls.localDate, calls.dateOf, moment.year,
                                                     moment.month, moment.day);
  if (Threw(environment) || !value) return false;
  environment->CallVoidMethod(statement, calls.setObject, parameter, value);
  // JNI allows DeleteLocalRef while an exception is pending, so setObject's exception can be
  // checked last.
  environment->DeleteLocalRef(value);
  return !Threw(environment);
}

}  // namespace kyr::javatime

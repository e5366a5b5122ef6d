#include <memory>
#include <optional>

#include "kyr/cursor/row.h"
#include "kyr/drivers/jdbc/cursor.h"
#include "kyr/drivers/jdbc/java/io.h"
#include "kyr/drivers/jdbc/java/java_time.h"
#include "kyr/drivers/jdbc/java/math.h"
#include "kyr/drivers/jdbc/java/sql_connection.h"
#include "kyr/drivers/jdbc/java/sql_result_set.h"
#include "kyr/drivers/jdbc/java/sql_statement.h"
#include "kyr/drivers/jdbc/java/sql_values.h"
#include "kyr/drivers/jdbc/types.h"
#include "kyr/engine/column.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/value_kind.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/reflection.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using DbType = KyrDatabaseType;

/// Java dates count years from 1900 and months from 0.
constexpr jint kJavaYearBase = 1900;
constexpr jint kNanosPerHundredth = 10'000'000;
/// The piece in which long binary values are read.
constexpr jint kStreamChunk = 8192;

bool IsText(DbType type) {
  return type == DbType::LongVarChar || type == DbType::Char || type == DbType::VarChar;
}

bool IsBinary(DbType type) {
  return type == DbType::LongVarBinary || type == DbType::VarBinary || type == DbType::Binary;
}

/// Sets a day or moment in the calendar that databases store, where the VM and the JDBC driver
/// take java.time values; false where the caller must set a java.sql value.
bool SetByJavaTime(const java_sql_PreparedStatement& statement, jint parameter, const Date& day,
                   const Time& clock, bool withTime) {
  PmvThreadAttach attach;
  javatime::Moment moment;
  moment.year = day.GetYear();
  moment.month = day.GetMonth();
  moment.day = day.GetDay();
  moment.hours = static_cast<jint>(clock.GetHour());
  moment.minutes = clock.GetMin();
  moment.seconds = clock.GetSec();
  moment.nanos = clock.Get100Sec() * kNanosPerHundredth;
  return javatime::SetMoment(attach.GetEnvironment(), statement.GetObject(), parameter, moment,
                             withTime);
}

XaqAny Unicode(const String& text) {
  XaqAny value;
  value.setString(StringToOUString(text, TextEncoding::System));
  return value;
}

XaqAny Bytes(const std::vector<std::uint8_t>& bytes) {
  XaqAny value;
  if (bytes.empty()) return value;  // an empty binary value reads as NULL
  const ByteSequence sequence(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  value.set(&sequence, ByteSequence_getReflection());
  return value;
}

Date ToDate(const java_util_Date& date) {
  return Date(static_cast<std::uint16_t>(date.getDate()),
              static_cast<std::uint16_t>(date.getMonth() + 1),
              static_cast<std::uint16_t>(date.getYear() + kJavaYearBase));
}

Date CalendarDate(const JavaResultRow::Calendar& fields) {
  return Date(static_cast<std::uint16_t>(fields.date), static_cast<std::uint16_t>(fields.month + 1),
              static_cast<std::uint16_t>(fields.year + kJavaYearBase));
}

Time CalendarTime(const JavaResultRow::Calendar& fields, jint hundredths) {
  return Time(static_cast<std::uint32_t>(fields.hours), static_cast<std::uint32_t>(fields.minutes),
              static_cast<std::uint32_t>(fields.seconds), static_cast<std::uint32_t>(hundredths));
}

template <class JavaDate>
XaqAny DateValue(const std::unique_ptr<JavaDate>& date) {
  XaqAny value;
  if (!date) return value;
  const Date day = ToDate(*date);
  value.set(&day, Date_getReflection());
  return value;
}

template <class JavaTime>
XaqAny TimeValue(const std::unique_ptr<JavaTime>& time) {
  XaqAny value;
  if (!time) return value;
  const Time clock(static_cast<std::uint32_t>(time->getHours()),
                   static_cast<std::uint32_t>(time->getMinutes()),
                   static_cast<std::uint32_t>(time->getSeconds()));
  value.set(&clock, Time_getReflection());
  return value;
}

template <class JavaTimestamp>
XaqAny TimestampValue(const std::unique_ptr<JavaTimestamp>& stamp) {
  XaqAny value;
  if (!stamp) return value;
  const DateTime moment(ToDate(*stamp),
                        Time(static_cast<std::uint32_t>(stamp->getHours()),
                             static_cast<std::uint32_t>(stamp->getMinutes()),
                             static_cast<std::uint32_t>(stamp->getSeconds()),
                             static_cast<std::uint32_t>(stamp->getNanos() / kNanosPerHundredth)));
  value.set(&moment, DateTime_getReflection());
  return value;
}

javatime::Source SourceOf(const java_sql_CallableStatement&) {
  return javatime::Source::CallableStatement;
}

/// A day or moment read in the calendar that databases store; none where the VM or the JDBC
/// driver gives no java.time values.
template <class Source>
std::optional<XaqAny> JavaTimeValue(const Source& source, jint i, bool withTime) {
  PmvThreadAttach attach;
  javatime::Moment read;
  XaqAny value;
  switch (javatime::ReadMoment(attach.GetEnvironment(), SourceOf(source), source.GetObject(), i,
                               withTime, read)) {
    case javatime::Read::Value: {
      const Date day(static_cast<std::uint16_t>(read.day), static_cast<std::uint16_t>(read.month),
                     static_cast<std::uint16_t>(read.year));
      if (!withTime) {
        value.set(&day, Date_getReflection());
        return value;
      }
      const DateTime moment(day, Time(static_cast<std::uint32_t>(read.hours),
                                      static_cast<std::uint32_t>(read.minutes),
                                      static_cast<std::uint32_t>(read.seconds),
                                      static_cast<std::uint32_t>(read.nanos / kNanosPerHundredth)));
      value.set(&moment, DateTime_getReflection());
      return value;
    }
    case javatime::Read::Null:
      return value;
    case javatime::Read::Unavailable:
      break;
  }
  return std::nullopt;
}

/// Reads one value of a result set or a callable statement by the engine type of its column.
/// `primitive` tells that the getter cannot show NULL itself, so that wasNull() must.
template <class Source>
XaqAny Read(const Source& source, jint i, DbType type, bool& known, bool& primitive) {
  XaqAny value;
  known = true;
  primitive = false;
  switch (type) {
    case DbType::Bit:
      primitive = true;
      value.setBOOL(source.getBoolean(i));
      break;
    case DbType::TinyInt:
    case DbType::SmallInt:
      primitive = true;
      value.setINT16(source.getShort(i));
      break;
    case DbType::Integer:
      primitive = true;
      value.setINT32(source.getInt(i));
      break;
    case DbType::BigInt:
      primitive = true;
      value.setINT64(source.getLong(i));
      break;
    case DbType::Double:
      primitive = true;
      value.setDouble(source.getDouble(i));
      break;
    case DbType::Real:
      primitive = true;
      value.setFloat(source.getFloat(i));
      break;
    case DbType::Numeric:
    case DbType::Decimal:
    case DbType::Currency: {
      const std::unique_ptr<java_math_BigDecimal> decimal(source.getBigDecimal(i));
      if (decimal) value.setDouble(decimal->doubleValue());
      break;
    }
    case DbType::LongVarChar:
    case DbType::Char:
    case DbType::VarChar:
      primitive = true;  // an empty text and NULL both come back empty
      value = Unicode(source.getString(i));
      break;
    case DbType::Binary:
    case DbType::VarBinary: {
      std::vector<std::uint8_t> bytes;
      if (source.getBytes(i, bytes)) value = Bytes(bytes);
      break;
    }
    case DbType::Date:
      if (std::optional<XaqAny> read = JavaTimeValue(source, i, false)) {
        value = *read;
        break;
      }
      value = DateValue(std::unique_ptr<java_sql_Date>(source.getDate(i)));
      break;
    case DbType::Time:
      value = TimeValue(std::unique_ptr<java_sql_Time>(source.getTime(i)));
      break;
    case DbType::Timestamp:
      if (std::optional<XaqAny> read = JavaTimeValue(source, i, true)) {
        value = *read;
        break;
      }
      value = TimestampValue(std::unique_ptr<java_sql_Timestamp>(source.getTimestamp(i)));
      break;
    case DbType::Other:
      break;
    default:
      known = false;
      break;
  }
  return value;
}

/// Whether every value of a decimal column reads as the same double through getDouble as
/// through its BigDecimal: with at most this many digits its unscaled number and the power of ten
/// of its scale are exact doubles, so even a driver that divides the one by the other gives the
/// nearest double, as doubleValue does.
constexpr std::uint32_t kExactDecimalDigits = 15;

bool HasNearestDouble(const KyrColumn& column) {
  return column.length > 0 && column.length <= kExactDecimalDigits && column.scale <= column.length;
}

/// Reads one value of the current row into `value` by the engine type of its column; false,
/// with `value` untouched, for a type that is not read. `ambiguous` tells that the getter gave
/// what it gives for NULL (0 or false), so that wasNull() must tell; any other result of a
/// primitive getter is a value.
bool ReadRowValue(JavaResultRow& values, const java_sql_ResultSet& result, jint i,
                  const KyrColumn& column, XaqAny& value, bool& ambiguous) {
  ambiguous = false;
  const DbType type = column.type;
  switch (type) {
    case DbType::Bit: {
      const bool truth = values.getBoolean(i);
      ambiguous = !truth;
      value.setBOOL(truth);
      return true;
    }
    case DbType::TinyInt:
    case DbType::SmallInt: {
      const jshort number = values.getShort(i);
      ambiguous = number == 0;
      value.setINT16(number);
      return true;
    }
    case DbType::Integer: {
      const jint number = values.getInt(i);
      ambiguous = number == 0;
      value.setINT32(number);
      return true;
    }
    case DbType::BigInt: {
      const jlong number = values.getLong(i);
      ambiguous = number == 0;
      value.setINT64(number);
      return true;
    }
    case DbType::Double: {
      const jdouble number = values.getDouble(i);
      ambiguous = number == 0;
      value.setDouble(number);
      return true;
    }
    case DbType::Real: {
      const jfloat number = values.getFloat(i);
      ambiguous = number == 0;
      value.setFloat(number);
      return true;
    }
    case DbType::Numeric:
    case DbType::Decimal:
    case DbType::Currency: {
      jdouble number = 0;
      if (HasNearestDouble(column)) {
        number = values.getDouble(i);
        ambiguous = number == 0;
        value.setDouble(number);
      } else if (values.getDecimal(i, number)) {
        value.setDouble(number);
      } else {
        value.clear();
      }
      return true;
    }
    case DbType::LongVarChar:
    case DbType::Char:
    case DbType::VarChar:
      if (!values.getString(i, value.setStringToFill())) value.clear();
      return true;
    case DbType::Binary:
    case DbType::VarBinary: {
      std::vector<std::uint8_t> bytes;
      value = result.getBytes(i, bytes) ? Bytes(bytes) : XaqAny();
      return true;
    }
    case DbType::Date: {
      JavaResultRow::Calendar day;
      if (!values.getDate(i, day)) {
        value.clear();
        return true;
      }
      const Date engine = CalendarDate(day);
      value.set(&engine, Date_getReflection());
      return true;
    }
    case DbType::Time: {
      JavaResultRow::Calendar clock;
      if (!values.getTime(i, clock)) {
        value.clear();
        return true;
      }
      const Time engine = CalendarTime(clock, 0);
      value.set(&engine, Time_getReflection());
      return true;
    }
    case DbType::Timestamp: {
      JavaResultRow::Calendar moment;
      if (!values.getTimestamp(i, moment)) {
        value.clear();
        return true;
      }
      const DateTime engine(CalendarDate(moment),
                            CalendarTime(moment, moment.nanos / kNanosPerHundredth));
      value.set(&engine, DateTime_getReflection());
      return true;
    }
    case DbType::Other:
      value.clear();
      return true;
    default:
      return false;
  }
}

}  // namespace

void KyrJDBCCursor::DescribeColumns(KyrColumns& columns, std::int32_t count,
                                    const java_sql_ResultSetMetaData& metadata) {
  KyrConnection* connection = GetConnection();
  for (jint i = 1; i <= count && Status().IsSuccess(); ++i) {
    DbType type = javaTyp2KyrTyp(metadata.getColumnType(i));
    ColumnFlags flags;
    if (metadata.isNullable(i) == java_sql_ResultSetMetaData::columnNullable)
      flags.Set(ColumnFlag::Nullable);
    if (!metadata.isReadOnly(i)) flags.Set(ColumnFlag::Writable);
    if (metadata.isSearchable(i)) flags.Set({ColumnFlag::Searchable, ColumnFlag::LikeSearchable});
    if (metadata.isAutoIncrement(i)) {
      flags.Set(ColumnFlag::AutoIncrement);
      flags.Clear(ColumnFlag::Writable);
    }
    jint precision = metadata.getPrecision(i);
    if (precision == 0 && type == DbType::VarChar) precision = metadata.getColumnDisplaySize(i);
    auto scale = static_cast<std::uint16_t>(metadata.getScale(i));
    if (precision >= 0 && scale > static_cast<std::uint32_t>(precision)) scale = 0;
    const String name = metadata.getColumnLabel(i);
    if (metadata.isCurrency(i)) type = DbType::Currency;
    CheckJava();
    if (!Status().IsSuccess()) break;
    // The database's name stays the driver's.
    ODbRef<KyrColumn> column = connection->CreateColumn(
        columns.UnusedName(name), type, static_cast<std::uint32_t>(precision), scale, flags);
    column->realName = name;
    column->position = columns.Count();
    columns.Append(column);
  }
}

bool KyrJDBCCursor::FillResultRow(JavaResultRow& values) {
  if (!resultSet_) return false;
  ODbRow& row = *GetFetchRow();
  const KyrColumns& columns = *GetResultColumns();
  const java_sql_ResultSet& result = *resultSet_;
  for (std::size_t column = 1; column < row.size() && Status().IsSuccess(); ++column) {
    if (!row[column]) continue;
    const auto i = static_cast<jint>(column);
    const KyrColumn& described = *columns.at(static_cast<std::uint16_t>(column));
    const DbType type = described.type;
    // Filled in place, so that a text keeps its storage from row to row.
    XaqAny& value = row[column]->getValueToFill();
    bool ambiguous = false;
    if (type == DbType::LongVarBinary) {
      std::unique_ptr<java_io_InputStream> stream(result.getBinaryStream(i));
      CheckJavaException();
      std::vector<std::uint8_t> bytes;
      while (stream && Status().IsSuccess() && stream->read(bytes, kStreamChunk) > 0)
        CheckJavaException();
      value = Bytes(bytes);
    } else if (!ReadRowValue(values, result, i, described, value, ambiguous)) {
      continue;
    }
    // The row's own getters leave an exception only when one of them threw; bytes come
    // through a call of their own.
    if (values.Threw() || IsBinary(type)) CheckJavaException();
    bool isNull = !value.hasValue() || (ambiguous && values.wasNull());
    // A value that its type cannot read may still read as text; bytes may not, since their
    // text is another value.
    if (!Status().IsSuccess() && !IsBinary(type) && !values.wasNull()) {
      Status().SetCode(KyrStatusCode::Success);
      isNull = !values.getString(i, value.setStringToFill());
      CheckJavaException();
    }
    if (isNull) value.clear();
  }
  // A warning of the connection is asked for once the row is read: it fails the move rather
  // than making the value it arose on be read again as text, and a failure already recorded
  // stays reported. Asking within the row's frame first spares the ordinary way's own frame
  // while the connection has nothing to say.
  java_sql_Connection* connection = SharedJavaConnection();
  if (Status().IsSuccess() &&
      (!connection || WqWrapper::IsJavaErrorOccured() || values.mayHaveWarning(*connection)))
    CheckJava();
  return Status().IsSuccess();
}

bool KyrJDBCCursor::FillParameters(java_sql_PreparedStatement& statement, bool call) {
  const KyrColumns* columns = GetParameterColumns();
  ODbRow* row = GetParameterRow();
  if (!columns) return Status().IsSuccess();
  auto* callable = call ? static_cast<java_sql_CallableStatement*>(&statement) : nullptr;
  for (std::uint16_t column = 1; column < columns->Count() && Status().IsSuccess(); ++column) {
    const KyrColumn& parameter = *columns->at(column);
    const jint i = column;
    if (callable && parameter.flags.Has(ColumnFlag::OutputParameter)) {
      callable->registerOutParameter(i, kyrTyp2JavaTyp(parameter.type));
      CheckJava();
      continue;
    }
    const ODbVariant* value = row && column < row->size() ? (*row)[column].get() : nullptr;
    bool set = true;
    try {
      if (!value || value->isNull()) {
        statement.setNull(i, kyrTyp2JavaTyp(parameter.type));
      } else {
        set = SetParameter(statement, i, parameter.type, *value, call);
      }
    } catch (const Exception&) {
      set = false;
    }
    if (!set) {
      String message = KyrResId(KyrMessage::ParameterNotSet);
      SearchAndReplace(message, "$name$", parameter.name);
      Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, {});
      return false;
    }
    CheckJava();
  }
  return Status().IsSuccess();
}

bool KyrJDBCCursor::SetParameter(java_sql_PreparedStatement& statement, jint i,
                                 KyrDatabaseType type, const ODbVariant& value, bool call) {
  const ValueKind kind = KindOf(value.getValue());
  // A parameter that the engine could only describe as text keeps the kind of its value.
  if (IsText(type)) {
    if (kind == ValueKind::Bytes) type = DbType::VarBinary;
    if (kind == ValueKind::Int64) type = DbType::BigInt;
    if (kind == ValueKind::Date) type = DbType::Date;
    if (kind == ValueKind::Time) type = DbType::Time;
    if (kind == ValueKind::DateTime) type = DbType::Timestamp;
  }
  switch (type) {
    case DbType::Bookmark:
    case DbType::Integer:
      statement.setInt(i, value.toINT32());
      return true;
    case DbType::Bit:
      statement.setBoolean(i, value.toBOOL());
      return true;
    case DbType::TinyInt:
    case DbType::SmallInt:
      statement.setShort(i, value.toINT16());
      return true;
    case DbType::BigInt:
      statement.setLong(i, value.toINT64());
      return true;
    case DbType::Numeric:
    case DbType::Decimal:
    case DbType::Double:
    case DbType::Currency:
      statement.setDouble(i, value.toDouble());
      return true;
    case DbType::Real:
      statement.setFloat(i, value.toFloat());
      return true;
    case DbType::LongVarChar:
    case DbType::Char:
    case DbType::VarChar:
      statement.setString(i, OUStringToString(value.toString(), TextEncoding::System));
      return true;
    case DbType::LongVarBinary:
    case DbType::VarBinary:
    case DbType::Binary: {
      if (kind != ValueKind::Bytes) return false;
      const ByteSequence bytes = value.toBytes();
      const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
      call ? statement.setBytes(i, data) : statement.setBinaryStream(i, data);
      return true;
    }
    case DbType::Date: {
      const Date day = value.toDate();
      if (!SetByJavaTime(statement, i, day, Time(), false))
        statement.setDate(
            i, java_sql_Date(day.GetYear() - kJavaYearBase, day.GetMonth() - 1, day.GetDay()));
      return true;
    }
    case DbType::Time: {
      const Time clock = value.toTime();
      statement.setTime(
          i, java_sql_Time(static_cast<jint>(clock.GetHour()), clock.GetMin(), clock.GetSec()));
      return true;
    }
    case DbType::Timestamp: {
      const DateTime moment = value.toDateTime();
      if (SetByJavaTime(
              statement, i, moment,
              Time(moment.GetHour(), moment.GetMin(), moment.GetSec(), moment.Get100Sec()), true))
        return true;
      statement.setTimestamp(
          i,
          java_sql_Timestamp(moment.GetYear() - kJavaYearBase, moment.GetMonth() - 1,
                             moment.GetDay(), static_cast<jint>(moment.GetHour()), moment.GetMin(),
                             moment.GetSec(), moment.Get100Sec() * kNanosPerHundredth));
      return true;
    }
    default:
      // The engine cannot tell the database what the value is.
      return false;
  }
}

bool KyrJDBCCursor::FillParameterRow() {
  const KyrColumns* columns = GetParameterColumns();
  ODbRow* row = GetParameterRow();
  if (!callableStatement_ || !columns || !row) return false;
  const java_sql_CallableStatement& call = *callableStatement_;
  for (std::uint16_t column = 1; column < columns->Count() && Status().IsSuccess(); ++column) {
    const KyrColumn& parameter = *columns->at(column);
    if (!parameter.flags.Has(ColumnFlag::OutputParameter) || column >= row->size() ||
        !(*row)[column])
      continue;
    bool known = false;
    bool primitive = false;
    const DbType type =
        parameter.type == DbType::LongVarBinary ? DbType::VarBinary : parameter.type;
    XaqAny value = Read(call, column, type, known, primitive);
    if (!known) continue;
    CheckJava();
    if (primitive && call.wasNull()) value.clear();
    CheckJava();
    (*row)[column]->set(value.get(), value.getReflection());
  }
  return Status().IsSuccess();
}

}  // namespace kyr

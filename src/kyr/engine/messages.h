#pragma once

#include <cstdint>

#include "kyr/platform/text/string.h"

namespace kyr {

/// The engine's message texts by number. Texts may hold placeholders that the engine fills:
/// "%%d" an object's name, "%%t" its kind.
enum class KyrMessage : std::uint16_t {
  SuccessWithInfo = 10011,
  GeneralError = 10012,
  FunctionSequenceError = 10013,
  DriverNotCapable = 10014,
  NoData = 10015,
  InvalidStatement = 10016,
  StatementTooComplex = 10017,
  ObjectLocked = 10018,
  ObjectNotFound = 10019,
  AccessDenied = 10021,
  // The dBase driver's messages.
  /// "%%t" the kind, "%%d" the file.
  BadFileData = 10020,
  ColumnTypeNotStorable = 10039,
  /// "#" the column.
  UniqueValueInUse = 10042,
  /// "#" the index.
  DuplicateKeyInBuild = 10050,
  /// "#" the index.
  IndexColumnMissing = 10052,
  /// "#" the column.
  ColumnIndexedAlready = 10053,
  /// "#" the column, "%" the table.
  IndexKeyNotInTable = 10054,
  /// "#" the tables.
  TablesNotPacked = 10055,
  /// "#" the files.
  ScratchFilesLeft = 10207,
  /// "#" the table.
  PackedNotReopened = 10208,
  /// "#" the tables.
  TablesNotReopened = 10209,
  /// "#" the column.
  IndexKeyTooLong = 10056,
  /// "#" the column.
  TextColumnTooLong = 10057,
  /// "%%d" the memo file.
  MemoFileMissing = 10058,
  /// "#" the column.
  ColumnNameTooLongForFile = 10059,
  /// "#" the column.
  ColumnNameTwiceInFile = 10210,
  /// "$name$" the column.
  ValueNotStorable = 10078,
  /// "$name$" the column, "#length#" and "#scale#" its size.
  FieldSizeContext = 10079,
  /// "$col$" the column.
  ColumnContext = 10080,
  InvalidFileData = 10022,
  KindDatabase = 10028,
  KindTable = 10029,
  KindIndex = 10030,
  KindQuery = 10031,
  KindMemo = 10032,
  /// The statement to run is empty.
  EmptyStatement = 10023,
  /// No connection to the data source could be made, or it has been closed.
  ConnectFailed = 10034,
  KindForm = 10035,
  KindReport = 10036,
  ObjectExists = 10037,
  /// An ORDER BY column names a table other than the statement's.
  OrderByOtherTable = 10026,
  /// A statement names a column that the table does not have.
  ColumnNotFound = 10027,
  /// The table files of a directory database are given by an extension with '*' or '?'.
  WildcardExtension = 10038,
  /// "%" the longest name the data source takes.
  NameTooLong = 10040,
  /// A sort took more rows than it was made for.
  SortCapacityExceeded = 10025,
  /// A value of a condition cannot be read as the type it is compared as.
  ValueNotConvertible = 10044,
  /// The cursor's rows cannot be inserted, changed or deleted.
  CannotEditRows = 10043,
  ConnectionLost = 10045,
  KindView = 10046,
  KindRelation = 10047,
  KindDocumentObject = 10048,
  KindWorkspace = 10049,
  /// "#" the database document.
  DatabaseShared = 10061,
  /// "#" the qualified name of the table.
  TableNotFound = 10073,
  /// The document file is of a version that cannot be read.
  UnsupportedDocumentVersion = 10081,
  UnsupportedDocumentVersionHelp = 10082,
  NoNameForDeletedObject = 10083,
  DeletedObjectNotMoved = 10084,
  DeletedObjectNotMovedHelp = 10085,
  /// "$type$" the value of TYP.
  UnknownDriverType = 10091,
  KnownDriverTypes = 10092,
  /// "$name$" the table as the statement writes it.
  StatementTableNotFound = 10097,
  /// The row to write back was changed or deleted by someone else.
  RowChangedByOthers = 10098,
  BookmarkNotInteger = 10100,
  // The JDBC driver's.
  NoJavaVm = 10072,
  /// "%1" the class.
  JdbcDriverNotLoaded = 10087,
  NoJavaConnection = 10088,
  NoDataTypes = 10089,
  NotPrepared = 10090,
  JdbcConnectFailed = 10093,
  /// Followed by the exception's own text.
  JavaExceptionWithoutMessage = 10096,
  /// "$name$" the parameter.
  ParameterNotSet = 10099,
  // The Oracle 7 driver's.
  /// "#DLL#" the file name of the client library.
  OracleClientMissing = 10063,
  /// A user name that the client would read as a password or a server.
  OracleUserNameInvalid = 10220,
  /// "$name$" the column: a number that the server gave in a form or size its type cannot hold.
  OracleNumberNotReadable = 10221,
  /// "$name$" the user.
  PasswordNotStorable = 10200,
  UserNameNotStorable = 10201,
  /// "$name$" the index.
  IndexWithoutKeys = 10202,
  /// "$name$" the table.
  KeyNotUnique = 10203,
  /// An INSERT gives another number of values than it names columns.
  ValueCountMismatch = 10204,
  /// "$name$" the column: an edit changes it, and only it, while it cannot be written.
  ColumnNotWritable = 10231,
  /// "#DLL#" the file names of the client library.
  ClientLibraryMissing = 10033,
  /// "#DLL#" the file name of the DB2 client.
  Db2ClientMissing = 10060,
  /// The driver asked for data of a parameter that the statement does not have.
  UnexpectedDataRequest = 10024,
  /// "#" the index.
  IndexNotDropped = 10051,
  /// Asked before a table is renamed by copying it.
  RenameByCopy = 10086,
  /// "%%d" the index file, which a failed write left in part.
  IndexOutOfStep = 10205,
  /// A document title that holds a line break.
  TitleNotStorable = 10230,
  /// "#" the table, "%%d" its journal, which could not be ended.
  JournalLeft = 10370,
  /// "%%d" the journal, "#" the table it does not fit.
  JournalNotApplied = 10371,
  /// A statement over several rows that failed and could not put back all it had changed:
  /// "$cause$" why it failed, "$reason$" why its changes did not all go back.
  ChangesNotPutBack = 10410,
  /// Why a cancelled statement stopped, where a message must say it.
  StatementCancelled = 10411,
  // The Adabas D driver's.
  /// "#DLL#" the file name of the Adabas D client.
  AdabasClientMissing = 10110,
  /// A column that may not be changed in place.
  ColumnNotModifiable = 10076,
  /// A change of a table's structure that the Adabas D statements cannot make without losing
  /// a column's data; "#" the column.
  ColumnChangeRefused = 10111,
  /// A value that would change what an Adabas D tool is told; "#" names the value.
  ToolArgumentRefused = 10112,
  /// A backup that the tool did not make.
  BackupFailed = 10113,
  /// A file operation that failed for a reason of no kind of its own; "%%d" and "%%t" name the
  /// object.
  FileOperationFailed = 10430,
};

class SimpleResMgr;

/// The engine's message texts, compiled into the library.
const SimpleResMgr& KyrMessageTable();

/// The text of a message, as `String`; empty for a number without text.
class KyrResId : public String {
 public:
  explicit KyrResId(KyrMessage id);
  explicit KyrResId(std::uint16_t id);
};

}  // namespace kyr

/*
 * Holds the engine's English message texts in a table fixed at compile time and turns a message
 * number into its text. A `KyrResId` built from an enumerator passes its number on to the
 * constructor that takes a plain number, which asks the manager behind `KyrMessageTable` and
 * becomes a string with that text. The manager is made from the table on the first request and
 * shared by later ones. Texts come out with their placeholders unfilled, so the code that asks
 * must put in the names before a user sees them. A check at compile time stops the build when two
 * rows carry the same number.
 */
#include "kyr/engine/messages.h"
#include <iterator>

#include "kyr/platform/text/resource_manager.h"

namespace kyr {
namespace {

using enum KyrMessage;

// Makes one row from an enumerator's bare name, which `using enum` above brings into scope. The
// cast is needed because a scoped enumeration does not convert to an integer by itself; widening
// its 16 bits to 32 loses nothing, so `NoData` gives a row with 10015. Commas inside the quotes do
// not split the macro's arguments, but a comma between two pieces of a text would, and the row
// would not compile. Pieces that merely follow each other are joined with nothing between them, so
// the space at a joint must stand inside the quotes, as in "refused the " before "operation".
#define KYR_MESSAGE(id, text) \
  ResourceString { static_cast<std::uint32_t>(id), text }

// Rows are not in number order: `FileOperationFailed`, 10430, stands between 10022 and 10020, so a
// row's place tells nothing about its number. The `Kind` texts are lower-case fragments without a
// full stop, because they take the place of "%%t": with "table" and the name ORDERS,
// `ObjectNotFound` reads: The table "ORDERS" does not exist. C++ literals keep both percent signs,
// and whoever fills a text must look for exactly the placeholder it holds; a `printf` format would
// shrink "%%d" to "%d". `JavaExceptionWithoutMessage` ends in a colon and a space because the
// exception's text is appended to it.
constexpr ResourceString kMessages[] = {
    KYR_MESSAGE(SuccessWithInfo, "The operation succeeded with information."),
    KYR_MESSAGE(GeneralError, "The operation failed."),
    KYR_MESSAGE(
        FunctionSequenceError,
        "The operation is not possible now: the object is closed or the steps came out of order."),
    KYR_MESSAGE(DriverNotCapable, "The driver does not support this operation."),
    KYR_MESSAGE(NoData, "No data found."),
    KYR_MESSAGE(InvalidStatement, "The SQL statement is not valid."),
    KYR_MESSAGE(StatementTooComplex, "The SQL statement is too complex."),
    KYR_MESSAGE(ObjectLocked, "The %%t \"%%d\" is locked by another user or program."),
    KYR_MESSAGE(ObjectNotFound, "The %%t \"%%d\" does not exist."),
    KYR_MESSAGE(AccessDenied, "Access to the %%t \"%%d\" is denied."),
    KYR_MESSAGE(InvalidFileData,
                "The %%t \"%%d\" cannot be used: its name or the data in it is not valid."),
    KYR_MESSAGE(FileOperationFailed,
                "The %%t \"%%d\" could not be read or written: the system refused the "
                "operation. Check the file and its disk."),
    KYR_MESSAGE(BadFileData,
                "The %%t \"%%d\" is damaged or of a kind that the driver does not read."),
    KYR_MESSAGE(ColumnTypeNotStorable,
                "A dBase table cannot hold a column of this type, or a number column is shorter "
                "than its scale. Use CHAR, VARCHAR, LONGVARCHAR, BOOL, DATE, DECIMAL or NUMERIC."),
    KYR_MESSAGE(UniqueValueInUse,
                "The value of the column \"#\" is in use already, and its unique index admits "
                "each value once."),
    KYR_MESSAGE(DuplicateKeyInBuild,
                "The unique index \"#\" cannot be built: the table holds one of its values twice."),
    KYR_MESSAGE(IndexColumnMissing, "The index \"#\" names a column that its table lacks."),
    KYR_MESSAGE(ColumnIndexedAlready, "The column \"#\" has an index already."),
    KYR_MESSAGE(IndexKeyNotInTable,
                "The key column \"#\" of the index is not a column of the table \"%\"."),
    KYR_MESSAGE(TablesNotPacked, "These tables could not be packed: #."),
    KYR_MESSAGE(PackedNotReopened,
                "The table \"#\" was packed, but its new files could not be opened. Open the "
                "table again."),
    KYR_MESSAGE(TablesNotReopened,
                "These tables were packed, but their new files could not be opened: #."),
    KYR_MESSAGE(ScratchFilesLeft,
                "The table was rebuilt, but these scratch files could not be removed and may "
                "be deleted: #."),
    KYR_MESSAGE(IndexKeyTooLong,
                "The column \"#\" cannot be indexed: a key holds at most 128 bytes of text, and "
                "memos cannot be keys."),
    KYR_MESSAGE(TextColumnTooLong,
                "The text column \"#\" is longer than 254 characters, the most a dBase field "
                "holds."),
    KYR_MESSAGE(MemoFileMissing,
                "The memo file \"%%d\" is missing or damaged; the table cannot be rebuilt without "
                "losing its memos. Restore the file first."),
    KYR_MESSAGE(ColumnNameTooLongForFile,
                "The column name \"#\" is longer than the 10 characters a dBase table holds."),
    KYR_MESSAGE(ColumnNameTwiceInFile,
                "The column name \"#\" is given twice: a dBase table tells its column names "
                "apart without regard to case. Give each column a name of its own."),
    KYR_MESSAGE(ValueNotStorable,
                "The value of the column \"$name$\" cannot be stored in its field."),
    KYR_MESSAGE(FieldSizeContext,
                "The column \"$name$\" holds #length# digits, #scale# of them decimals."),
    KYR_MESSAGE(ColumnContext, "Column \"$col$\""),
    KYR_MESSAGE(KindDatabase, "database"),
    KYR_MESSAGE(KindTable, "table"),
    KYR_MESSAGE(KindIndex, "index"),
    KYR_MESSAGE(KindQuery, "query"),
    KYR_MESSAGE(KindMemo, "memo file"),
    KYR_MESSAGE(EmptyStatement, "The SQL statement is empty. Give the statement to run."),
    KYR_MESSAGE(ConnectFailed,
                "There is no connection to the data source: it could not be made or has been "
                "closed. Check the connect string, the user and the password, and open the "
                "connection again."),
    KYR_MESSAGE(KindForm, "form"),
    KYR_MESSAGE(KindReport, "report"),
    KYR_MESSAGE(ObjectExists, "The %%t \"%%d\" exists already."),
    KYR_MESSAGE(OrderByOtherTable,
                "An ORDER BY column names another table than the one the statement reads."),
    KYR_MESSAGE(ColumnNotFound,
                "The statement names a column that the table does not have. Check the name."),
    KYR_MESSAGE(WildcardExtension,
                "The table files cannot be given by an extension with '*' or '?'. Name a "
                "directory, one file or a pattern with a plain extension."),
    KYR_MESSAGE(NameTooLong,
                "The name is too long: the data source takes names of at most % characters."),
    KYR_MESSAGE(SortCapacityExceeded,
                "The rows cannot be sorted: there are more of them than the sort can take."),
    KYR_MESSAGE(ValueNotConvertible,
                "A value in the condition cannot be converted to the type of the column it is "
                "compared with. Write the value in the column's type."),
    KYR_MESSAGE(CannotEditRows,
                "The rows of this cursor cannot be inserted, changed or deleted: the driver "
                "cannot write them and they cannot be told apart by a key."),
    KYR_MESSAGE(ConnectionLost, "The object has no connection to its data source."),
    KYR_MESSAGE(KindView, "view"),
    KYR_MESSAGE(KindRelation, "relation"),
    KYR_MESSAGE(KindDocumentObject, "document object"),
    KYR_MESSAGE(KindWorkspace, "workspace"),
    KYR_MESSAGE(DatabaseShared,
                "The connection of the database \"#\" cannot change while others use it: close "
                "them first."),
    KYR_MESSAGE(TableNotFound, "The table \"#\" was not found in the data source."),
    KYR_MESSAGE(UnsupportedDocumentVersion,
                "The database document \"#\" is of a version that this library cannot read."),
    KYR_MESSAGE(UnsupportedDocumentVersionHelp,
                "Open the document with the program that made it and save it in a newer form."),
    KYR_MESSAGE(NoNameForDeletedObject,
                "The waste basket has no free name left for the deleted object."),
    KYR_MESSAGE(DeletedObjectNotMoved, "The object could not be moved into the waste basket."),
    KYR_MESSAGE(DeletedObjectNotMovedHelp,
                "The object stays where it was; check that the document may be written."),
    KYR_MESSAGE(RowChangedByOthers,
                "The row was changed or deleted by another user after it was read. Read it "
                "again, then repeat the change."),
    KYR_MESSAGE(BookmarkNotInteger,
                "The bookmark is not valid: take it from column 0 of a row of the same cursor."),
    KYR_MESSAGE(UnknownDriverType,
                "No driver serves the type \"$type$\" that the option TYP of the connect string "
                "names."),
    KYR_MESSAGE(KnownDriverTypes, "Use TYP=DBF, TXT, ODBC, DB2, JDBC, ADABAS or ORCL7."),
    KYR_MESSAGE(StatementTableNotFound,
                "The table \"$name$\" that the statement names does not exist in the data "
                "source. Check the table's name and owner."),
    KYR_MESSAGE(NoJavaVm,
                "No Java VM could be started: install a Java runtime, or name its home in "
                "JAVA_HOME."),
    KYR_MESSAGE(JdbcDriverNotLoaded,
                "The JDBC driver class \"%1\" could not be loaded. Check the option JDBCDRV and "
                "that CLASSPATH names the driver's jar."),
    KYR_MESSAGE(NoJavaConnection,
                "The cursor has no Java connection: the database allows no more statements and "
                "a connection of its own could not be opened."),
    KYR_MESSAGE(NoDataTypes, "The JDBC driver lists no data types."),
    KYR_MESSAGE(NotPrepared, "The statement was not prepared: prepare it again."),
    KYR_MESSAGE(JdbcConnectFailed,
                "The JDBC driver gave no connection for the URL. Check the options URL, UID and "
                "PWD."),
    KYR_MESSAGE(JavaExceptionWithoutMessage, "The Java call failed: "),
    KYR_MESSAGE(ParameterNotSet,
                "The parameter \"$name$\" could not be passed: its value does not fit its type. "
                "Nothing was executed."),
    KYR_MESSAGE(PasswordNotStorable,
                "The password for the user \"$name$\" holds a double quote, which a connect "
                "string cannot carry. Use a password without '\"'."),
    KYR_MESSAGE(UserNameNotStorable,
                "The user name holds a double quote, which a connect string cannot carry. Use a "
                "name without '\"'."),
    KYR_MESSAGE(IndexWithoutKeys,
                "The index \"$name$\" would have no key columns. Keep at least one key column, or "
                "drop the index."),
    KYR_MESSAGE(KeyNotUnique,
                "The row cannot be written back: its key values do not identify exactly one row "
                "of the table \"$name$\"."),
    KYR_MESSAGE(ValueCountMismatch,
                "The INSERT statement gives another number of values than it names columns."),
    KYR_MESSAGE(ColumnNotWritable,
                "The column \"$name$\" cannot be written: it is computed, generated or read-only. "
                "Change a column of the table itself."),
    KYR_MESSAGE(OracleClientMissing,
                "The Oracle 7 client library #DLL# could not be loaded, or it lacks a function "
                "that the driver needs. Install the client and check that the dynamic loader "
                "finds it."),
    KYR_MESSAGE(OracleUserNameInvalid,
                "The user name holds '/' or '@', which the Oracle 7 client would read as a "
                "password or a server. Use the account's name alone in UID, the password in "
                "PWD and the server in DSN."),
    KYR_MESSAGE(OracleNumberNotReadable,
                "The number in the column \"$name$\" does not fit its type whole; it was not "
                "read. Select it converted, TO_CHAR for one, to read it as text."),
    KYR_MESSAGE(ClientLibraryMissing,
                "The client library #DLL# could not be loaded, or it lacks a function that the "
                "driver needs. Install the client (for ODBC, the driver manager) and check that "
                "the dynamic loader finds it."),
    KYR_MESSAGE(Db2ClientMissing,
                "The DB2 client library #DLL# could not be loaded, or it lacks a function that "
                "the driver needs. Install the DB2 client and check that the dynamic loader "
                "finds it."),
    KYR_MESSAGE(AdabasClientMissing,
                "The Adabas D client library #DLL# could not be loaded, or it lacks a function "
                "that the driver needs. Set DBROOT to the Adabas D installation, whose lib "
                "directory holds the client."),
    KYR_MESSAGE(ColumnNotModifiable, "The column may not be changed."),
    KYR_MESSAGE(ColumnChangeRefused,
                "The column \"#\" cannot be changed that way without losing its data; the "
                "change was not made."),
    KYR_MESSAGE(ToolArgumentRefused,
                "The # holds a line break, a zero byte, a ',' or a leading '-', which would "
                "change what the Adabas D tool is told; nothing was run."),
    KYR_MESSAGE(BackupFailed,
                "The backup was not made: the database is not on this host, the command file "
                "could not be written, or the Adabas D tool xutil failed."),
    KYR_MESSAGE(UnexpectedDataRequest,
                "The driver asked for the data of a parameter that the statement does not have."),
    KYR_MESSAGE(IndexNotDropped,
                "The index \"#\" could not be dropped: the data source took none of the forms "
                "of the statement."),
    KYR_MESSAGE(RenameByCopy,
                "The data source cannot rename a table: it is copied under the new name and the "
                "old one is dropped. Its indexes, keys, relations and privileges are not copied. "
                "Go on?"),
    KYR_MESSAGE(IndexOutOfStep,
                "The index \"%%d\" could not be written whole and may no longer agree with its "
                "table. Drop the index and create it again."),
    KYR_MESSAGE(TitleNotStorable,
                "The title holds a line break, which the title of a database document cannot "
                "carry. Give the title on one line."),
    KYR_MESSAGE(JournalLeft,
                "The table \"#\" cannot be changed: the journal \"%%d\" of a statement on it "
                "could not be removed. Open the table again."),
    KYR_MESSAGE(JournalNotApplied,
                "The journal \"%%d\" was left by a statement cut short, but the table \"#\" "
                "has changed since; its rows were not put back. The table may hold that "
                "statement's changes in part."),
    KYR_MESSAGE(ChangesNotPutBack,
                "The statement failed, and not all that it had changed could be put back, so "
                "some rows may keep its changes: read them again. It failed because: $cause$ "
                "Putting its changes back failed because: $reason$"),
    KYR_MESSAGE(StatementCancelled, "The statement was cancelled."),
};

#undef KYR_MESSAGE

/// Whether no two texts of the table share an id, which would leave one of them unreachable.
constexpr bool IdsAreUnique() {
  // Compares each pair of rows once: `j` starts one past `i`, so a row never meets itself, which
  // would always look like a duplicate. Four rows take 3 + 2 + 1 = 6 comparisons, and a hundred
  // take 4950. The work is done by the compiler, which may limit the steps of a constant
  // expression, so a much larger table could need another way to check. The numbers are compared,
  // not the names: were `KindView` given 10045, the number of `ConnectionLost`, the enumeration
  // would still compile, and this loop would return false.
  for (std::size_t i = 0; i < std::size(kMessages); ++i)
    for (std::size_t j = i + 1; j < std::size(kMessages); ++j)
      if (kMessages[i].id == kMessages[j].id) return false;
  // Reached only when no pair matched. A table of a single row comes here without any comparison,
  // since the inner loop has nothing to run over.
  return true;
}
// Runs the check while compiling, which is why both the table and the function must stay
// `constexpr`. It also catches a row pasted twice, because both copies carry the same number. It
// does not look for the opposite slip: an enumerator added to the header without a row here
// compiles, and asking for it gives an empty text. Adding a message therefore takes two steps, a
// free number in `KyrMessage` and a row in the table.
static_assert(IdsAreUnique(), "two messages share an id");

}  // namespace

// The one way to the texts from outside, since the table itself has internal linkage. The caller
// gets a reference to a shared object that it does not own, and can only read through it.
const SimpleResMgr& KyrMessageTable() {
  // Built when control first passes here, not at program start, so the initializer of a global
  // object elsewhere may already ask for a text without depending on the order in which source
  // files are initialized. The language makes this first construction happen once even if several
  // threads arrive together. The rows are constants with static storage, so they exist before the
  // manager is built and are still there when it is destroyed at exit.
  static const SimpleResMgr messages(kMessages);
  return messages;
}

// The cast picks the other constructor; without it this one would delegate to itself. Nothing is
// cut off, as the enumeration is declared over the same 16-bit type.
// `KyrResId(KyrMessage::NoData)` thus becomes `KyrResId(10015)` and ends as the text "No data
// found."
KyrResId::KyrResId(KyrMessage id) : KyrResId(static_cast<std::uint16_t>(id)) {}
// The lookup happens once, while the `String` base is built. The class adds no members, so the
// object afterwards is only the text: it does not remember its number, and copying it into a plain
// `String` loses nothing. Placeholders are still in it. The parameter has 16 bits, which covers
// the table's numbers, 10011 to 10430, but a larger integer is reduced modulo 65536 on the way in:
// 75551 would arrive as 10015 and fetch the text of `NoData`.
KyrResId::KyrResId(std::uint16_t id) : String(KyrMessageTable().ReadString(id)) {}

}  // namespace kyr

/*
 * Gives the dBase tests a temporary folder, an environment and helpers to create, fill, change and
 * read tables through the engine's own interfaces. Tests describe columns as ColumnSpec and values
 * as Cell; RowOf turns cells into an engine row for Insert and Update, and Rows with Show turns
 * records back into plain strings that can be compared. Tables come from the shared connection
 * unless a test passes one of its own. The row helpers take the table's lock themselves, while a
 * test that calls SeekRow directly takes it first. RunProgram and Python let outside programs work
 * on the same files.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/file/dbase/ndx_index.h"
#include "kyr/file/dbase/table.h"
#include "kyr/file/file_column.h"
#include "kyr/platform/text/encoding.h"
#include "support/temp_dir.h"

namespace kyr::test {

/// One column of a table to create.
struct ColumnSpec {
  const char* name;
  KyrDatabaseType type;
  std::uint32_t length = 0;
  std::uint16_t scale = 0;
};

/// A value to write: NULL, a number, a text (UTF-8) or a truth.
struct Cell {
  // The kind decides which member counts: Number, Truth and DateWord use `number`, Text uses
  // `text`, and Null uses neither. A default Cell is NULL, which Update uses to build a row of
  // placeholders.
  enum Kind { Null, Number, Text, Truth, DateWord } kind = Null;
  double number = 0;
  std::string text;
  static Cell Num(double n) { return {Number, n, {}}; }
  static Cell Str(std::string t) { return {Text, 0, std::move(t)}; }
  static Cell Bool(bool b) { return {Truth, b ? 1.0 : 0.0, {}}; }
  /// A date of the engine's own kind, YYYYMMDD, beyond what a day number reaches.
  static Cell Day(std::uint32_t word) { return {DateWord, static_cast<double>(word), {}}; }
};

/// Runs a program and answers its standard output; the test fails when it exits with an error.
inline std::string RunProgram(const std::string& command) {
  std::string output;
  // Error output is merged into the pipe, so a failing program's own message appears in the test's
  // failure text.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  // The output is read until the program closes its end, before pclose waits for it. Waiting first
  // could hang, because a program with much to say would block on a full pipe.
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // This is the wait status and not the bare exit code. Zero means a normal exit with code 0, so
  // an end by a signal fails the check too.
  int status = pclose(pipe);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return output;
}

/// Runs a python3-dbf script in the folder (as its working directory); Debian's package lives
/// with the system's interpreter.
inline std::string Python(const TempDir& dir, const std::string& script) {
  const std::string path = dir / "script.py";
  // The imports are put in front, so scripts passed in can use dbf, datetime and sys directly. The
  // path is the same on each call, so a folder holds one script at a time.
  WriteFile(path, "import dbf, datetime, sys\n" + script);
  return RunProgram("/usr/bin/python3 " + path);
}

/// A folder of dBase tables and a DBF connection on it.
class DbaseTest : public ::testing::Test {
 protected:
  KyrConnection* Connect(const std::string& extra = "") {
    // `extra` is appended directly to the path, so it must be empty or start with a semicolon, as
    // in ";COMPRESS=1".
    KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + dir.Path() + extra);
    // A failure is recorded but does not end the test, because the function has to return a value.
    // Callers may therefore receive null.
    EXPECT_NE(connection, nullptr) << environment->Status().GetMessage();
    return connection;
  }
  KyrConnection* Connection() {
    // Opened on first use, so a test that works only with its own connections never has this one
    // holding files.
    if (!connection_) connection_ = Connect(";CHARSET=ANSI");
    return connection_;
  }

  KyrDBFTable* Create(const std::string& name, const std::vector<ColumnSpec>& columns,
                      KyrConnection* connection = nullptr) {
    if (!connection) connection = Connection();
    // CreateTable gives a table object to be described first. The columns are appended to it, and
    // Update then creates the table from that description.
    KyrTable* table = connection->CreateTable(name);
    EXPECT_NE(table, nullptr) << connection->Status().GetMessage();
    if (!table) return nullptr;
    // Columns are made nullable so that NULL cells can be written to them.
    for (const ColumnSpec& c : columns)
      table->GetColumns()->Append(ODbRef<KyrColumn>(connection->CreateColumn(
          c.name, c.type, c.length, c.scale, ColumnFlags{ColumnFlag::Nullable})));
    EXPECT_TRUE(table->Update()) << table->Status().GetMessage();
    // The result is null if the object is of another table class. A failed Update is recorded
    // above, but the table is still returned.
    return dynamic_cast<KyrDBFTable*>(table);
  }

  KyrDBFTable* Open(const std::string& name, KyrConnection* connection = nullptr) {
    if (!connection) connection = Connection();
    KyrTable* table = connection->OpenTable(name);
    EXPECT_NE(table, nullptr) << connection->Status().GetMessage();
    return dynamic_cast<KyrDBFTable*>(table);
  }

  static ODbRef<ODbRow> RowOf(KyrDBFTable& table, const std::vector<Cell>& values) {
    ODbRef<ODbRow> row(new ODbRow(*table.GetStoredColumns(), true));
    // Position 0 of a row is not a column, so cell i goes to position i + 1. Two cells for a table
    // of three columns fill positions 1 and 2 and leave 3 as the new row has it; cells beyond the
    // last column are ignored.
    for (std::size_t i = 0; i < values.size() && i + 1 < row->size(); ++i) {
      ODbVariant& value = *(*row)[i + 1];
      const Cell& v = values[i];
      switch (v.kind) {
        case Cell::Null:
          // The void type is how a row value says NULL.
          value.set(nullptr, Void_getReflection());
          break;
        case Cell::Number:
          value.set(&v.number, Double_getReflection());
          break;
        case Cell::DateWord: {
          // The word was kept as a double, which holds eight-digit integers exactly, so the cast
          // restores it unchanged.
          Date date(static_cast<std::uint32_t>(v.number));
          value.set(&date, Date_getReflection());
          break;
        }
        case Cell::Truth: {
          bool truth = v.number != 0;
          value.set(&truth, BOOL_getReflection());
          break;
        }
        case Cell::Text: {
          // Show converts with the same encoding in the other direction, so text written from a
          // cell can be compared with what Rows returns.
          wum::OUString text = StringToOUString(v.text, TextEncoding::System);
          value.set(&text, OUString_getReflection());
          break;
        }
      }
    }
    return row;
  }

  static bool Insert(KyrDBFTable& table, const std::vector<Cell>& values) {
    auto guard = table.Lock();
    return table.InsertRow(RowOf(table, values), true);
  }

  /// Sets the columns named by position (from 1) in record `record`.
  static bool Update(KyrDBFTable& table, std::uint32_t record,
                     const std::vector<std::pair<std::uint16_t, Cell>>& changes) {
    auto guard = table.Lock();
    // The bookmark seek makes `record` the current one, and UpdateRow then works on that record.
    // The lock is held over both steps so that the position cannot move in between.
    KyrRowPosition at = 0;
    if (!table.SeekRow(KyrFileCursorPosition::Bookmark, record, at)) return false;
    ODbRef<ODbRow> row(new ODbRow(*table.GetStoredColumns(), true));
    std::vector<Cell> none;
    // Builds a NULL for each column; the -1 leaves out position 0, which is not a column.
    ODbRef<ODbRow> values = RowOf(table, std::vector<Cell>(row->size() - 1));
    // Clears the modified mark of the placeholders, so their NULLs are not taken for changes. The
    // values put in below keep the mark they got in their own rows.
    for (std::size_t i = 1; i < values->size(); ++i) (*values)[i]->setModified(false);
    for (const auto& [position, v] : changes) {
      // RowOf fills from the first column, so `position` copies of the cell are needed to reach
      // the wanted one. For position 3 the row gets three equal values and only the third is taken
      // over. The position must lie between 1 and the number of columns.
      ODbRef<ODbRow> one = RowOf(table, std::vector<Cell>(position, v));
      (*values)[position] = (*one)[position];
    }
    return table.UpdateRow(values, nullptr);
  }

  static bool Delete(KyrDBFTable& table, std::uint32_t record) {
    auto guard = table.Lock();
    KyrRowPosition at = 0;
    // DeleteRow acts on the record the seek has just reached, so it must not run when the seek
    // fails.
    return table.SeekRow(KyrFileCursorPosition::Bookmark, record, at) && table.DeleteRow();
  }

  /// A value as text: NULL, the number in shortest form, the text in UTF-8, or "bytes:n".
  static std::string Show(const ODbVariant& value) {
    const XaqAny& any = value.getValue();
    switch (any.getTypeClass()) {
      case TypeClass::Void:
        return "NULL";
      case TypeClass::Double: {
        char text[64];
        // Fifteen significant digits hide the noise of binary fractions: 1.0 shows as "1" and 0.1
        // as "0.1".
        std::snprintf(text, sizeof text, "%.15g", any.getDouble());
        return text;
      }
      case TypeClass::String:
        return OUStringToString(any.getString(), TextEncoding::System);
      default:
        return "bytes:" + std::to_string(value.toBytes().getLen());
    }
  }

  /// Every record, live ones only unless `deleted`, each as its values joined by '|'.
  static std::vector<std::string> Rows(KyrDBFTable& table, bool deleted = false) {
    std::vector<std::string> rows;
    auto guard = table.Lock();
    KyrRowPosition at = 0;
    // Starts before the first record and moves one step at a time until the seek finds nothing.
    while (table.SeekRow(KyrFileCursorPosition::Next, 1, at)) {
      // A new row for each record keeps values of the previous one from showing through.
      ODbRef<ODbRow> fetched(new ODbRow(*table.GetStoredColumns(), true));
      ODbRow& row = *fetched;
      EXPECT_TRUE(table.FetchRow(row, *table.GetStoredColumns(), true))
          << table.Status().GetMessage();
      if (row.isDeleted() && !deleted) continue;
      // With `deleted` set, a deleted record is told apart by a leading star: "*1|a" beside the
      // live "1|a".
      std::string line = row.isDeleted() ? "*" : "";
      for (std::size_t i = 1; i < row.size(); ++i) line += (i > 1 ? "|" : "") + Show(*row[i]);
      rows.push_back(line);
    }
    // The seek also returns false on an error. Only NoData proves that the loop ended at the end
    // of the table, so a broken read cannot pass as a short one.
    EXPECT_EQ(table.Status().GetCode(), KyrStatusCode::NoData) << table.Status().GetMessage();
    return rows;
  }

  /// Creates an index on a column.
  static KyrNDXIndex* CreateIndex(KyrDBFTable& table, const std::string& name,
                                  const std::string& column, bool unique = false) {
    KyrIndex* index = table.CreateIndex(name);
    EXPECT_NE(index, nullptr) << table.Status().GetMessage();
    if (!index) return nullptr;
    KyrColumn* key = table.GetStoredColumns()->Find(column);
    EXPECT_NE(key, nullptr);
    // The index gets a copy of the column, because the found one belongs to the table's own list.
    index->GetColumns()->Append(ODbRef<KyrColumn>(key->Clone()));
    if (unique) index->SetFlags(IndexFlags{IndexFlag::Unique});
    // Until this call the index is only a description. Its column and the unique flag have to be
    // set before, since this is the step that builds it.
    if (!index->Update()) {
      ADD_FAILURE() << index->Status().GetMessage();
      return nullptr;
    }
    return dynamic_cast<KyrNDXIndex*>(index);
  }

  // Members are destroyed in reverse order, so the environment goes before the folder that its
  // connections work in. Keep this declaration first.
  TempDir dir;
  KyrEnvironmentRef environment;

 private:
  // Set once by Connection() and not reset when a test closes the connection. After closing it, a
  // test needs Connect() to get a fresh one.
  KyrConnection* connection_ = nullptr;
};

}  // namespace kyr::test

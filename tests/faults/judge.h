#pragma once

// What another program's reader (python3-dbf) sees of folders of dBase tables, for the tests
// that fail or kill file calls.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file/dbase/dbase_fixture.h"
#include "support/temp_dir.h"

namespace kyr::test {

/// The records of one table as the other reader sees them: "name|n|code|note", "*" first for a
/// deleted record.
using Records = std::vector<std::string>;
/// The tables of a folder by base name; a table the reader could not read has no records and
/// its name in `unreadable`.
struct Folder {
  std::map<std::string, Records> tables;
  std::set<std::string> unreadable;
};

/// Reads every table of every folder with python3-dbf, at once, and each whole table that the
/// library keeps under a scratch name (by that base name); `scratch` holds the script.
std::map<std::string, Folder> Judge(const TempDir& scratch, const std::vector<std::string>& dirs);

/// Whether the name is one of the library's scratch files ("kyr" and letters or digits).
bool IsScratch(const std::string& name);

/// The tables of a folder that are not the library's scratch files; an unreadable one holds the
/// one record "(unreadable)".
std::map<std::string, Records> Visible(const Folder& folder);

/// The fields of a record, without the deletion mark.
std::vector<std::string> Split(const std::string& line);

/// The indexes of the table, opened on the connection, that do not hold exactly its live
/// records in the order of their keys; closes the connection.
std::vector<std::string> IndexesOutOfStep(KyrConnection* connection, const std::string& name,
                                          const Records& records);

/// A folder with the table "t" (NAME, N, CODE and the memo NOTE) of six records, the fourth
/// deleted, with long, short and no memos, and the indexes "tname" and "tn".
class SeededDbaseTest : public DbaseTest {
 protected:
  void SetUp() override;

  /// The folder's files by name, as the table was made.
  std::map<std::string, std::string> seed_;
};

}  // namespace kyr::test

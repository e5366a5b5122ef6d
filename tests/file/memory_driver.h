#pragma once

#include <map>
#include <string>
#include <vector>

#include "kyr/engine/database_type.h"
#include "kyr/engine/environment.h"
#include "kyr/platform/component/any.h"

namespace kyr::test {

/// One record of a memory table.
struct MemoryRecord {
  std::vector<XaqAny> values;  // one per column
  bool deleted = false;
};

/// A writable table kept in memory: the file tables' writing and index paths, judged by the
/// plain vector of records it holds.
struct MemoryTable {
  std::vector<std::pair<std::string, KyrDatabaseType>> columns;
  std::vector<MemoryRecord> records;
  /// The file cannot be opened for writing: the table opens read-only.
  bool readOnly = false;
  /// The first column has an index that answers `=` and walks its keys in order.
  bool indexed = false;
  /// Index walks made: terms the index answered, and walks over every key.
  int indexWalks = 0;
  /// Reads fail with an I/O error from this row position on (0: never).
  std::uint32_t failFrom = 0;
  /// An index walk fails after giving this many rows (0: never): it ends early and is no longer
  /// usable, as a walk that met an unreadable page.
  std::uint32_t indexFailsAfter = 0;

  /// Appends a record of numbers and texts (a null text is NULL).
  void Add(double id, const char* text);
  std::vector<std::string> Texts() const;  // "id:text" of every live record
};

/// The tables of the memory driver by name. A table exists for a connection when a file of its
/// name with the extension "mem" lies in the connection's directory.
std::map<std::string, MemoryTable>& MemoryTables();

/// The file driver of type "MEMFILE" over the tables above.
void AddMemoryDriver(KyrEnvironment& environment);

}  // namespace kyr::test

#pragma once
// The peers that the benchmark times beside Kyr: each does the same work as its case, and
// returns the checksum of the rows it read.
#include <cstdint>
#include <cstdio>
#include <string>

#include "rows.h"

struct sqlite3;

namespace kyr::bench {

/// Reads every field of every record through shapelib.
Checksum ShapelibScan(const std::string& dbfPath);

/// A database file of SQLite, open for the benchmark's statements.
class SqlitePeer {
 public:
  explicit SqlitePeer(const std::string& path);
  ~SqlitePeer();
  SqlitePeer(const SqlitePeer&) = delete;
  SqlitePeer& operator=(const SqlitePeer&) = delete;

  /// Runs statements without result; exits the program on failure.
  void Exec(const std::string& sql);
  /// The checksum of a query's rows (id, t1, t2, num, day, flag).
  Checksum Query(const std::string& sql);
  /// Reads `count` rows by id through one prepared statement.
  Checksum Lookups(std::int64_t rows, int count);
  /// Inserts rows 1 to `rows` into table `t` through one prepared statement, in one
  /// transaction.
  void Insert(std::int64_t rows);
  /// The checksum of a table that the sqlite3 shell imported from the CSV file: every field is
  /// text there.
  Checksum ImportedTexts();

 private:
  ::sqlite3* db_ = nullptr;
};

/// The ids of look-up `i` of `count`, spread over the table.
std::int64_t LookupId(int i, std::int64_t rows);

/// A bare bound-column ODBC loop over `SELECT id, t1, t2, num, day, flag FROM t`.
class OdbcPeer {
 public:
  explicit OdbcPeer(const std::string& connectString);
  ~OdbcPeer();
  OdbcPeer(const OdbcPeer&) = delete;
  OdbcPeer& operator=(const OdbcPeer&) = delete;
  Checksum Scan();

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
};

/// The Java program that reads the H2 table in a loop of its own; runs as a child process and
/// scans once a request.
class JavaPeer {
 public:
  JavaPeer(const std::string& classPath, const std::string& url);
  ~JavaPeer();
  JavaPeer(const JavaPeer&) = delete;
  JavaPeer& operator=(const JavaPeer&) = delete;
  /// The scan's checksum and the seconds that the program measured itself.
  Checksum Scan(double& seconds);

 private:
  int pid_ = -1;
  int to_ = -1;
  std::FILE* from_ = nullptr;
};

/// Runs a program, with `input` on its standard input, and waits for it; exits the benchmark
/// when it fails.
void RunProgram(const std::string& program, const std::string* input = nullptr,
                const char* const* arguments = nullptr);

[[noreturn]] void Fail(const std::string& message);

}  // namespace kyr::bench

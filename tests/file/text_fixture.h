#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/platform/text/encoding.h"
#include "support/temp_dir.h"

namespace kyr::test {

using Rows = std::vector<std::vector<std::string>>;

/// A cursor held by one reference for the scope.
class HeldCursor {
 public:
  explicit HeldCursor(KyrCursor* cursor) : cursor_(cursor) {
    if (cursor_) cursor_->AddRef();
  }
  HeldCursor(const HeldCursor&) = delete;
  HeldCursor& operator=(const HeldCursor&) = delete;
  HeldCursor(HeldCursor&& other) noexcept : cursor_(std::exchange(other.cursor_, nullptr)) {}
  ~HeldCursor() {
    if (cursor_) cursor_->ReleaseRef();
  }
  KyrCursor* operator->() const { return cursor_; }
  KyrCursor& operator*() const { return *cursor_; }
  explicit operator bool() const { return cursor_ != nullptr; }

 private:
  KyrCursor* cursor_;
};

/// A value as text: NULL, a number in its shortest form, or the UTF-8 text.
inline std::string TextOfValue(const XaqAny& value) {
  switch (value.getTypeClass()) {
    case TypeClass::Void:
      return "NULL";
    case TypeClass::Double: {
      const double number = value.getDouble();
      char buffer[64];
      const auto result =
          number == static_cast<double>(static_cast<long long>(number)) && number < 1e15 &&
                  number > -1e15
              ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(number))
              : std::to_chars(buffer, buffer + sizeof buffer, number);
      return std::string(buffer, result.ptr);
    }
    case TypeClass::Int32:
      return std::to_string(value.getINT32());
    case TypeClass::String:
      return OUStringToString(value.getString(), TextEncoding::System);
    default:
      return "?";
  }
}

/// The values of a row from column 1 on, as text.
inline std::vector<std::string> TextsOf(const ODbRow& row) {
  std::vector<std::string> texts;
  for (std::size_t i = 1; i < row.size(); ++i) texts.push_back(TextOfValue(row.getValue(i)));
  return texts;
}

/// A folder of text tables and a connection of the text driver on it.
class TextTest : public ::testing::Test {
 protected:
  ~TextTest() override {
    if (connection) connection->Close();
  }

  /// Writes a table file into the folder.
  void Write(const std::string& file, const std::string& content) {
    WriteFile(folder / file, content);
  }

  /// The connection, opened on first use with the options given (after "TYP=TXT;DSN=...").
  KyrConnection& Connection(const std::string& options = "") {
    if (!connection) {
      connection = environment->OpenConnection("TYP=TXT;DSN=" + folder.Path() + options);
      if (!connection) ADD_FAILURE() << environment->Status().GetMessage();
    }
    return *connection;
  }

  /// A new cursor; its statement opened unless `open` is false.
  HeldCursor Cursor(const std::string& sql, bool open = true, std::uint16_t cacheSize = 0) {
    HeldCursor cursor(Connection().CreateCursor(1, 0));
    EXPECT_TRUE(cursor);
    if (!cursor) return cursor;
    cursor->SetCacheSize(cacheSize);
    if (open) cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
    return cursor;
  }

  /// Every row of a query, read forwards; the test fails when the query fails.
  Rows Query(const std::string& sql) {
    HeldCursor cursor = Cursor(sql);
    Rows rows;
    if (!cursor) return rows;
    EXPECT_TRUE(cursor->Status().IsSuccess() || cursor->Status().GetCode() == KyrStatusCode::NoData)
        << sql << ": " << cursor->Status().GetMessage();
    if (!cursor->IsOpenBitSet()) return rows;
    while (!cursor->IsEOF() && rows.size() < 1000000) {
      rows.push_back(TextsOf(*cursor->GetCurrentRow()));
      cursor->Move(KyrCursorPosition::Next, 1);
    }
    EXPECT_NE(cursor->Status().GetCode(), KyrStatusCode::Error)
        << sql << ": " << cursor->Status().GetMessage();
    return rows;
  }

  /// The status a statement leaves: code, SQLSTATE and message.
  KyrStatus Refusal(const std::string& sql) {
    HeldCursor cursor = Cursor(sql);
    return cursor ? cursor->Status() : KyrStatus();
  }

  KyrEnvironmentRef environment;
  TempDir folder;
  KyrConnection* connection = nullptr;
};

}  // namespace kyr::test

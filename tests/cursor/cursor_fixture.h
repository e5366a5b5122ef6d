#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/engine_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/cursor/key_set.h"
#include "kyr/cursor/row.h"
#include "kyr/platform/component/any.h"

namespace kyr::test {

/// Holds one reference to a cursor, which goes with the last one.
class CursorRef {
 public:
  CursorRef() = default;
  explicit CursorRef(KyrCursor* cursor) : cursor_(cursor) {
    if (cursor_) cursor_->AddRef();
  }
  CursorRef(const CursorRef&) = delete;
  CursorRef& operator=(const CursorRef&) = delete;
  CursorRef(CursorRef&& other) noexcept : cursor_(std::exchange(other.cursor_, nullptr)) {}
  CursorRef& operator=(CursorRef&& other) noexcept {
    if (this != &other) {
      reset();
      cursor_ = std::exchange(other.cursor_, nullptr);
    }
    return *this;
  }
  ~CursorRef() { reset(); }

  void reset() {
    if (cursor_) std::exchange(cursor_, nullptr)->ReleaseRef();
  }
  KyrCursor* get() const { return cursor_; }
  KyrCursor* operator->() const { return cursor_; }
  KyrCursor& operator*() const { return *cursor_; }
  explicit operator bool() const { return cursor_ != nullptr; }

 private:
  KyrCursor* cursor_ = nullptr;
};

inline XaqAny Int(std::int32_t value) {
  XaqAny any;
  any.setINT32(value);
  return any;
}

inline XaqAny Text(const std::string& value) {
  XaqAny any;
  any.setString(StringToOUString(value, TextEncoding::System));
  return any;
}

/// The integer in a column of a row; -1 for NULL or a missing row.
inline std::int32_t IntOf(const ODbRow* row, std::size_t column) {
  if (!row || column >= row->size() || !(*row)[column] || (*row)[column]->isNull()) return -1;
  return (*row)[column]->toINT32();
}

/// The text in a column of a row; "<null>" for NULL or a missing row.
inline std::string TextOf(const ODbRow* row, std::size_t column) {
  if (!row || column >= row->size() || !(*row)[column] || (*row)[column]->isNull()) return "<null>";
  return OUStringToString((*row)[column]->toString(), TextEncoding::System);
}

/// Sets a value of a row as a caller does, raising its modified mark.
inline void SetValue(ODbRow* row, std::size_t column, const XaqAny& value) {
  (*row)[column]->set(value.get(), value.getReflection());
}

/// Cancels the cursor it is armed with whenever the environment reports progress, which the
/// key set's counting does at its 50th row; set as the environment's progress hook.
struct CancelOnProgress {
  KyrCursor* cursor = nullptr;
  static long Called(void* self, void*) {
    auto& hook = *static_cast<CancelOnProgress*>(self);
    if (hook.cursor) hook.cursor->Cancel();
    return 0;
  }
};

/// The test driver with a result "SELECT ID, NAME FROM T" of rows (i, "row i") that its cursors
/// read, and the abilities of the driver's cursors as each test sets them.
class CursorTest : public EngineTest {
 protected:
  static constexpr const char* kQuery = "SELECT ID, NAME FROM T";

  CursorTest() {
    source.results[kQuery] = {{"ID", KyrDatabaseType::Integer, 10, 0,
                               ColumnFlags{ColumnFlag::Writable, ColumnFlag::Searchable}},
                              {"NAME", KyrDatabaseType::VarChar, 40, 0,
                               ColumnFlags{ColumnFlag::Nullable, ColumnFlag::Writable}}};
  }

  /// Gives the query `rows` rows: ID 1 .. rows, NAME "row 1" ...
  TestData& Rows(int rows) {
    TestData& data = source.data[kQuery];
    data = {};
    for (int i = 1; i <= rows; ++i) data.Add({Int(i), Text("row " + std::to_string(i))});
    return data;
  }

  /// A driver whose cursors deliver bookmarks, scroll and edit rows themselves.
  void BookmarkDriver() { source.cursors = {true, true, true}; }

  /// A cursor on the query, opened with the options and cache size; the test fails when it
  /// does not open.
  CursorRef Open(std::uint16_t options = 0, std::uint16_t cacheSize = 0,
                 const char* query = kQuery) {
    if (!connection) connection = OpenTestConnection();
    CursorRef cursor(connection->CreateCursor(1, options));
    EXPECT_TRUE(cursor) << connection->Status().GetMessage();
    if (!cursor) return cursor;
    cursor->SetCacheSize(cacheSize);
    EXPECT_TRUE(cursor->Open(query, false, KyrCursor::kKeep, KyrCursor::kKeep))
        << cursor->Status().GetMessage();
    return cursor;
  }

  /// The ID of the cursor's current row.
  static std::int32_t Id(const KyrCursor& cursor) { return IntOf(cursor.GetCurrentRow(), 1); }

  KyrConnection* connection = nullptr;
};

}  // namespace kyr::test

#pragma once

#include <cstddef>

#include "kyr/cursor/cursor.h"
#include "kyr/cursor/row.h"
#include "kyr/drivers/oracle7/cursor.h"
#include "kyr/engine/connection.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::oracle7 {

/// The kind of cursor that reads the data dictionary: forwards only, read only.
constexpr KyrCursorType kCatalogCursor = 1;
constexpr CursorOptions kCatalogOptions{CursorOption::ReadOnly, CursorOption::ForwardOnly};

/// A dictionary cursor of a connection, held for a scope and closed when the scope ends; null
/// when the connection could not make one (its status says why).
class CatalogCursor {
 public:
  explicit CatalogCursor(KyrConnection& connection)
      : connection_(connection),
        cursor_(dynamic_cast<KyrORCL7Cursor*>(
            connection.CreateCursor(kCatalogCursor, kCatalogOptions.ToBits()))) {
    if (cursor_) cursor_->AddRef();
  }
  CatalogCursor(const CatalogCursor&) = delete;
  CatalogCursor& operator=(const CatalogCursor&) = delete;
  ~CatalogCursor() {
    if (!cursor_) return;
    // Closing the cursor resets the connection's status: the read's outcome stays in it.
    const KyrStatus outcome = connection_.Status();
    cursor_->Close();
    cursor_->ReleaseRef();
    connection_.Status() = outcome;
  }
  KyrORCL7Cursor* operator->() const { return cursor_; }
  KyrORCL7Cursor& operator*() const { return *cursor_; }
  KyrORCL7Cursor* get() const { return cursor_; }
  explicit operator bool() const { return cursor_ != nullptr; }
  /// Whether the cursor stands on a row. A move that failed leaves the cursor where it stood,
  /// so a loop over the rows ends there too, and the cursor's status tells why.
  bool OnRow() const {
    return !cursor_->IsBOF() && !cursor_->IsEOF() && !cursor_->Status().IsError();
  }
  /// The text of a value of the current row; `null` tells a NULL.
  String Text(std::size_t column, bool* null = nullptr) const {
    const ODbRow* row = cursor_->GetCurrentRow();
    const XaqAny value = row && column < row->size() ? row->getValue(column) : XaqAny();
    if (null) *null = !value.hasValue();
    return value.getTypeClass() == TypeClass::String
               ? OUStringToString(value.getString(), TextEncoding::System)
               : String();
  }

 private:
  KyrConnection& connection_;
  KyrORCL7Cursor* cursor_;
};

}  // namespace kyr::oracle7

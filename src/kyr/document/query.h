#pragma once

#include <cstdint>

#include "kyr/engine/object.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrCursor;
class KyrDatabase;

/// A stored query: a named statement kept in the database document, in the storage of its
/// name in the category "Query" (see docs/formats/document.md). A child of its database.
///
/// After `Create` the query is open and new: nothing is stored until `Update`. `Open` reads a
/// stored one. Operations that need an open query give the sequence error otherwise, and the
/// connection-lost status without database.
class KyrQuery : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  explicit KyrQuery(KyrDatabase* database);

  /// The parent when it is a database, else null.
  KyrDatabase* GetDatabase() const;
  const String& GetName() const { return name_; }
  const String& GetStatement() const { return statement_; }
  /// The flag stored with the statement; its meaning is the caller's.
  bool GetFlag() const { return flag_ != 0; }

  /// Makes a new query of that name, open and not yet stored. An empty name is refused
  /// (InvalidName), here and by `Rename`.
  bool Create(const String& name);
  bool Open(const String& name);
  /// Reads the statement and flag from the document.
  bool Open() override;
  /// Stores statement and flag. A new query whose name the document holds already is refused
  /// (AlreadyExists); a failed store leaves document and query as they were.
  bool Update(const String& statement, bool flag);
  /// Renames the query; a name in use is refused (AlreadyExists).
  bool Rename(const String& newName);
  /// A cursor of the database's connection, opened on the statement; null, with the cursor's
  /// status here, when it cannot be opened.
  KyrCursor* OpenCursor(std::uint8_t type, std::uint16_t options);
  /// Removes the query from the document and its database.
  bool Drop();
  void Close() override;
  /// Another query of the same name, statement and flag.
  bool Compare(const KyrObj& other) const override;

 protected:
  bool DoRefresh() override;

 private:
  bool Usable();

  String name_;
  String statement_;
  std::uint8_t flag_ = 0;
};

}  // namespace kyr

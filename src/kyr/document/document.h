#pragma once

#include <cstdint>
#include <vector>

#include "kyr/engine/object.h"
#include "kyr/engine/status.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrDatabase;
class QwStream;

/// A form or report: bytes that applications keep in the database document under a name, one
/// stream in the category "Form" or "Report" (see docs/formats/document.md); the library does
/// not read them. A child of its database.
///
/// Names are the streams' own, so they are what the container can hold: 1 to 31 UTF-16 units
/// without '/', '\', ':' and '!', not "Dir", and not another form's (or report's) name but for
/// case. Other names are refused with AlreadyExists, never cut.
class KyrDocument : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  KyrDocument(KyrDatabase* database, DBObject kind);

  KyrDatabase* GetDatabase() const;
  const String& GetName() const { return name_; }
  DBObject GetKind() const { return kind_; }

  /// Makes a new form or report, open and not yet stored.
  bool Create(const String& name);
  bool Open(const String& name);
  /// Opens the listed object of the name; NotFound otherwise.
  bool Open() override;
  /// Stores all of `source` as the object's bytes; a failure leaves the file as it was.
  bool Update(QwStream& source);
  /// Copies the stored bytes into `dest`. False, with the cause in the status, when the copy
  /// fails; an object never stored answers true with NotFound in the status.
  bool Get(QwStream& dest);
  /// The stored bytes, as `Get(QwStream&)` answers.
  bool Get(std::vector<std::uint8_t>& bytes);
  bool Rename(const String& newName);
  bool Drop();
  void Close() override;
  bool Compare(const KyrObj& other) const override;

 protected:
  bool DoRefresh() override;

 private:
  bool Usable();
  // Refuses, with AlreadyExists, a name that the document cannot take for a new object.
  bool IsNameFree(const String& name);
  // Opens the kind's category storage and the object's stream in it, runs `use(stream,
  // document status)` and gives the storage back: a writer commits when `use` succeeded and
  // reverts otherwise. The document's status is copied here. False when the category could
  // not be opened or the commit failed.
  template <class Use>
  bool WithStream(bool write, Use use);

  String name_;
  DBObject kind_;
};

}  // namespace kyr

#pragma once

#include "kyr/engine/object.h"

namespace kyr {

class KyrDatabase;
class KyrEnvironment;

/// A named set of open database documents, owned by the environment. Made open by
/// `KyrEnvironment::CreateWorkspace`; the environment lists it under its name once appended.
class KyrWorkspace : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  /// The extension of a document file.
  static constexpr const char* kDocumentExtension = "kyr";

  KyrWorkspace(KyrEnvironment* environment, const String& name);
  ~KyrWorkspace() override;

  /// The parent when it is an environment, else null.
  virtual KyrEnvironment* GetEnvironment() const;
  /// Renames the workspace; fails with "42001" when another appended workspace has the name,
  /// and with the sequence error when the workspace is closed or has no environment.
  virtual bool Rename(const String& name);
  const String& GetName() const { return name_; }

  bool Open() override;

  /// Makes a data source (not a document) through a connection of its own, which goes at once.
  /// False when no connection could be made; the environment's status then tells why.
  bool CreateNativeDatabase(const String& connect) const;
  bool DropNativeDatabase(const String& connect) const;

 private:
  friend class KyrEnvironment;
  void SetAppended(bool on) { SetKeepInParent(on); }

  String name_;
};

}  // namespace kyr

#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kyr/document/storage.h"
#include "kyr/engine/status.h"
#include "kyr/platform/thread/mutex.h"

namespace kyr::test {

// The modes and flags with which a document opens its file and its elements.
inline constexpr std::uint16_t kNewFile = 0x103;
inline constexpr std::uint16_t kUpdateFile = 0x407;
inline constexpr std::uint16_t kReadFile = 0x105;
inline constexpr std::uint16_t kNewElement = 0x802;
inline constexpr std::uint16_t kWriteElement = 0x803;
inline constexpr std::uint16_t kOverwriteElement = 0x80B;
inline const StorageFlags kMustBeNew = StorageFlag::MustBeNew;
inline const StorageFlags kNewTransacted = {StorageFlag::MustBeNew, StorageFlag::Transacted};

/// Stands for the document that holds the storages: its status, lock and case rule.
class TestHost : public KyrStorageHost {
 public:
  KyrStatus& StorageStatus() override { return status; }
  qev::OMutex& StorageMutex() override { return mutex; }
  bool TableNamesIgnoreCase() const override { return ignoreCase; }

  KyrStatus status;
  qev::OMutex mutex;
  bool ignoreCase = false;
};

/// A 32-bit number as the file stores it.
std::string Le32(std::uint32_t value);
/// A String as streams store it: its length, then its bytes.
std::string StoredString(const std::string& text);
/// The bytes of a "Dir" stream with these entries, in this order.
std::string DirBytes(const std::map<std::uint32_t, std::string>& entries);
/// The reserved stream that holds a storage's user type name.
std::string CompObjBytes(const std::string& userTypeName);

/// Builds a document file with gsf from streams by path ("1/SQL"); storages are made on the way.
/// With a tag the root gets the document class id and that user type name.
void BuildWithGsf(const std::string& file, const std::map<std::string, std::string>& streams,
                  const char* tag);

}  // namespace kyr::test

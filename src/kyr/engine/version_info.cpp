/*
 * Builds the build record on the heap, writing fixed texts at fixed offsets.
 */
#include "kyr/engine/version_info.h"

#include <cstring>

namespace {

using kyr::KyrVersionRecord;

void Put(char* record, std::size_t offset, const char* text) {
  std::memcpy(record + offset, text, std::strlen(text) + 1);
}

}  // namespace

extern "C" char* GetVersionInfo() {
  char* record = new char[KyrVersionRecord::kSize]();
  Put(record, KyrVersionRecord::kTimeOffset, "19:43:24");
  Put(record, KyrVersionRecord::kDateOffset, "May  8 2000");
  Put(record, KyrVersionRecord::kBuildNumberOffset, "569");
  record[KyrVersionRecord::kMarkOffset] = 'a';
  // Four digits and the terminator fill bytes 46 to 50, ending exactly at the record's size.
  Put(record, KyrVersionRecord::kTagOffset, "5166");
  return record;
}

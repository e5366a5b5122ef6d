/*
 * Answers what a dBase database can do: each override settles the cases where dBase has an answer
 * of its own and hands the rest to KyrFILEMetaData. Altering tables, keeping indexes and being
 * read-only all hang on one test of the directory's read-only flag, so these three answers agree
 * with each other.
 */
#include "kyr/file/dbase/metadata.h"

#include "kyr/file/dbase/connection.h"
#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/file_stat.h"

namespace kyr {
namespace {

constexpr std::int16_t kAlterTableAll = 15;
constexpr std::int16_t kIndexesSupported = 3;

}  // namespace

KyrDBFMetaData::KyrDBFMetaData(KyrDBFConnection* connection)
    : KyrFILEMetaData(connection), directory_(connection->GetDirectory()) {}

// The flag is asked for anew with each answer and is not kept here, so the answers follow a
// directory whose flag changes while the connection is open.
bool KyrDBFMetaData::IsWritable() const { return !FileStat::GetReadOnlyFlag(DirEntry(directory_)); }

bool KyrDBFMetaData::isCapableImpl(std::int16_t capability) const {
  if (capability == static_cast<std::int16_t>(MetaCapability::NotNullColumns)) return false;
  return KyrFILEMetaData::isCapableImpl(capability);
}

XaqAny KyrDBFMetaData::getInfoImpl(std::int16_t information) const {
  XaqAny answer;
  switch (static_cast<MetaInfo>(information)) {
    case MetaInfo::AlterTable:
      answer.setINT16(IsWritable() ? kAlterTableAll : 0);
      return answer;
    case MetaInfo::Indexes:
      answer.setINT16(IsWritable() ? kIndexesSupported : 0);
      return answer;
    case MetaInfo::ReadOnly:
      answer.setBOOL(!IsWritable());
      return answer;
    default:
      return KyrFILEMetaData::getInfoImpl(information);
  }
}

std::int32_t KyrDBFMetaData::getLimitImpl(std::int16_t limit) const {
  switch (static_cast<MetaLimit>(limit)) {
    case MetaLimit::CharacterLiteral:
      return 254;
    case MetaLimit::ColumnName:
      return 10;
    case MetaLimit::ColumnsInIndex:
      return 1;
    case MetaLimit::ColumnsInTable:
      return 128;
    case MetaLimit::Index:
      return 118;
    default:
      return KyrFILEMetaData::getLimitImpl(limit);
  }
}

}  // namespace kyr

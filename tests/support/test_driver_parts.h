#pragma once

#include <string>
#include <vector>

#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/status.h"
#include "support/test_driver.h"

namespace kyr {
class KyrCursor;
class KyrRelation;
class KyrTable;
}  // namespace kyr

/// The pieces of the test driver that its sources share.
namespace kyr::test::detail {

/// Applies a requested failure of `operation` on a connection to `status`; true when there
/// was one.
bool Fails(const std::string& operation, KyrStatus& status, const KyrConnection* connection);

/// Appends columns of these definitions, made by the connection, to a list.
void AppendColumns(KyrConnection& connection, KyrColumns& list,
                   const std::vector<TestColumn>& columns);
/// The definitions of a list's columns, the bookmark column left out.
std::vector<TestColumn> DefinitionOf(const KyrColumns& columns);

/// A new cursor of the test driver.
KyrCursor* MakeTestCursor(KyrConnection* connection, KyrCursorType type, std::uint16_t options);
/// A new table of the test driver: a `KyrSqlTable` when the source says so.
KyrTable* MakeTestTable(KyrConnection* connection);
/// A new relation of the test driver, which reads itself from the catalog.
KyrRelation* MakeTestRelation(KyrConnection* connection, const String& name);
/// Adds the catalog's relations of one table, read and marked as existing.
void FillTestRelations(KyrConnection& connection, KyrRelationList& relations, const String& table);

/// Carries out a statement that changes the catalog's structure (see `TestSource`), run on a
/// connection whose user and current catalog complete the names. False, with the reason in
/// `status`, when the catalog refuses it.
bool ApplyStatement(const std::string& statement, const KyrConnection& connection,
                    KyrStatus& status);

}  // namespace kyr::test::detail

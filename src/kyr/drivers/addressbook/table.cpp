/*
 * Opens a table by combining its configured definition with the schemata that the source currently
 * offers, and refuses each change of structure. Opening finds and sorts the definition, creates an
 * access service for the source, merges the matching schemata and appends the resulting columns.
 */
#include "kyr/drivers/addressbook/table.h"

#include "kyr/drivers/addressbook/connection.h"
#include "kyr/engine/columns.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/service_manager.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

KyrADDRTable::KyrADDRTable(KyrADDRConnection* connection) : KyrTable(connection) {}

bool KyrADDRTable::CreateImpl() {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrADDRTable::AlterImpl() {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrADDRTable::RenameImpl(const String&) {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrADDRTable::DropImpl() {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrADDRTable::OpenImpl() {
  // The constructor accepts only this kind of connection, which is what the cast relies on.
  auto* connection = static_cast<KyrADDRConnection*>(GetConnection());
  KyrColumns* columns = GetStoredColumns();
  if (!connection || !columns) {
    Status().SetConnectionLost();
    return false;
  }
  const wum::OUString source = StringToOUString(GetSchema(), TextEncoding::System);
  const wum::OUString table = StringToOUString(GetName(), TextEncoding::System);
  try {
    DatabaseDriverAddressBookTableDefinition definition;
    if (!getTableDefinition(source, table, definition)) return false;
    // Has to come before AppendColumns, whose field lookup is a binary search over this order.
    sortTableDefinition(definition);
    const XNameAccessRef sources = connection->GetSources();
    if (!sources) return false;
    // The definition is found by pattern, so it can exist for a source that is no longer
    // registered; the lookup by exact name is what notices that.
    Sequence<XaqAny> arguments{sources->getByName(source)};
    const XInterfaceRef access = xaq::getProcessServiceManager()->createInstanceWithArguments(
        addressbook::kSourceAccessService, arguments);
    const auto supplier = XAddressBookSchemataSupplierRef::query(access);
    if (!supplier) {
      Status().SetSequenceError();
      return false;
    }
    // The merge is an argument and so finishes before the first column is appended. If a service
    // throws during it, the columns stay as they were.
    AppendColumns(*connection, definition,
                  mergeSchemata(supplier->getSchemata(), definition.schemaPattern), *columns);
  } catch (const NoSuchElementException&) {
    // A source or schema that has gone meanwhile ends the columns quietly.
  } catch (const Exception&) {
    Status().SetSequenceError();
  }
  // The columns follow the layout, so no alter privilege.
  SetPrivileges(GetPrivileges() | TablePrivileges{TablePrivilege::Drop, TablePrivilege::References,
                                                  TablePrivilege::Select, TablePrivilege::Insert,
                                                  TablePrivilege::Update, TablePrivilege::Delete});
  // Position 0 is not a data column, so a count of 1 means that no field matched.
  return columns->Count() > 1 && !Status().IsError();
}

}  // namespace kyr

// Tables, indexes and relations of the test driver.

#include <algorithm>

#include "kyr/engine/column_relation.h"
#include "kyr/engine/index.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/sql_table.h"
#include "kyr/engine/table.h"
#include "support/test_driver_parts.h"

namespace kyr::test::detail {
namespace {

/// A data source refuses to give a table the name of another.
bool RefuseTakenName(KyrStatus& status) {
  status.Set(KyrStatusCode::Error, "42S01", "a table of that name exists", 0, {});
  return false;
}

TestSource& Source() { return TheTestSource(); }

/// The flags of a table's definition that the catalog keeps for a column.
constexpr std::uint16_t kCatalogFlags = kTableDefinitionFlags;

// Flags outside `kCatalogFlags` are masked off, so what a column carries beyond its table
// definition does not reach the catalog.
TestColumn CatalogColumn(const KyrColumn& column) {
  return {column.name, column.type, column.length, column.scale,
          ColumnFlags::FromBits(column.flags.ToBits() & kCatalogFlags)};
}

/// Runs a statement on the connection and takes its status into `status`.
bool RunStatement(KyrConnection& connection, const String& statement, KyrStatus& status) {
  connection.ExecuteSQL(statement);
  status = connection.Status();
  return status.IsSuccess();
}

// Finds its table by qualified name and itself by bare name in that table's list. Creating and
// dropping go in a fixed order: the requested failure, the catalog lookup, the statement, then the
// catalog change. A step that fails returns before the next, so the catalog changes only once the
// statement has succeeded.
class TestIndex final : public KyrIndex {
 public:
  using KyrIndex::KyrIndex;

 protected:
  bool CreateImpl() override {
    KyrConnection* connection = GetConnection();
    if (Fails("IndexCreate", Status(), connection)) return false;
    TestTableDefinition* table = CatalogTable();
    if (!table) return false;
    TestIndexDefinition definition{GetName(), {}, IsUnique(), false};
    String keys;
    // The loop starts at 1 because entry 0 of the list is not a key column. For a key on A and a
    // descending B, with double quotes as the identifier quote, `keys` becomes "A","B" DESC.
    for (std::uint16_t i = 1; i < GetColumns()->Count(); ++i) {
      const KyrColumn& key = *GetColumns()->at(i);
      const bool descending = key.flags.Has(ColumnFlag::Descending);
      definition.keys.push_back({key.name, descending});
      if (i > 1) keys += ',';
      keys += connection->IdentifierQuotation(key.name) + (descending ? " DESC" : "");
    }
    const String statement = String(IsUnique() ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                             connection->IdentifierQuotation(GetName()) + " ON " +
                             connection->QuoteTableName(GetTable()->QualifiedName()) + " (" + keys +
                             ")";
    if (!RunStatement(*connection, statement, Status())) return false;
    // `table` still points at the entry after the statement ran, because a `std::map` leaves its
    // other elements in place when it grows or shrinks; only erasing this table would invalidate
    // it.
    table->indexes.push_back(definition);
    return true;
  }
  bool DropImpl() override {
    KyrConnection* connection = GetConnection();
    if (Fails("IndexDrop", Status(), connection)) return false;
    TestTableDefinition* table = CatalogTable();
    if (!table) return false;
    const auto found = Find(*table);
    if (found == table->indexes.end()) {
      Status().Set(KyrStatusCode::Error, "S0012", "[test source] no such index", 0, {});
      return false;
    }
    if (!RunStatement(*connection, "DROP INDEX " + connection->IdentifierQuotation(GetName()),
                      Status()))
      return false;
    table->indexes.erase(found);
    return true;
  }
  bool OpenImpl() override {
    KyrConnection* connection = GetConnection();
    if (Fails("IndexOpen", Status(), connection)) return false;
    TestTableDefinition* table = CatalogTable();
    if (!table) return false;
    const auto found = Find(*table);
    if (found == table->indexes.end()) {
      Status().Set(KyrStatusCode::Error, "S0002", "[test source] no such index", 0, {});
      return false;
    }
    for (const TestKeyColumn& key : found->keys) {
      const auto column = std::find_if(table->columns.begin(), table->columns.end(),
                                       [&](const TestColumn& c) { return c.name == key.name; });
      // A copy, so that the direction set below stays out of the table's own column. A key whose
      // column the table lacks is still listed, with its name and the defaults of `TestColumn`:
      // VarChar, length 0, nullable.
      TestColumn definition = column == table->columns.end() ? TestColumn{key.name} : *column;
      if (key.descending) definition.flags.Set(ColumnFlag::Descending);
      AppendColumns(*connection, *GetStoredColumns(), {definition});
    }
    SetFlags(found->unique ? IndexFlags(IndexFlag::Unique) : IndexFlags());
    SetPrimaryKey(found->primaryKey);
    return true;
  }

 private:
  // Answers null with the reason already in the status, so callers just return false. The pointer
  // leads into the source's map and holds as long as the table stays there.
  TestTableDefinition* CatalogTable() {
    const auto found = Source().tables.find(GetTable()->QualifiedName());
    if (found != Source().tables.end()) return &found->second;
    Status().Set(KyrStatusCode::Error, "S0002", "[test source] no such table", 0, {});
    return nullptr;
  }
  std::vector<TestIndexDefinition>::iterator Find(TestTableDefinition& table) {
    return std::find_if(table.indexes.begin(), table.indexes.end(),
                        [&](const TestIndexDefinition& index) { return index.name == GetName(); });
  }
};

/// What the test driver's two kinds of table share: reading the catalog and the indexes.
template <class Base>
class TestTableOf : public Base {
 public:
  using Base::Base;

 protected:
  bool OpenImpl() override {
    // `this->` is required throughout this template: `Base` is a template parameter, and an
    // unqualified name would not be looked up in it.
    if (Fails("TableOpen", this->Status(), this->GetConnection())) return false;
    const auto found = Source().tables.find(this->QualifiedName());
    if (found == Source().tables.end()) return false;
    AppendColumns(*this->GetConnection(), *this->GetStoredColumns(), found->second.columns);
    this->SetView(found->second.view);
    this->SetPrivileges(found->second.privileges);
    return true;
  }
  void CloseImpl() override {}
  KyrIndex* CreateIndexImpl() override {
    if (Fails("CreateIndexImpl", this->Status(), this->GetConnection())) return nullptr;
    return new TestIndex(this);
  }
  void FillIndexNames(std::vector<String>& names) override {
    const auto found = Source().tables.find(this->QualifiedName());
    if (found == Source().tables.end()) return;
    for (const TestIndexDefinition& index : found->second.indexes) names.push_back(index.name);
  }

  /// The catalog's key of the table under a new bare name.
  String RenamedKey(const String& name) {
    // Replaces the bare name at the end and keeps the qualifiers: C.U.T renamed to N has 5
    // characters, the last 1 goes, and C.U. plus N gives C.U.N. It relies on the qualified name
    // ending in the bare one, and on being called while the object still has its old name.
    String key = this->QualifiedName();
    key.replace(key.size() - this->GetName().size(), String::npos, name);
    return key;
  }
};

/// A table whose driver operations change the catalog directly.
class TestTable final : public TestTableOf<KyrTable> {
 public:
  using TestTableOf::TestTableOf;

 protected:
  bool CreateImpl() override {
    if (Fails("TableCreate", Status(), GetConnection())) return false;
    TestTableDefinition table;
    table.columns = DefinitionOf(*GetColumns());
    Source().tables[QualifiedName()] = table;
    return true;
  }
  bool AlterImpl() override {
    if (Fails("TableAlter", Status(), GetConnection())) return false;
    // Replaces the columns and nothing else, so indexes, privileges and the primary key's name
    // stay.
    Source().tables[QualifiedName()].columns = DefinitionOf(*GetColumns());
    return true;
  }
  bool RenameImpl(const String& name) override {
    if (Fails("TableRename", Status(), GetConnection())) return false;
    // Tested before the entry is taken out, because a refusal after `extract` would lose the
    // table. Renaming a table to its present name is refused as well, since its own key is found.
    if (Source().tables.contains(RenamedKey(name))) return RefuseTakenName(Status());
    auto entry = Source().tables.extract(QualifiedName());
    if (entry.empty()) return false;
    // The key of an element is const while it is in the map; in the extracted node it can be
    // changed, and the definition moves along without being copied.
    entry.key() = RenamedKey(name);
    Source().tables.insert(std::move(entry));
    return true;
  }
  bool DropImpl() override {
    if (Fails("TableDrop", Status(), GetConnection())) return false;
    return Source().tables.erase(QualifiedName()) == 1;
  }
};

/// A table of an SQL server: every change is a statement, which the driver runs and then
/// carries out on the catalog.
class TestSqlTable final : public TestTableOf<KyrSqlTable> {
 public:
  using TestTableOf::TestTableOf;

 protected:
  bool OpenImpl() override {
    if (!TestTableOf::OpenImpl()) return false;
    SetPrimaryKeyName(Source().tables[QualifiedName()].primaryKey);
    return true;
  }
  bool CreateImpl() override {
    if (Fails("TableCreate", Status(), GetConnection())) return false;
    KyrConnection& connection = *GetConnection();
    String definitions;
    String key;
    TestTableDefinition table;
    for (std::uint16_t i = 1; i < GetColumns()->Count(); ++i) {
      const KyrColumn& column = *GetColumns()->at(i);
      if (i > 1) definitions += ", ";
      if (!AddColumnTypeString(definitions, column)) return false;
      if (column.flags.Has({ColumnFlag::Key, ColumnFlag::PrimaryKey}))
        key += (key.empty() ? "" : ",") + connection.IdentifierQuotation(column.name);
      table.columns.push_back(CatalogColumn(column));
    }
    // The key columns are collected apart and written as one clause behind the columns, which also
    // serves keys of several: A and B end up as , PRIMARY KEY ("A","B").
    if (!key.empty()) definitions += ", PRIMARY KEY (" + key + ")";
    if (!RunStatement(
            connection,
            "CREATE TABLE " + connection.QuoteTableName(QualifiedName()) + " (" + definitions + ")",
            Status()))
      return false;
    // `ApplyStatement` does nothing for CREATE TABLE, so the constraint gets its name here, after
    // the statement has succeeded; a failed one uses up no number. Without a key the name stays
    // empty, which `AddPrimaryKey` takes as leave to add one.
    if (!key.empty()) table.primaryKey = "SYS_" + std::to_string(++Source().constraintsNamed);
    Source().tables[QualifiedName()] = table;
    return true;
  }
  bool RenameImpl(const String& name) override {
    if (Fails("TableRename", Status(), GetConnection())) return false;
    KyrConnection& connection = *GetConnection();
    if (!RunStatement(connection,
                      "RENAME " + connection.QuoteTableName(QualifiedName()) + " TO " +
                          connection.IdentifierQuotation(name),
                      Status()))
      return false;
    // The statement has run by now, so a taken name is refused after RENAME has reached the
    // connection, whereas `TestTable` checks before it changes anything.
    if (Source().tables.contains(RenamedKey(name))) return RefuseTakenName(Status());
    auto entry = Source().tables.extract(QualifiedName());
    entry.key() = RenamedKey(name);
    Source().tables.insert(std::move(entry));
    return true;
  }
  bool DropImpl() override {
    if (Fails("TableDrop", Status(), GetConnection())) return false;
    KyrConnection& connection = *GetConnection();
    if (!RunStatement(connection, "DROP TABLE " + connection.QuoteTableName(QualifiedName()),
                      Status()))
      return false;
    Source().tables.erase(QualifiedName());
    return true;
  }
  bool DropColumn(const KyrColumn* column) override {
    if (Fails("DropColumn", Status(), GetConnection())) return false;
    KyrConnection& connection = *GetConnection();
    if (!Execute("ALTER TABLE " + connection.QuoteTableName(QualifiedName()) + " DROP COLUMN " +
                 connection.IdentifierQuotation(column->name)))
      return false;
    // `ApplyStatement` accepts DROP COLUMN without acting on it, so the catalog changes here.
    std::erase_if(Catalog().columns,
                  [&](const TestColumn& stored) { return stored.name == column->name; });
    return true;
  }
  bool AddColumns(const std::vector<KyrColumn*>& columns) override {
    if (Fails("AddColumns", Status(), GetConnection())) return false;
    KyrConnection& connection = *GetConnection();
    String definitions;
    for (const KyrColumn* column : columns) {
      if (!definitions.empty()) definitions += ", ";
      if (!AddColumnTypeString(definitions, *column)) return false;
    }
    // One statement adds all columns, and the catalog follows after it succeeds, so they arrive
    // together or not at all.
    if (!Execute("ALTER TABLE " + connection.QuoteTableName(QualifiedName()) + " ADD (" +
                 definitions + ")"))
      return false;
    // The key is the primary-key statement's to give.
    for (const KyrColumn* column : columns) {
      TestColumn added = CatalogColumn(*column);
      added.flags.Clear({ColumnFlag::Key, ColumnFlag::PrimaryKey});
      Catalog().columns.push_back(added);
    }
    return true;
  }
  bool AlterColumn(const KyrColumn* stored, const KyrColumn* edited) override {
    if (Fails("AlterColumn", Status(), GetConnection())) return false;
    KyrConnection& connection = *GetConnection();
    String definition;
    if (!AddColumnTypeString(definition, *edited)) return false;
    if (!Execute("ALTER TABLE " + connection.QuoteTableName(QualifiedName()) + " MODIFY " +
                 definition))
      return false;
    for (TestColumn& column : Catalog().columns) {
      // Matched by the stored name, because the edited column may carry a new one.
      if (column.name != stored->name) continue;
      // Read before the assignment below overwrites them. The key flags come from the catalog and
      // the rest from the edited column: a key column edited to plain nullable ends up with
      // `Nullable`, `Key` and `PrimaryKey`.
      const ColumnFlags key = column.flags & ColumnFlags{ColumnFlag::Key, ColumnFlag::PrimaryKey};
      column = CatalogColumn(*edited);
      column.flags = column.flags.Without({ColumnFlag::Key, ColumnFlag::PrimaryKey}) | key;
    }
    return true;
  }

 private:
  // `[]` would add an empty table for an unknown name, so this is for tables the catalog holds.
  TestTableDefinition& Catalog() { return Source().tables[QualifiedName()]; }
};

/// A relation that reads itself from the catalog: by its name, or, under a name of the
/// engine's own, as the newest one between its tables that nobody holds yet.
class TestRelation final : public KyrRelation {
 public:
  using KyrRelation::KyrRelation;

  void Fill(const TestRelationDefinition& definition) {
    KyrConnection& connection = *GetConnection();
    SetName(definition.name);
    SetReferencingTable(definition.referencingTable);
    SetReferencedTable(definition.referencedTable);
    SetUpdateRule(definition.updateRule);
    SetDeleteRule(definition.deleteRule);
    for (const auto& [column, related] : definition.columns) {
      // Lends its name to the pair; its type Integer and zero sizes are not read from the catalog.
      const ODbRef<KyrColumn> base =
          connection.CreateColumn(column, KyrDatabaseType::Integer, 0, 0, ColumnFlags());
      KyrColumn* pair = CreateColumn(*base, related);
      // Taken before `Append`, so the position equals the index the pair is about to get: with 2
      // entries in the list it is 2.
      pair->position = GetColumns()->Count();
      GetColumns()->Append(pair);
    }
  }

 protected:
  bool DoRefresh() override {
    KyrConnection* connection = GetConnection();
    if (Fails("RelationRefresh", Status(), connection)) return false;
    const TestRelationDefinition* found = nullptr;
    if (!IsTempName(GetName())) {
      found = Source().FindRelation(GetName());
    } else {
      // Runs through to the end instead of stopping at the first match: `AddForeignKey` appends at
      // the back, so the last match is the newest. With SYS_1 already held by the connection and
      // SYS_2 between the same tables, SYS_2 is found; skipping held ones keeps two objects from
      // taking the same constraint.
      for (const TestRelationDefinition& definition : Source().relations)
        if (definition.referencingTable == GetReferencingTable() &&
            definition.referencedTable == GetReferencedTable() &&
            !connection->HasRelation(definition.name))
          found = &definition;
    }
    if (!found) {
      Status().Set(KyrStatusCode::Error, "S0002", "[test source] no such relation", 0, {});
      return false;
    }
    // Also replaces a temporary name with the catalog's, so the next refresh can go by name.
    Fill(*found);
    return true;
  }
};

}  // namespace

// `sqlTables` is read at creation; changing it later leaves existing tables as they are.
KyrTable* MakeTestTable(KyrConnection* connection) {
  if (Source().sqlTables) return new TestSqlTable(connection);
  return new TestTable(connection);
}

KyrRelation* MakeTestRelation(KyrConnection* connection, const String& name) {
  return new TestRelation(connection, name);
}

void FillTestRelations(KyrConnection& connection, KyrRelationList& relations, const String& table) {
  for (const TestRelationDefinition& definition : Source().relations) {
    // Relations are listed with the table that holds the foreign key, not with the referenced one.
    if (definition.referencingTable != table) continue;
    auto* relation = new TestRelation(&connection, definition.name);
    relation->Fill(definition);
    relation->Open();
    relations.InsertAt(relation->GetName(), relation);
  }
}

}  // namespace kyr::test::detail

namespace kyr::test {

// Names are compared exactly. The pointer leads into `relations` and may be void once that vector
// grows or shrinks, so it is not to be kept across statements.
const TestRelationDefinition* TestSource::FindRelation(const std::string& name) const {
  for (const TestRelationDefinition& relation : relations)
    if (relation.name == name) return &relation;
  return nullptr;
}

}  // namespace kyr::test

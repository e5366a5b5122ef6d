/*
 * Makes a PostgreSQL server answer like Adabas D, as a layer over the DB2 dialect. Connect comes
 * first: it checks the database's state files, creates the helper schema "domain" and compares the
 * password. Translate then rewrites Adabas D's own syntax token by token and leaves the rest to
 * the DB2 layer, while Describe, DescribeFurther, Catalog and Info correct what that layer
 * reports. Several of them query the functions in "domain", so they depend on the set-up having
 * run.
 */
#include "dialect.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/sql_text.h"

namespace standin::adabas {
namespace {

// Type numbers (OIDs) of PostgreSQL's catalog, compared with Field::type.
constexpr std::uint32_t kBool = 16;
/// The default that stamps a row, in the words that reach the DB2 stand-in's translation,
/// which gives quoted names their letters in the other case.
constexpr const char* kStampDefault = "DEFAULT \"DOMAIN\".stamp()";
constexpr std::uint32_t kBytea = 17;
constexpr std::uint32_t kMoney = 790;

/// The helpers and views that the Adabas D catalog reads, made once per database.
const char* const kSetup[] = {
    "CREATE SCHEMA IF NOT EXISTS \"domain\"",
    "CREATE SEQUENCE IF NOT EXISTS \"domain\".stamps",
    "CREATE OR REPLACE FUNCTION \"domain\".stamp() RETURNS bytea LANGUAGE sql VOLATILE AS "
    "$$ SELECT decode(lpad(to_hex(nextval('\"domain\".stamps')), 16, '0'), 'hex') $$",
    "CREATE OR REPLACE FUNCTION \"domain\".isstamp(d text) RETURNS boolean LANGUAGE sql "
    "IMMUTABLE AS $$ SELECT coalesce(d LIKE '%stamp()%', false) $$",
    "CREATE OR REPLACE FUNCTION \"domain\".sqltype(t oid, stamped boolean) RETURNS smallint "
    "LANGUAGE sql IMMUTABLE AS $$ SELECT (CASE WHEN t = 17 AND stamped THEN -2 WHEN t = 17 THEN "
    "-4 WHEN t = 701 THEN 8 ELSE syscat.db2sqltype(t) END)::smallint $$",
    "CREATE OR REPLACE FUNCTION \"domain\".typename(t oid, stamped boolean) RETURNS text "
    "LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN t = 17 AND stamped THEN 'CHAR() BYTE' "
    "WHEN t = 17 THEN 'LONG BYTE' WHEN t = 25 THEN 'LONG' WHEN t = 701 THEN 'FLOAT' "
    "WHEN t = 1700 THEN 'FIXED' ELSE syscat.db2typename(t) END $$",
    "CREATE OR REPLACE PROCEDURE \"domain\".droppk(t regclass) LANGUAGE plpgsql AS $$ DECLARE "
    "n text; BEGIN SELECT conname INTO n FROM pg_constraint WHERE conrelid = t AND contype = 'p'; "
    "IF n IS NULL THEN RAISE EXCEPTION USING ERRCODE = '42704', MESSAGE = 'the table has no "
    "primary key'; END IF; EXECUTE format('ALTER TABLE %s DROP CONSTRAINT %I', t, n); END $$",
    "CREATE TABLE IF NOT EXISTS \"domain\".dbstate (owner text PRIMARY KEY, size float8, "
    "unused float8)",
    "CREATE TABLE IF NOT EXISTS \"domain\".devspaces (owner text, seq serial, name text)",
    "CREATE OR REPLACE VIEW \"domain\".columns AS SELECT "
    "syscat.db2name(n.nspname::text)::varchar(32) AS owner, "
    "syscat.db2name(c.relname::text)::varchar(32) AS tablename, "
    "syscat.db2name(a.attname::text)::varchar(32) AS columnname, "
    "(CASE WHEN \"domain\".isstamp(pg_get_expr(d.adbin, d.adrelid)) THEN 'DEFAULT STAMP' "
    "ELSE pg_get_expr(d.adbin, d.adrelid) END)::varchar(254) AS \"default\" "
    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = "
    "c.relnamespace LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', 'v')",
    "CREATE OR REPLACE FUNCTION \"domain\".columnlist(r oid, k int2[]) RETURNS text LANGUAGE sql "
    "STABLE AS $$ SELECT string_agg(syscat.db2name(a.attname::text), ' ' ORDER BY c.i) FROM "
    "unnest(k) WITH ORDINALITY c(num, i) JOIN pg_attribute a ON a.attrelid = r AND a.attnum = "
    "c.num $$",
    "CREATE OR REPLACE VIEW \"domain\".show_foreign_key AS SELECT "
    "syscat.db2pad(syscat.db2name(n.nspname::text), 18)::varchar(32) AS owner, "
    "syscat.db2name(t.relname::text)::varchar(32) AS tablename, "
    "\"domain\".columnlist(c.conrelid, c.conkey)::varchar(640) AS columnname, "
    "syscat.db2name(c.conname::text)::varchar(32) AS fkeyname, "
    "syscat.db2pad(syscat.db2name(rn.nspname::text), 18)::varchar(32) AS refowner, "
    "syscat.db2name(rt.relname::text)::varchar(32) AS reftablename, "
    "\"domain\".columnlist(c.confrelid, c.confkey)::varchar(640) AS refcolumnname, "
    "(CASE c.confdeltype WHEN 'c' THEN 'DELETE CASCADE' WHEN 'n' THEN 'DELETE SET NULL' "
    "WHEN 'd' THEN 'DELETE SET DEFAULT' ELSE 'DELETE RESTRICT' END)::varchar(18) AS \"rule\" "
    "FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid JOIN pg_namespace n ON n.oid = "
    "t.relnamespace JOIN pg_class rt ON rt.oid = c.confrelid JOIN pg_namespace rn ON rn.oid = "
    "rt.relnamespace WHERE c.contype = 'f'",
    // Each user with the password of its first connect.
    "CREATE TABLE IF NOT EXISTS \"domain\".accounts (name text PRIMARY KEY, password text NOT "
    "NULL)",
};

// An advisory lock belongs to the session and lasts until it is unlocked or the session ends. Both
// statements must name the same key, and every connect uses it, so two clients cannot run the
// set-up at once.
constexpr const char* kSetupLock = "SELECT pg_advisory_lock(1148)";
constexpr const char* kSetupUnlock = "SELECT pg_advisory_unlock(1148)";
// The accounts table is made by the last statement of kSetup, so finding it means that all the
// others succeeded. A statement added behind it would not be covered by this check, and a database
// that already has the table does not run kSetup again.
constexpr const char* kSetupDone =
    "SELECT 1 FROM pg_tables WHERE schemaname = 'domain' AND tablename = 'accounts'";

/// The statistics views of a user's schema, over the stand-in's tables.
const char* const kUserSetup[] = {
    "INSERT INTO \"domain\".devspaces (owner, name) SELECT current_schema(), 'DISKD0001' WHERE "
    "NOT EXISTS (SELECT 1 FROM \"domain\".dbstate WHERE owner = current_schema())",
    "INSERT INTO \"domain\".dbstate VALUES (current_schema(), 10000, 9000) ON CONFLICT DO "
    "NOTHING",
    "CREATE OR REPLACE VIEW serverdbstatistics AS SELECT size AS serverdbsize, unused AS "
    "unusedpages FROM \"domain\".dbstate WHERE owner = current_schema()",
    "CREATE OR REPLACE VIEW datadevspaces AS SELECT name::varchar(64) AS devspacename FROM "
    "\"domain\".devspaces WHERE owner = current_schema() ORDER BY seq",
};

// The parameter is the ODBC type wanted, and 0 selects every row. FIXED stands twice, under 2 and
// 3, so that a query for either number finds it.
const char* const kTypeInfo =
    "SELECT * FROM (VALUES "
    "('CHAR'::varchar(128), 1::smallint, 4000, '''', '''', 'length', 1, 1, 3, NULL::smallint, "
    "0, NULL::smallint, 'CHAR', NULL::smallint, NULL::smallint), "
    "('VARCHAR', 12, 4000, '''', '''', 'max length', 1, 1, 3, NULL, 0, NULL, 'VARCHAR', NULL, "
    "NULL), "
    "('LONG', -1, 2147483647, '''', '''', NULL, 1, 1, 1, NULL, 0, NULL, 'LONG', NULL, NULL), "
    "('SMALLINT', 5, 5, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'SMALLINT', NULL, NULL), "
    "('INTEGER', 4, 10, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'INTEGER', NULL, NULL), "
    "('BIGINT', -5, 19, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'BIGINT', NULL, NULL), "
    "('REAL', 7, 7, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'REAL', NULL, NULL), "
    "('FLOAT', 8, 15, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'FLOAT', NULL, NULL), "
    "('FIXED', 2, 38, NULL, NULL, 'precision,scale', 1, 0, 2, 0, 0, 0, 'FIXED', 0, 38), "
    "('FIXED', 3, 38, NULL, NULL, 'precision,scale', 1, 0, 2, 0, 0, 0, 'FIXED', 0, 38), "
    "('DATE', 9, 10, '''', '''', NULL, 1, 0, 2, NULL, 0, NULL, 'DATE', NULL, NULL), "
    "('TIME', 10, 8, '''', '''', NULL, 1, 0, 2, NULL, 0, NULL, 'TIME', NULL, NULL), "
    "('TIMESTAMP', 11, 26, '''', '''', NULL, 1, 0, 2, NULL, 0, NULL, 'TIMESTAMP', 0, 6), "
    "('CHAR() BYTE', -2, 4000, NULL, NULL, 'length', 1, 0, 0, NULL, 0, NULL, 'CHAR BYTE', NULL, "
    "NULL), "
    "('LONG BYTE', -4, 2147483647, NULL, NULL, NULL, 1, 0, 0, NULL, 0, NULL, 'LONG BYTE', NULL, "
    "NULL)"
    ") AS t(type_name, data_type, precision, literal_prefix, literal_suffix, create_params, "
    "nullable, case_sensitive, searchable, unsigned_attribute, money, auto_increment, "
    "local_type_name, minimum_scale, maximum_scale) WHERE $1::int = 0 OR data_type = $1::int "
    "ORDER BY data_type";

std::string Upper(std::string text) {
  // The cast is needed because toupper and tolower are undefined for negative values, which a
  // plain char above 0x7F can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool Is(const std::vector<Token>& s, std::size_t i, const char* word) {
  // Past the end this is false, so callers may look several tokens ahead without checking the
  // length first.
  return i < s.size() && (IsWord(s[i], word) || (s[i].kind == Token::Mark && s[i].text == word));
}

/// The tokens again, one blank between them.
std::string Render(const std::vector<Token>& s, std::size_t from, std::size_t to) {
  std::string text;
  // The end is clipped to the list, so callers may pass a position behind it.
  for (std::size_t i = from; i < to && i < s.size(); ++i) {
    if (!text.empty()) text += ' ';
    if (s[i].kind == Token::Quoted) {
      text += '"';
      // A quote inside a name is doubled again, or it would end the name early.
      for (char c : s[i].text) text += c == '"' ? std::string("\"\"") : std::string(1, c);
      text += '"';
    } else if (s[i].kind == Token::Parameter) {
      text += '?';
    } else {
      text += s[i].text;
    }
  }
  return text;
}

/// Adabas D's type names and defaults in the server's words.
std::vector<Token> Types(const std::vector<Token>& s) {
  std::vector<Token> out;
  // The longer forms are tested first: were LONG tried before LONG BYTE, the result would be "text
  // BYTE". LONG VARCHAR and FLOAT with a precision are left as they are.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (Is(s, i, "CHAR") && Is(s, i + 1, "(") && Is(s, i + 3, ")") && Is(s, i + 4, "BYTE")) {
      out.push_back({Token::Word, "bytea"});
      // CHAR ( 8 ) BYTE is five tokens; four are skipped here and the fifth by the loop's own
      // step. The length is dropped, as bytea takes none.
      i += 4;
    } else if (Is(s, i, "LONG") && Is(s, i + 1, "BYTE")) {
      out.push_back({Token::Word, "bytea"});
      ++i;
    } else if (Is(s, i, "LONG") && !Is(s, i + 1, "VARCHAR")) {
      out.push_back({Token::Word, "text"});
    } else if (Is(s, i, "FIXED")) {
      out.push_back({Token::Word, "numeric"});
    } else if (Is(s, i, "FLOAT") && !Is(s, i + 1, "(")) {
      out.push_back({Token::Word, "double precision"});
    } else if (Is(s, i, "DEFAULT") && Is(s, i + 1, "STAMP")) {
      // The whole phrase goes in as one word, which Render writes out unchanged.
      out.push_back({Token::Word, kStampDefault});
      ++i;
    } else if (Is(s, i, "DEFAULT") && Is(s, i + 1, "TIMESTAMP")) {
      out.push_back({Token::Word, "DEFAULT LOCALTIMESTAMP"});
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

/// A table name of the statement as the server's literal of a quoted name.
std::string TableLiteral(const std::vector<Token>& name) {
  std::string text;
  for (const Token& t : name) {
    if (t.kind == Token::Mark) {
      text += '.';
      continue;
    }
    // The name is passed as a string, so its letters are set here to the form the server stores:
    // plain names in lower case, quoted ones with the case of each letter swapped. OWN.TAB becomes
    // '"own"."tab"', and a quoted "MyTab" becomes '"mYtAB"'.
    const std::string part = t.kind == Token::Quoted ? SwapCase(t.text) : Lower(t.text);
    text += '"';
    for (char c : part) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += '"';
  }
  // A second round of quoting: single quotes are doubled for the literal around the quoted name.
  std::string literal = "'";
  for (char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
  return literal + "'";
}

/// An ALTER TABLE statement of Adabas D's own; empty when it is none.
std::string AlterTable(const std::vector<Token>& s, std::string& error) {
  // r is the place of the first token after the table name: 3 for ALTER TABLE T, 5 when an owner
  // and a point come before the name.
  std::size_t r = 3;
  if (Is(s, 3, ".")) r = 5;
  const std::string table = Render(s, 2, r);
  const std::vector<Token> tableName(s.begin() + 2, s.begin() + std::min(r, s.size()));
  const std::string head = "ALTER TABLE " + table;
  if (Is(s, r, "COLUMN")) {
    const std::string column = Render(s, r + 1, r + 2);
    const std::string alter = head + " ALTER COLUMN " + column;
    if ((Is(s, r + 2, "ADD") || Is(s, r + 2, "ALTER")) && Is(s, r + 3, "DEFAULT") &&
        Is(s, r + 4, "STAMP"))
      return alter + " SET " + kStampDefault;
    // In Adabas D's form DEFAULT NULL also lets the column take NULL, so one statement becomes two
    // actions on the same column.
    if (Is(s, r + 2, "DEFAULT") && Is(s, r + 3, "NULL"))
      return alter + " DROP NOT NULL, ALTER COLUMN " + column + " SET DEFAULT NULL";
    if (Is(s, r + 2, "NOT") && Is(s, r + 3, "NULL")) return alter + " SET NOT NULL";
    // What follows the column name is now taken as its new type. A trailing NOT NULL is left out,
    // as it cannot stand inside the TYPE clause.
    std::size_t end = s.size();
    if (end >= 2 && Is(s, end - 2, "NOT") && Is(s, end - 1, "NULL")) end -= 2;
    const std::string type =
        Render(Types(std::vector<Token>(s.begin() + r + 2, s.begin() + end)), 0, s.size());
    // The server refuses a change of type without an assignment cast unless USING tells it how to
    // convert. COLUMN A FIXED(5) thus becomes ALTER COLUMN A TYPE numeric ( 5 ) USING A::numeric (
    // 5 ).
    return alter + " TYPE " + type + " USING " + column + "::" + type;
  }
  if (Is(s, r, "FOREIGN") && Is(s, r + 1, "KEY")) {
    std::string name;
    std::size_t rest = r + 2;
    // A token other than the bracket is the name of the key; without one the server picks a name
    // itself.
    if (!Is(s, rest, "(")) {
      name = " CONSTRAINT " + Render(s, rest, rest + 1);
      ++rest;
    }
    std::string tail = Render(s, rest, s.size());
    const std::string onDeleteDefault = "ON DELETE DEFAULT";
    // Searching the text for the phrase works because Render puts exactly one blank between
    // tokens.
    if (const std::size_t at = tail.find(onDeleteDefault); at != std::string::npos)
      tail.replace(at, onDeleteDefault.size(), "ON DELETE SET DEFAULT");
    return head + " ADD" + name + " FOREIGN KEY " + tail;
  }
  if (Is(s, r, "DROP") && Is(s, r + 1, "FOREIGN") && Is(s, r + 2, "KEY")) {
    if (r + 3 >= s.size()) {
      // The text returned is empty as well, so the message is what tells this failure from a
      // statement that is not Adabas D's own.
      error = "DROP FOREIGN KEY without a name";
      return {};
    }
    return head + " DROP CONSTRAINT " + Render(s, r + 3, r + 4);
  }
  // PostgreSQL drops a primary key only by its constraint name, so the droppk procedure looks that
  // name up in the catalog and raises an error when there is none.
  if (Is(s, r, "DROP") && Is(s, r + 1, "PRIMARY") && Is(s, r + 2, "KEY"))
    return "CALL \"DOMAIN\".droppk(" + TableLiteral(tableName) + ")";
  return {};
}

/// The stand-in's kernel folder, empty when none is set.
std::string KernelFolder() {
  const char* folder = std::getenv("KYR_STANDIN_KERNEL");
  return folder ? folder : "";
}

std::string FileText(const std::string& path) {
  // A file that cannot be opened yields empty text, so a missing state file counts as a database
  // that is not running.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string Dialect::Translate(const std::string& sql, std::string& error) const {
  std::vector<Token> s;
  // With the blanks gone, the fixed positions used below count only tokens that matter.
  for (const Token& token : Tokenize(sql))
    if (token.kind != Token::Space) s.push_back(token);
  std::string text;
  if (Is(s, 0, "RENAME") && Is(s, 1, "TABLE")) {
    // Everything up to TO is the old name, with its owner if given, and the rest is the new one:
    // RENAME TABLE A TO B becomes ALTER TABLE A RENAME TO B.
    std::size_t to = 2;
    while (to < s.size() && !Is(s, to, "TO")) ++to;
    text = "ALTER TABLE " + Render(s, 2, to) + " RENAME TO " + Render(s, to + 1, s.size());
  } else if (Is(s, 0, "ALTER") && Is(s, 1, "TABLE")) {
    text = AlterTable(s, error);
    if (!error.empty()) return {};
  }
  // Reached with empty text by every statement that has no form of its own above. AlterTable has
  // already translated the types in what it returns.
  if (text.empty()) text = Render(Types(s), 0, s.size());
  return db2::Dialect::Translate(text, error);
}

std::string Dialect::ColumnName(const std::string& serverName) const {
  constexpr std::size_t kNameBytes = 18;
  // The cut comes after the DB2 layer has converted the name, so it applies to the name as
  // reported: one of 20 bytes loses its last two.
  return db2::Dialect::ColumnName(serverName).substr(0, kNameBytes);
}

ColumnInfo Dialect::Describe(const Field& field) const {
  ColumnInfo info = db2::Dialect::Describe(field);
  switch (field.type) {
    case kBytea:
      // Every bytea starts out as LONG BYTE; DescribeFurther changes this for stamped columns,
      // which need a look into the catalog.
      info.sqlType = -4;
      info.typeName = "LONG BYTE";
      break;
    // Keeps the DB2 layer's answer and skips the renaming in the default branch.
    case kBool:
      break;
    case kMoney:
      info.sqlType = 3;
      info.typeName = "FIXED";
      info.size = 19;
      info.digits = 2;
      break;
    default:
      // For these types only the name differs; the type number and sizes of the DB2 layer stay.
      if (info.sqlType == -1) info.typeName = "LONG";
      if (info.sqlType == 3) info.typeName = "FIXED";
      if (info.sqlType == 8) info.typeName = "FLOAT";
      break;
  }
  return info;
}

void Dialect::DescribeFurther(const Field& field, ColumnInfo& info, ConnectionHandle& c) const {
  // These are numbers of column attributes. The local kMoney hides the type number of the same
  // name above, so the two must not be mixed up within this function.
  constexpr std::uint16_t kMoney = 9, kUpdatable = 10, kAutoUnique = 11, kSearchable = 13,
                          kBaseTable = 23;
  // LONG values cannot be compared; everything else can, LIKE included.
  const bool isLong = info.sqlType == -1 || info.sqlType == -4;
  // The full set is filled in first, so each early return below leaves every attribute with a
  // value. The int64_t braces pick the number alternative of the attribute's value.
  info.attributes = {{kMoney, std::int64_t{0}},
                     {kUpdatable, std::int64_t{0}},
                     {kAutoUnique, std::int64_t{0}},
                     {kSearchable, std::int64_t{isLong ? 0 : 3}},
                     {kBaseTable, std::string()}};
  if (field.table == 0) return;  // an expression: read-only, of no table
  // The results are used by position below: 0 the table's name, 1 whether it is an ordinary table,
  // 2 a column numbered by the server, 3 a stamped column, 4 a money column.
  const Outcome column = c.session.Run(
      "SELECT syscat.db2name(c.relname::text), c.relkind = 'r', a.attidentity <> '' OR "
      "coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false), "
      "coalesce(\"domain\".isstamp(pg_get_expr(d.adbin, d.adrelid)), false), a.atttypid = "
      "'money'::regtype FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum "
      "= $2 LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum WHERE c.oid = $1",
      {Value{std::to_string(field.table), false}, Value{std::to_string(field.tableColumn), false}});
  // When the query fails or finds no column, the values for an expression stay in force.
  if (!column.ok || column.rows.size() != 1) return;
  const auto& row = column.rows.front();
  // Booleans arrive as the texts "t" and "f", and NULL counts as false.
  const auto yes = [&](std::size_t i) { return row[i].value_or("f") == "t"; };
  info.attributes[kBaseTable] = row[0].value_or("");
  // Columns of a view are reported as read-only, because only relkind 'r' passes.
  info.attributes[kUpdatable] = std::int64_t{yes(1) ? 1 : 0};
  info.attributes[kAutoUnique] = std::int64_t{yes(2) ? 1 : 0};
  info.attributes[kMoney] = std::int64_t{yes(4) ? 1 : 0};
  // A stamped column is the eight bytes of CHAR(8) BYTE, as SQLColumns reports it.
  if (yes(3) && field.type == kBytea) {
    info.sqlType = -2;
    info.typeName = "CHAR() BYTE";
    info.size = 8;
    // As bytea the column counted as LONG above and got 0; once it is a CHAR BYTE it can be
    // compared after all.
    info.attributes[kSearchable] = std::int64_t{3};
  }
}

std::optional<InfoValue> Dialect::Info(std::uint16_t id, const ConnectionHandle& c) const {
  // The ids are those of ODBC's SQLGetInfo, which fixes for each whether the answer is a string,
  // 16 or 32 bits; the alternative chosen here has to agree. Other ids go to the DB2 layer.
  switch (id) {
    case 6:
      return std::string("odbclib.so");
    case 7:
      return std::string("06.01.0015");
    case 17:
      return std::string("ADABAS D");
    case 18:
      return std::string("06.01.0015");
    case 39:
      return std::string("OWNER");
    case 85:
      return std::uint16_t{1};  // NULLs sort high
    case 86:
      return std::uint32_t{0x03};  // ALTER TABLE adds and drops columns
    default:
      return db2::Dialect::Info(id, c);
  }
}

bool Dialect::Connect(ConnectionHandle& c, const std::string& dsn, const std::string& user) const {
  // The database is what follows the first colon: "host:sales" names SALES. The part before it is
  // not used.
  const std::size_t colon = dsn.find(':');
  if (colon == std::string::npos) {
    c.Fail("08001", "The data source \"" + dsn + "\" names no database.", -4008);
    return false;
  }
  const std::string database = Upper(dsn.substr(colon + 1));
  // Without a kernel folder both state checks are skipped and every database counts as running.
  if (const std::string folder = KernelFolder(); !folder.empty()) {
    const std::string busy = folder + "/" + database + ".busy";
    if (std::ifstream(busy).good()) {
      // The marker works once: it is removed as it is found, so the next attempt gets past this
      // check.
      std::remove(busy.c_str());
      c.Fail("08001", "The database " + database + " is busy.", -813);
      return false;
    }
    if (FileText(folder + "/" + database + ".state").find("WARM") == std::string::npos) {
      c.Fail("S1000", "The database " + database + " is not running.", -709);
      return false;
    }
  }
  // Every database name leads to the same server database; the name itself serves only the state
  // files and messages. Separate data therefore comes from the user's schema.
  if (!db2::Dialect::Connect(c, "KYRTEST", user)) return false;
  // The lock is taken before looking for the set-up. Otherwise two first connects could both find
  // it missing and create the same objects side by side.
  c.session.Run(kSetupLock);
  const Outcome done = c.session.Run(kSetupDone);
  if (done.ok && done.rows.empty()) {
    // The order of the list matters, because later functions and views use earlier ones: stamp()
    // needs the sequence, and the columns view needs isstamp().
    for (const char* statement : kSetup) {
      const Outcome outcome = c.session.Run(statement);
      if (!outcome.ok) {
        // This return skips the unlock further down, so the lock is given back here.
        c.session.Run(kSetupUnlock);
        c.Fail("58004", "catalog set-up failed: " + outcome.message);
        c.session.Close();
        return false;
      }
    }
  }
  // Runs on every connect, so the statements must bear repetition; their results are not looked
  // at. The devspace is entered first because it asks whether dbstate still lacks the user, which
  // the next statement changes. In the reverse order DISKD0001 would never be entered.
  for (const char* statement : kUserSetup) c.session.Run(statement);
  const std::vector<Value> password{Value{ConnectPassword(), false}};
  // The first connect of a user records the password. Later ones hit the conflict and leave it
  // alone, so the query below compares with the first password and not with the one just given.
  c.session.Run(
      "INSERT INTO \"domain\".accounts VALUES (current_schema(), $1) ON CONFLICT DO NOTHING",
      password);
  const Outcome account = c.session.Run(
      "SELECT 1 FROM \"domain\".accounts WHERE name = current_schema() AND password = $1",
      password);
  // Unlocked before the result is judged, so that both outcomes release the lock.
  c.session.Run(kSetupUnlock);
  if (!account.ok || account.rows.empty()) {
    c.Fail("28000", "Unknown user name/password combination", -4008);
    c.session.Close();
    return false;
  }
  return true;
}

std::string& ConnectPassword() {
  // One value for the whole process, shared by all connections. Connect reads it through this
  // reference, so a caller has to set it beforehand.
  static std::string password;
  return password;
}

bool Dialect::Catalog(const std::string& function,
                      const std::vector<std::optional<std::string>>& arguments,
                      const ConnectionHandle& connection, std::string& sql,
                      std::vector<Value>& parameters) const {
  if (function == "SQLGetTypeInfo") {
    sql = kTypeInfo;
    // A missing or null argument becomes 0, which asks for all types.
    parameters = {Value{arguments.empty() ? std::string("0") : arguments[0].value_or("0"), false}};
    return true;
  }
  if (!db2::Dialect::Catalog(function, arguments, connection, sql, parameters)) return false;
  // Changes the first match in the query that the DB2 layer built. These edits rely on its exact
  // wording, so a phrase that is no longer there is reported through Broken instead of silently
  // giving DB2's answer.
  const auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = sql.find(from);
    if (at == std::string::npos) {
      Broken("the stand-in's catalog text for " + function + " lacks " + from);
      return;
    }
    sql.replace(at, from.size(), to);
  };
  if (function == "SQLColumns") {
    // The three edits belong together: the first two call functions that read the column's default
    // through the alias d, and the third adds the join that defines d. It is a left join, so
    // columns without a default stay in the list.
    const std::string stamped = "\"domain\".isstamp(pg_get_expr(d.adbin, d.adrelid))";
    replace("syscat.db2sqltype(a.atttypid)", "\"domain\".sqltype(a.atttypid, " + stamped + ")");
    replace("syscat.db2typename(a.atttypid)", "\"domain\".typename(a.atttypid, " + stamped + ")");
    replace("JOIN pg_namespace ns ON ns.oid = c.relnamespace",
            "JOIN pg_namespace ns ON ns.oid = c.relnamespace LEFT JOIN pg_attrdef d ON d.adrelid "
            "= a.attrelid AND d.adnum = a.attnum");
  }
  if (function == "SQLTables") {
    // The condition goes in just before the sorting and extends the WHERE clause already there. It
    // keeps the helper schema and the two statistics views out of the table list.
    replace(" ORDER BY 4, 2, 3",
            " AND ns.nspname <> 'domain' AND c.relname NOT IN ('serverdbstatistics', "
            "'datadevspaces') ORDER BY 4, 2, 3");
  }
  return true;
}

}  // namespace standin::adabas

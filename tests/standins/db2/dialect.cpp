/*
 * Presents a PostgreSQL server to a client as DB2: it rewrites statements, describes result
 * columns with DB2's types, answers the driver's information calls and turns catalog functions
 * into queries on the server's own catalogs. Connect has to come before the catalog queries run,
 * since they call the syscat helpers that it creates. Names cross between the two sides by
 * swapping the case of ASCII letters, with SwapCase here and syscat.db2name on the server, so
 * these two must stay alike. Apart from the flag for unnamed keys, the code keeps no changing
 * state of its own.
 */
#include "dialect.h"

#include <atomic>
#include <cctype>

#include "cli/sql_text.h"

namespace standin::db2 {
namespace {

/// The server's type ids.
enum ServerType : std::uint32_t {
  // The same numbers stand as literals in the CASE lists of the syscat helpers, which serve
  // SQLColumns, while Describe uses these constants for results. A type added here needs its entry
  // there too, or the two report it differently.
  kBool = 16,
  kBytea = 17,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpChar = 1042,
  kVarChar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kNumeric = 1700,
};

/// The SQL type with which DB2 reports a BLOB.
constexpr std::int16_t kBlob = -98;
constexpr std::int16_t kClob = -99;
// The one parameter type whose length Accepts limits.
constexpr std::int16_t kLongVarBinary = -4;

// One flag for all connections, atomic because one thread may set it while another builds a
// catalog query. While it is on, SQLPrimaryKeys gives NULL as the name of a key.
std::atomic<bool> unnamedKeys{false};
/// The longest LONG VARCHAR FOR BIT DATA.
constexpr std::size_t kLongVarBinaryLimit = 32700;

/// The helpers that the catalog statements use, made once per database. The name crossing
/// swaps the case of ASCII letters.
const char* const kSetup[] = {
    "CREATE SCHEMA IF NOT EXISTS syscat",
    "CREATE OR REPLACE FUNCTION syscat.db2name(n text) RETURNS text LANGUAGE sql IMMUTABLE AS "
    "$$ SELECT translate(n, 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ', "
    "'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz') $$",
    // Blank-padded to a width, never cut.
    "CREATE OR REPLACE FUNCTION syscat.db2pad(t text, n int) RETURNS text LANGUAGE sql IMMUTABLE "
    "AS $$ SELECT t || repeat(' ', greatest(0, n - length(t))) $$",
    "CREATE OR REPLACE FUNCTION syscat.db2sqltype(t oid) RETURNS smallint LANGUAGE sql IMMUTABLE "
    "AS $$ SELECT (CASE t WHEN 16 THEN 5 WHEN 17 THEN -98 WHEN 20 THEN -5 WHEN 21 THEN 5 "
    "WHEN 23 THEN 4 WHEN 25 THEN -1 WHEN 700 THEN 7 WHEN 701 THEN 8 WHEN 1042 THEN 1 "
    "WHEN 1043 THEN 12 WHEN 1082 THEN 9 WHEN 1083 THEN 10 WHEN 1114 THEN 11 WHEN 1700 THEN 3 "
    "ELSE 12 END)::smallint $$",
    "CREATE OR REPLACE FUNCTION syscat.db2typename(t oid) RETURNS text LANGUAGE sql IMMUTABLE "
    "AS $$ SELECT CASE t WHEN 16 THEN 'SMALLINT' WHEN 17 THEN 'BLOB' WHEN 20 THEN 'BIGINT' "
    "WHEN 21 THEN 'SMALLINT' WHEN 23 THEN 'INTEGER' WHEN 25 THEN 'LONG VARCHAR' "
    "WHEN 700 THEN 'REAL' WHEN 701 THEN 'DOUBLE' WHEN 1042 THEN 'CHAR' WHEN 1043 THEN 'VARCHAR' "
    "WHEN 1082 THEN 'DATE' WHEN 1083 THEN 'TIME' WHEN 1114 THEN 'TIMESTAMP' "
    "WHEN 1700 THEN 'DECIMAL' ELSE 'VARCHAR' END $$",
    "CREATE OR REPLACE FUNCTION syscat.db2precision(t oid, m int) RETURNS int LANGUAGE sql "
    "IMMUTABLE AS $$ SELECT CASE t WHEN 16 THEN 5 WHEN 17 THEN 2147483647 WHEN 20 THEN 19 "
    "WHEN 21 THEN 5 WHEN 23 THEN 10 WHEN 25 THEN 32700 WHEN 700 THEN 7 WHEN 701 THEN 15 "
    "WHEN 1042 THEN m - 4 WHEN 1043 THEN CASE WHEN m < 0 THEN 32672 ELSE m - 4 END "
    "WHEN 1082 THEN 10 WHEN 1083 THEN 8 WHEN 1114 THEN 26 "
    "WHEN 1700 THEN CASE WHEN m < 0 THEN 31 ELSE ((m - 4) >> 16) & 65535 END ELSE 254 END $$",
    "CREATE OR REPLACE FUNCTION syscat.db2scale(t oid, m int) RETURNS smallint LANGUAGE sql "
    "IMMUTABLE AS $$ SELECT (CASE t WHEN 1700 THEN CASE WHEN m < 0 THEN 0 ELSE (m - 4) & 65535 "
    "END WHEN 1114 THEN 6 ELSE 0 END)::smallint $$",
    "CREATE OR REPLACE FUNCTION syscat.db2columns(r oid, k int2[]) RETURNS varchar LANGUAGE sql "
    "STABLE AS $$ SELECT string_agg(' ' || syscat.db2pad(syscat.db2name(a.attname::text), 19), '' "
    "ORDER BY c.i) FROM unnest(k) WITH ORDINALITY c(num, i) JOIN pg_attribute a "
    "ON a.attrelid = r AND a.attnum = c.num $$",
    "CREATE OR REPLACE VIEW syscat.\"references\" AS SELECT "
    "syscat.db2name(c.conname::text)::varchar(128) AS constname, "
    "syscat.db2pad(syscat.db2name(n.nspname::text), 8)::varchar(128) AS tabschema, "
    "syscat.db2name(t.relname::text)::varchar(128) AS tabname, "
    "'Y'::char(1) AS enforced, "
    "'SYSIBM'::varchar(128) AS owner, 'U'::char(1) AS ownertype, "
    "syscat.db2name(k.conname::text)::varchar(128) AS refkeyname, "
    "syscat.db2pad(syscat.db2name(rn.nspname::text), 8)::varchar(128) AS reftabschema, "
    "syscat.db2name(rt.relname::text)::varchar(128) AS reftabname, "
    "array_length(c.conkey, 1)::smallint AS colcount, "
    "(CASE c.confdeltype WHEN 'c' THEN 'C' WHEN 'n' THEN 'N' WHEN 'r' THEN 'R' ELSE 'A' "
    "END)::char(1) AS deleterule, "
    "(CASE c.confupdtype WHEN 'r' THEN 'R' ELSE 'A' END)::char(1) AS updaterule, "
    "now()::timestamp AS create_time, "
    "syscat.db2columns(c.conrelid, c.conkey)::varchar(640) AS fk_colnames, "
    "syscat.db2columns(c.confrelid, c.confkey)::varchar(640) AS pk_colnames, "
    "'SYSIBM'::varchar(128) AS definer "
    "FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid "
    "JOIN pg_namespace n ON n.oid = t.relnamespace JOIN pg_class rt ON rt.oid = c.confrelid "
    "JOIN pg_namespace rn ON rn.oid = rt.relnamespace "
    "LEFT JOIN pg_constraint k ON k.conindid = c.conindid AND k.contype IN ('p', 'u') "
    "AND k.conrelid = c.confrelid WHERE c.contype = 'f'",
};

/// A lock that keeps two connections from making the helpers at the same time.
constexpr const char* kSetupLock = "SELECT pg_advisory_lock(1147)";
// The advisory lock belongs to the server session and not to a transaction, so it is held until
// this statement runs or the session ends.
constexpr const char* kSetupUnlock = "SELECT pg_advisory_unlock(1147)";
// The view is the last thing that kSetup makes, so finding it means that the helpers before it
// were made as well. Keep it last. A database that already has the view skips the whole set-up, so
// a changed helper reaches it only after the view is dropped.
constexpr const char* kSetupDone =
    "SELECT 1 FROM pg_views WHERE schemaname = 'syscat' AND viewname = 'references'";

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// bytes above 0x7F are where char is signed.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Doubling the quotes inside keeps the name a single identifier: a"b becomes "a""b".
std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

// Gives the first index from `i` on that is not a blank. It is tokens.size() when nothing follows,
// so callers test the bound before they read the token.
std::size_t NextWord(const std::vector<Token>& tokens, std::size_t i) {
  while (i < tokens.size() && tokens[i].kind == Token::Space) ++i;
  return i;
}

/// The default that DB2 gives a NOT NULL column of a type.
const char* DefaultOf(const std::string& type) {
  // The type comes as the statement wrote it, hence the folding. LONG stands for LONG VARCHAR,
  // because Translate remembers only the first word of a type.
  const std::string upper = Upper(type);
  if (upper == "CHAR" || upper == "VARCHAR" || upper == "LONG" || upper == "CLOB" ||
      upper == "CHARACTER" || upper == "GRAPHIC" || upper == "VARGRAPHIC")
    return "''";
  if (upper == "BLOB") return "'\\x'::bytea";
  if (upper == "DATE") return "CURRENT_DATE";
  // The precision 0 drops the fractions of a second, which the server's time would otherwise
  // carry.
  if (upper == "TIME") return "LOCALTIME(0)";
  if (upper == "TIMESTAMP") return "LOCALTIMESTAMP";
  // The numeric types end here, and so does a type that is not listed or was never seen.
  return "0";
}

/// The schema part of the name that starts at `i`, as DB2 folds it; empty for a bare name.
std::string QualifierAt(const std::vector<Token>& tokens, std::size_t i) {
  // A qualified name needs three tokens in a row: the qualifier, the dot and the name. Anything
  // shorter at the end of the text counts as a bare name.
  if (i + 2 >= tokens.size() || tokens[i + 1].text != ".") return {};
  // A bare qualifier folds to upper case and a quoted one stays as it is, so app.T and "APP".T
  // have the same schema while "app".T has another.
  return tokens[i].kind == Token::Quoted ? tokens[i].text : Upper(tokens[i].text);
}

/// Whether the index named at `name` of a CREATE INDEX and the table after its ON are qualified
/// alike.
bool SameSchema(const std::vector<Token>& tokens, std::size_t name) {
  std::size_t on = name;
  while (on < tokens.size() && !IsWord(tokens[on], "ON")) ++on;
  // Without an ON there is no table to compare with, so the statement goes on to the server, which
  // judges its syntax.
  if (on >= tokens.size()) return true;
  // Two bare names both give an empty qualifier and so count as alike. For IX ON S.T the
  // comparison is between an empty text and S, which differ.
  return QualifierAt(tokens, name) == QualifierAt(tokens, NextWord(tokens, on + 1));
}

}  // namespace

// Walks the tokens once and copies each to `out` or puts a replacement there. On the way it
// follows column definitions far enough to know the type when a DEFAULT without a value comes up.
// In (A CHAR(3) NOT NULL DEFAULT) the parenthesis announces a name, A is taken as that name, CHAR
// as its type, and the DEFAULT gets ''. An empty return value means failure, with the reason in
// `error`.
std::string Dialect::Translate(const std::string& sql, std::string& error) const {
  std::vector<Token> tokens = Tokenize(sql);
  std::vector<Token> out;
  std::string columnType;  // the type of the column being defined
  bool expectName = false, expectType = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Token token = tokens[i];
    // DB2 folds bare names to upper case and the server folds them to lower case. Swapping only
    // the quoted ones makes both spellings meet: T and "T" reach the server's t, while "t" reaches
    // its T. Bare words stay as written.
    if (token.kind == Token::Quoted) token.text = SwapCase(token.text);
    if (token.kind == Token::Mark && (token.text == "(" || token.text == ",")) expectName = true;
    if (IsWord(token, "ADD")) expectName = true;
    if (token.kind == Token::Word || token.kind == Token::Quoted) {
      if (expectType && token.kind == Token::Word) {
        // Only the first word after the name is kept as the type. The test for a type comes before
        // the one for a name, so this word is not itself taken for a name.
        columnType = token.text;
        expectType = false;
      } else if (expectName) {
        expectName = false;
        expectType = true;
      }
    } else if (token.kind != Token::Space) {
      // The parenthesis or comma has just announced a name and must not cancel it. Other marks,
      // numbers and literals do cancel it: in DECIMAL(5,2) the comma announces a name and the 2
      // withdraws it, so the NOT of a following NOT NULL is not read as a column.
      if (!(token.kind == Token::Mark && (token.text == "(" || token.text == ","))) {
        expectName = expectType = false;
      }
    }
    if (IsWord(token, "BLOB")) {
      out.push_back({Token::Word, "bytea"});
      const std::size_t next = NextWord(tokens, i + 1);
      if (next < tokens.size() && tokens[next].kind == Token::Mark && tokens[next].text == "(") {
        // The server's bytea takes no length, so everything up to the closing parenthesis is left
        // out: BLOB(1M) becomes bytea. Without a closing parenthesis the index reaches the end and
        // the loop stops.
        std::size_t close = next;
        while (close < tokens.size() && tokens[close].text != ")") ++close;
        i = close;
      }
      continue;
    }
    if (IsWord(token, "LONG")) {
      const std::size_t next = NextWord(tokens, i + 1);
      if (next < tokens.size() && IsWord(tokens[next], "VARCHAR")) {
        out.push_back({Token::Word, "text"});
        // Moves on to VARCHAR, so that both words are replaced by the one type. A LONG followed by
        // something else is copied unchanged further down.
        i = next;
        continue;
      }
    }
    if (IsWord(token, "DOUBLE")) {
      const std::size_t next = NextWord(tokens, i + 1);
      out.push_back(token);
      // The server's name for the type has two words, and the second is added only where the
      // statement lacks it. The blank is part of the added text because Join puts nothing between
      // tokens.
      if (next >= tokens.size() || !IsWord(tokens[next], "PRECISION"))
        out.push_back({Token::Word, " PRECISION"});
      continue;
    }
    if (IsWord(token, "DEFAULT")) {
      const std::size_t next = NextWord(tokens, i + 1);
      out.push_back(token);
      // DB2 allows DEFAULT without a value, but the server needs an expression. A comma, a closing
      // parenthesis or the end of the text shows that the value is absent, so a DATE column gets
      // DEFAULT CURRENT_DATE. A DEFAULT with its own value is left alone.
      if (next >= tokens.size() || (tokens[next].kind == Token::Mark &&
                                    (tokens[next].text == "," || tokens[next].text == ")")))
        out.push_back({Token::Word, std::string(" ") + DefaultOf(columnType)});
      continue;
    }
    if (IsWord(token, "INDEX") && !out.empty()) {
      // CREATE [UNIQUE] INDEX qualifier.name: the server makes it in its table's schema.
      std::size_t back = out.size();
      while (back > 0 && out[back - 1].kind == Token::Space) --back;
      // Looking back for CREATE or UNIQUE leaves out statements such as DROP INDEX S.IX, where the
      // server accepts the qualifier and needs it to find the index.
      const bool creates =
          back > 0 && (IsWord(out[back - 1], "CREATE") || IsWord(out[back - 1], "UNIQUE"));
      const std::size_t first = NextWord(tokens, i + 1);
      // DB2 puts an index without a qualifier in the user's schema, wherever its table is; the
      // server here always puts it beside its table. An index that DB2 might place apart from
      // its table is refused: one of the two names qualified and not the other, or two
      // different qualifiers.
      if (creates && !SameSchema(tokens, first)) {
        error =
            "the stand-in cannot tell that the index lands in its table's schema: qualify "
            "both names alike, or neither";
        return {};
      }
      // The server does not accept a schema on the name of a new index, so the qualifier and the
      // dot are dropped: CREATE INDEX S.IX ON S.T becomes CREATE INDEX IX ON S.T. Nothing is lost
      // by this, because the check above has made sure that the table has the same qualifier.
      if (creates && first + 2 < tokens.size() && tokens[first + 1].text == "." &&
          (tokens[first + 2].kind == Token::Word || tokens[first + 2].kind == Token::Quoted)) {
        out.push_back(token);
        out.push_back({Token::Space, " "});
        Token name = tokens[first + 2];
        // This token is read ahead from `tokens`, which still holds the client's spelling. The
        // swap at the top of the loop has not reached it, so it is done here.
        if (name.kind == Token::Quoted) name.text = SwapCase(name.text);
        out.push_back(name);
        // Leaves the loop at the name, so the next round goes on with what follows it.
        i = first + 2;
        continue;
      }
    }
    out.push_back(token);
  }
  const std::string text = Join(out);
  // A text of nothing but blanks and semicolons counts as empty and is refused before it reaches
  // the server.
  if (text.find_first_not_of(" \t\r\n;") == std::string::npos) {
    error = "the statement is empty";
    return {};
  }
  return text;
}

// Turns the server's description of a result column into DB2's. Each case replaces the whole
// struct, which is why the name and the server type are passed again every time. The type codes,
// names and sizes have their counterparts in the syscat helpers, so a change here usually needs
// one there.
ColumnInfo Dialect::Describe(const Field& field) const {
  ColumnInfo info;
  info.name = ColumnName(field.name);
  info.serverType = field.type;
  // The server adds 4 to a length or a packed precision and scale, and gives -1 when the type was
  // declared without them.
  const int m = field.modifier;
  switch (field.type) {
    // Booleans are reported as SMALLINT, as db2sqltype and db2typename do for the catalog.
    case kBool:
    case kInt2:
      info = {info.name, 5, "SMALLINT", 5, 0, true, field.type};
      break;
    case kInt4:
      info = {info.name, 4, "INTEGER", 10, 0, true, field.type};
      break;
    case kInt8:
      info = {info.name, -5, "BIGINT", 19, 0, true, field.type};
      break;
    case kFloat4:
      info = {info.name, 7, "REAL", 7, 0, true, field.type};
      break;
    case kFloat8:
      info = {info.name, 8, "DOUBLE", 15, 0, true, field.type};
      break;
    case kNumeric:
      // Precision sits in the upper 16 bits and scale in the lower ones. NUMERIC(10,2) has the
      // modifier 655366; less 4 that is 655362, which gives 10 after the shift and 2 after the
      // mask. Without a modifier the column is reported as DECIMAL(31,0).
      info = {info.name,
              3,
              "DECIMAL",
              m < 0 ? 31u : static_cast<std::uint32_t>(((m - 4) >> 16) & 0xFFFF),
              static_cast<std::int16_t>(m < 0 ? 0 : (m - 4) & 0xFFFF),
              true,
              field.type};
      break;
    case kBpChar:
      // CHAR(10) has the modifier 14 and gives 10; a column without a modifier gets length 1.
      info = {info.name, 1,    "CHAR",    static_cast<std::uint32_t>(m < 4 ? 1 : m - 4),
              0,         true, field.type};
      break;
    case kVarChar:
    case kName:
      // VARCHAR(20) has the modifier 24 and gives 20. Without a declared length the column gets
      // 32672, and so does the server's name type, which carries no modifier.
      info = {info.name, 12,   "VARCHAR", static_cast<std::uint32_t>(m < 4 ? 32672 : m - 4),
              0,         true, field.type};
      break;
    case kText:
      info = {info.name, -1, "LONG VARCHAR", 32700, 0, true, field.type};
      break;
    case kBytea:
      info = {info.name, kBlob, "BLOB", 2147483647u, 0, true, field.type};
      break;
    case kDate:
      info = {info.name, 9, "DATE", 10, 0, true, field.type};
      break;
    case kTime:
      info = {info.name, 10, "TIME", 8, 0, true, field.type};
      break;
    case kTimestamp:
      // The 26 characters are 10 for the date, 8 for the time, 6 for the fraction and 2
      // separators; the scale of 6 is the digits of that fraction.
      info = {info.name, 11, "TIMESTAMP", 26, 6, true, field.type};
      break;
    default:
      // Types that are not listed pass as VARCHAR of 254, the same answer as in the ELSE branches
      // of the helpers.
      info = {info.name, 12, "VARCHAR", 254, 0, true, field.type};
      break;
  }
  return info;
}

// The swap undoes itself, so a name comes back as the client gave it: "Id" is stored as iD and
// reported as Id, and a bare id is stored as id and reported as ID.
std::string Dialect::ColumnName(const std::string& serverName) const {
  return SwapCase(serverName);
}

// Answers one information id. ODBC fixes for each id whether the answer is a text, a 16-bit or a
// 32-bit number, and std::string, W and L make that choice here, so a new entry needs the right
// one as well as the right value. An id without an answer gives nullopt.
std::optional<InfoValue> Dialect::Info(std::uint16_t id, const ConnectionHandle& c) const {
  using W = std::uint16_t;
  using L = std::uint32_t;
  switch (id) {
    case 1:
      return W{0};  // active statements: no limit
    case 2:
      return c.dataSource;  // data source name
    case 6:
      return std::string("libdb2.so");  // driver name
    case 7:
      return std::string("08.02.0000");
    case 8:
      return L{1};  // fetch directions: next
    case 10:
      return std::string("02.50");
    case 14:
      return std::string("\\");
    case 16:
      return c.dataSource;  // database name
    case 17:
      return std::string("DB2/LINUXX8664");
    case 18:
      return std::string("08.02.0000");
    case 19:
      return std::string("N");
    case 22:
      return W{0};  // concatenating NULL gives NULL
    case 23:
    case 24:
      return W{2};  // cursors survive commit and rollback
    case 25:
      return std::string("N");  // not read-only
    case 26:
      return L{2};  // read committed by default
    case 27:
      return std::string("Y");
    case 28:
      // Agrees with the swapped names: a table created as t without quotes is reported as T.
      return W{1};  // identifiers: upper case
    case 29:
      return std::string("\"");
    case 30:
      return W{128};
    case 31:
      return W{18};
    case 32:
      return W{128};
    case 34:
      return W{0};
    case 35:
      return W{128};
    case 36:
      return std::string("Y");
    case 38:
      return std::string("Y");
    case 39:
      return std::string("SCHEMA");
    case 40:
      return std::string("STORED PROCEDURE");
    case 41:
      return std::string(".");
    case 42:
      return std::string("");
    case 43:
      return L{1};  // read-only concurrency
    case 44:
      return L{1};  // forward only
    case 45:
      return std::string("TABLE");
    case 46:
      return W{2};  // transactions for all statements
    case 47:
      // The name that Connect stored, already in upper case.
      return c.user;
    case 73:
      return std::string("Y");  // integrity enhancement facility
    case 72:
      return L{0x0F};
    case 74:
      return W{2};
    case 75:
      return W{1};
    case 79:
      return L{0};
    case 83:
      return L{0};
    case 84:
      return W{0};
    case 85:
      return W{0};
    case 86:
      return L{0x01};  // ALTER TABLE ADD only
    case 87:
      return std::string("Y");
    case 88:
      return W{2};
    case 89:
      return std::string("");
    case 90:
      return std::string("N");
    case 91:
      return L{0x1F};  // schemas everywhere
    case 92:
      // Fits the catalog queries, whose qualifier columns are NULL.
      return L{0};  // no catalogs
    case 93:
      // Holds because Translate quotes such names again after swapping their case, so "Ab" and
      // "AB" stay two different names.
      return W{3};  // quoted identifiers: case-sensitive
    case 94:
      return std::string("");
    case 95:
      return L{0x1F};
    case 96:
      return L{0x03};
    case 97:
    case 98:
    case 99:
      return W{16};
    case 100:
    case 101:
      return W{750};
    case 102:
      return L{1024};
    case 103:
      return std::string("N");
    case 104:
      return L{32677};
    case 105:
      return L{65535};
    case 106:
      return W{15};
    case 107:
      return W{8};
    case 108:
      return L{32672};
    case 111:
      return std::string("N");
    case 112:
      return L{4000};
    case 115:
      return L{0x07};
    default:
      // None of the ids from 48 to 71 has a case of its own, so this one test answers them all
      // with an empty mask.
      if (id >= 48 && id <= 71) return L{0};  // conversion masks and function lists
      return std::nullopt;
  }
}

// Both ends of each range are included. The ids 24 to 39, 55 and 68 fall into the gaps and give
// false, as do 0 and everything above 72.
bool Dialect::HasFunction(std::uint16_t id) const {
  // The ODBC 2 functions of the client; it has no SQLSetPos (68) or SQLBrowseConnect (55).
  return (id >= 1 && id <= 23) || (id >= 40 && id <= 54) || (id >= 56 && id <= 67) ||
         (id >= 69 && id <= 72);
}

// Connect accepts just the names in this list, so a new data source has only to be added here. The
// entries differ in shape on purpose of use: one description is empty, and the last entry pairs a
// name of 41 characters with a description of 300.
std::vector<std::pair<std::string, std::string>> Dialect::DataSources() const {
  return {{"KYRTEST", "private test database"},
          {"KYRTEST2", ""},
          {"KYRTEST_A_DATA_SOURCE_NAME_LONGER_THAN_32", std::string(300, 'd')}};
}

// Checks the data source, opens the session, makes the helpers if the database lacks them, and
// then gives the user a schema of their own as the current one. On false the reason has been
// recorded in the handle through Fail, and a session that had been opened is closed again.
bool Dialect::Connect(ConnectionHandle& c, const std::string& dsn, const std::string& user) const {
  bool known = false;
  // The comparison ignores case, so kyrtest finds KYRTEST.
  for (const auto& [name, description] : DataSources()) known |= Upper(name) == Upper(dsn);
  if (!known) {
    c.Fail("08001", "The data source \"" + dsn + "\" is not catalogued.", -1013);
    return false;
  }
  std::string message;
  if (!c.session.Open(message)) {
    c.Fail("08001", message, -30081);
    return false;
  }
  // The lock comes before the check. Otherwise two connections could both find the view missing
  // and create the same objects at once. With it the second one waits, then sees the finished view
  // and skips the set-up.
  c.session.Run(kSetupLock);
  const Outcome done = c.session.Run(kSetupDone);
  if (done.ok && done.rows.empty()) {
    for (const char* statement : kSetup) {
      const Outcome outcome = c.session.Run(statement);
      if (!outcome.ok) {
        // Every way out after the lock releases it, so that a connection waiting for it can go on.
        c.session.Run(kSetupUnlock);
        c.Fail("58004", "catalog set-up failed: " + outcome.message);
        c.session.Close();
        return false;
      }
    }
  }
  c.session.Run(kSetupUnlock);
  // Kept in DB2's upper case, the form in which Info returns it. Without a user the name is
  // POSTGRES.
  c.user = user.empty() ? "POSTGRES" : Upper(user);
  // The swap takes the name back to the server's side: the user app is kept as APP and gets the
  // schema app, which the catalog queries show as APP again.
  const std::string schema = QuotedName(SwapCase(c.user));
  c.session.Run("CREATE SCHEMA IF NOT EXISTS " + schema);
  // From here on bare names in statements belong to this schema, and catalog calls without a
  // schema argument fall back to it. The path does not contain syscat, so the helpers have to be
  // called with their qualifier.
  const Outcome path = c.session.Run("SET search_path = " + schema);
  if (!path.ok) {
    c.Fail(path.sqlState.c_str(), path.message);
    c.session.Close();
    return false;
  }
  return true;
}

namespace {

// A missing argument and an empty one both become NULL. The queries read that as no condition or,
// in SchemaIs, as the current schema; where a table name is compared with it directly, no row
// matches.
Value Text(const std::optional<std::string>& text) {
  Value value;
  if (text && !text->empty()) value.bytes = *text;
  return value;
}

/// The condition that a schema column equals the argument, or the current schema without one.
std::string SchemaIs(const char* column, int parameter) {
  // The number is an argument because SQLForeignKeys needs the condition twice, for $1 and $3. The
  // column is put into the SQL as it stands, so callers pass a fixed name. The comparison is on
  // DB2's spelling: APP finds the server's schema app.
  const std::string p = "$" + std::to_string(parameter);
  return "syscat.db2name(" + std::string(column) + "::text) = coalesce(" + p +
         "::text, syscat.db2name(current_schema()::text))";
}

// The parameter 0 lists every type, and another number picks the rows with that code, so 12 gives
// VARCHAR alone. The sizes of types such as VARCHAR, LONG VARCHAR and DECIMAL are the ones that
// Describe reports when no length was declared, so change them together.
const char* const kTypeInfo =
    "SELECT * FROM (VALUES "
    "('CHAR'::varchar(128), 1::smallint, 254, '''', '''', 'length', 1, 1, 3, NULL::smallint, 0, "
    "NULL::smallint, 'CHAR', NULL::smallint, NULL::smallint), "
    "('VARCHAR', 12, 32672, '''', '''', 'max length', 1, 1, 3, NULL, 0, NULL, 'VARCHAR', NULL, "
    "NULL), "
    "('LONG VARCHAR', -1, 32700, '''', '''', NULL, 1, 1, 1, NULL, 0, NULL, 'LONG VARCHAR', NULL, "
    "NULL), "
    "('CLOB', -99, 2147483647, '''', '''', 'length', 1, 1, 1, NULL, 0, NULL, 'CLOB', NULL, NULL), "
    "('SMALLINT', 5, 5, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'SMALLINT', NULL, NULL), "
    "('INTEGER', 4, 10, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'INTEGER', NULL, NULL), "
    "('BIGINT', -5, 19, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'BIGINT', NULL, NULL), "
    "('REAL', 7, 7, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'REAL', NULL, NULL), "
    "('DOUBLE', 8, 15, NULL, NULL, NULL, 1, 0, 2, 0, 0, 0, 'DOUBLE', NULL, NULL), "
    "('DECIMAL', 3, 31, NULL, NULL, 'precision,scale', 1, 0, 2, 0, 0, 0, 'DECIMAL', 0, 31), "
    "('NUMERIC', 2, 31, NULL, NULL, 'precision,scale', 1, 0, 2, 0, 0, 0, 'NUMERIC', 0, 31), "
    "('DATE', 9, 10, '''', '''', NULL, 1, 0, 2, NULL, 0, NULL, 'DATE', NULL, NULL), "
    "('TIME', 10, 8, '''', '''', NULL, 1, 0, 2, NULL, 0, NULL, 'TIME', NULL, NULL), "
    "('TIMESTAMP', 11, 26, '''', '''', NULL, 1, 0, 2, NULL, 0, NULL, 'TIMESTAMP', 0, 6), "
    "('BLOB', -98, 2147483647, NULL, NULL, 'length', 1, 0, 0, NULL, 0, NULL, 'BLOB', NULL, NULL)"
    ") AS t(type_name, data_type, precision, literal_prefix, literal_suffix, create_params, "
    "nullable, case_sensitive, searchable, unsigned_attribute, money, auto_increment, "
    "local_type_name, minimum_scale, maximum_scale) WHERE $1::int = 0 OR data_type = $1::int "
    "ORDER BY data_type";

}  // namespace

// Writes the query for a catalog function and its parameters, but leaves running it to the caller.
// The arguments stand in the order of the ODBC call, so for most functions 0 is the qualifier,
// which is ignored, 1 the schema and 2 the table. The result is false for a function that is not
// known here.
bool Dialect::Catalog(const std::string& function, const std::vector<std::optional<std::string>>& a,
                      const ConnectionHandle&, std::string& sql,
                      std::vector<Value>& parameters) const {
  // Arguments missing at the end of the list read as null ones.
  const auto arg = [&](std::size_t i) { return i < a.size() ? a[i] : std::nullopt; };
  const std::string n = "syscat.db2name";
  if (function == "SQLTables") {
    std::string types;
    if (const std::optional<std::string> listed = arg(3)) {
      // Removes quotes and blanks, so that 'TABLE', 'VIEW' becomes TABLE,VIEW, which the query can
      // split at the commas.
      for (char c : *listed)
        if (c != '\'' && c != ' ') types += c;
    }
    // The schema and the table are LIKE patterns matched against DB2's spelling, and each is
    // skipped when NULL. Without a schema the tables of all schemas are listed, except for the
    // server's own and syscat. Partitioned tables count as TABLE. The order is by type, schema and
    // name.
    sql = "SELECT NULL::varchar(128) AS table_qualifier, " + n +
          "(ns.nspname::text)::varchar(128) AS table_owner, " + n +
          "(c.relname::text)::varchar(128) AS table_name, (CASE c.relkind WHEN 'v' THEN 'VIEW' "
          "ELSE 'TABLE' END)::varchar(128) AS table_type, NULL::varchar(254) AS remarks "
          "FROM pg_class c JOIN pg_namespace ns ON ns.oid = c.relnamespace WHERE c.relkind IN "
          "('r', 'v', 'p') AND ns.nspname NOT IN ('pg_catalog', 'information_schema', 'syscat') "
          "AND ns.nspname NOT LIKE 'pg\\_%' AND ($1::text IS NULL OR " +
          n + "(ns.nspname::text) LIKE $1) AND ($2::text IS NULL OR " + n +
          "(c.relname::text) LIKE $2) AND ($3::text IS NULL OR (CASE c.relkind WHEN 'v' THEN "
          "'VIEW' ELSE 'TABLE' END) = ANY(string_to_array($3, ','))) ORDER BY 4, 2, 3";
    // A list of types that is missing, or empty once stripped, becomes NULL and so filters
    // nothing.
    parameters = {Text(arg(1)), Text(arg(2)),
                  Text(types.empty() ? std::nullopt : std::optional(types))};
    return true;
  }
  if (function == "SQLColumns") {
    // Unlike SQLTables, a missing schema here means the current one. The server keeps dropped
    // columns in pg_attribute and numbers its system columns below 1, so both have to be filtered
    // out. The table pattern is required: LIKE with NULL matches no row. The order by attnum gives
    // the columns as the table defines them.
    sql = "SELECT NULL::varchar(128) AS table_qualifier, " + n +
          "(ns.nspname::text)::varchar(128) AS table_owner, " + n +
          "(c.relname::text)::varchar(128) AS table_name, " + n +
          "(a.attname::text)::varchar(128) AS column_name, syscat.db2sqltype(a.atttypid) AS "
          "data_type, syscat.db2typename(a.atttypid)::varchar(128) AS type_name, "
          "syscat.db2precision(a.atttypid, a.atttypmod) AS precision, "
          "syscat.db2precision(a.atttypid, a.atttypmod) AS length, "
          "syscat.db2scale(a.atttypid, a.atttypmod) AS scale, 10::smallint AS radix, "
          "(CASE WHEN a.attnotnull THEN 0 ELSE 1 END)::smallint AS nullable, "
          "NULL::varchar(254) AS remarks FROM pg_attribute a JOIN pg_class c ON c.oid = "
          "a.attrelid JOIN pg_namespace ns ON ns.oid = c.relnamespace WHERE a.attnum > 0 AND NOT "
          "a.attisdropped AND c.relkind IN ('r', 'v', 'p') AND ($1::text IS NULL OR " +
          n +
          "(ns.nspname::text) LIKE $1) AND ($1::text IS NOT NULL OR ns.nspname = "
          "current_schema()) AND " +
          n + "(c.relname::text) LIKE $2 AND ($3::text IS NULL OR " + n +
          "(a.attname::text) LIKE $3) ORDER BY ns.nspname, c.relname, a.attnum";
    parameters = {Text(arg(1)), Text(arg(2)), Text(arg(3))};
    return true;
  }
  if (function == "SQLStatistics") {
    // The argument "1" asks for all indexes; with anything else only the unique ones are listed.
    const bool all = arg(3) == std::optional<std::string>("1");
    // The first half gives a row of type 0 for the table itself, the second a row of type 3 for
    // each index column; sorting by type puts the table first. The position k.i counts from 1 but
    // indoption from 0, hence the k.i - 1. Its lowest bit marks a descending column.
    sql = "SELECT * FROM (SELECT NULL::varchar(128) AS table_qualifier, " + n +
          "(ns.nspname::text)::varchar(128) AS table_owner, " + n +
          "(t.relname::text)::varchar(128) AS table_name, NULL::smallint AS non_unique, "
          "NULL::varchar(128) AS index_qualifier, NULL::varchar(128) AS index_name, 0::smallint AS "
          "type, NULL::smallint AS seq_in_index, NULL::varchar(128) AS column_name, NULL::char(1) "
          "AS collation, NULL::integer AS cardinality, NULL::integer AS pages, "
          "NULL::varchar(128) AS filter_condition FROM pg_class t JOIN pg_namespace ns ON ns.oid "
          "= t.relnamespace WHERE " +
          SchemaIs("ns.nspname", 1) + " AND " + n +
          "(t.relname::text) = $2 UNION ALL SELECT NULL, " + n + "(ns.nspname::text), " + n +
          "(t.relname::text), (CASE WHEN i.indisunique THEN 0 ELSE 1 END)::smallint, " + n +
          "(ns.nspname::text), " + n + "(ic.relname::text), 3::smallint, k.i::smallint, " + n +
          "(a.attname::text), (CASE WHEN (i.indoption[k.i - 1] & 1) = 1 THEN 'D' ELSE 'A' "
          "END)::char(1), NULL, NULL, NULL FROM pg_index i JOIN pg_class ic ON ic.oid = "
          "i.indexrelid JOIN pg_class t ON t.oid = i.indrelid JOIN pg_namespace ns ON ns.oid = "
          "t.relnamespace CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY k(num, i) "
          "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.num WHERE " +
          SchemaIs("ns.nspname", 1) + " AND " + n +
          "(t.relname::text) = $2 AND ($3::int = 1 OR "
          "i.indisunique)) s ORDER BY type, non_unique, index_qualifier, index_name, seq_in_index";
    parameters = {Text(arg(1)), Text(arg(2)), Value{std::string(all ? "1" : "0"), false}};
    return true;
  }
  if (function == "SQLPrimaryKeys") {
    // WITH ORDINALITY numbers the columns in the order of the key and not of the table: for
    // PRIMARY KEY (B, A) the column B has key_seq 1. The flag for unnamed keys is read when the
    // query is built, so switching it does not affect a query already made.
    sql = "SELECT NULL::varchar(128) AS table_qualifier, " + n +
          "(ns.nspname::text)::varchar(128) AS table_owner, " + n +
          "(t.relname::text)::varchar(128) AS table_name, " + n +
          "(a.attname::text)::varchar(128) AS column_name, k.i::smallint AS key_seq, " +
          (unnamedKeys ? std::string("NULL") : n + "(con.conname::text)") +
          "::varchar(128) AS pk_name FROM pg_constraint con JOIN pg_class t ON "
          "t.oid = con.conrelid JOIN pg_namespace ns ON ns.oid = t.relnamespace CROSS JOIN LATERAL "
          "unnest(con.conkey) WITH ORDINALITY k(num, i) JOIN pg_attribute a ON a.attrelid = t.oid "
          "AND a.attnum = k.num WHERE con.contype = 'p' AND " +
          SchemaIs("ns.nspname", 1) + " AND " + n + "(t.relname::text) = $2 ORDER BY 2, 3, 5";
    parameters = {Text(arg(1)), Text(arg(2))};
    return true;
  }
  if (function == "SQLForeignKeys") {
    // The end of a CASE that the query opens twice, once for the update rule and once for the
    // delete rule. ON DELETE CASCADE is stored as 'c' and gives 0; NO ACTION, stored as 'a', falls
    // to the ELSE and gives 3.
    const char* rule =
        "WHEN 'c' THEN 0 WHEN 'n' THEN 2 WHEN 'd' THEN 4 WHEN 'r' THEN 1 ELSE 3 END)::smallint";
    const std::optional<std::string> parent = arg(2);
    const std::optional<std::string> child = arg(5);
    // Either table can be named, or both. The flags go out as $5 and $6, where 0 switches the
    // condition on that side off, so with neither table named all foreign keys are listed.
    const bool byParent = parent && !parent->empty();
    const bool byChild = child && !child->empty();
    // Unnesting both key arrays together walks them in step, which pairs each foreign column with
    // the one it refers to. The LEFT JOIN keeps a foreign key whose referenced index belongs to no
    // constraint; its pk_name is NULL. With only the parent named the order is by child table,
    // otherwise by parent table. The constraint name comes before key_seq, so that two keys
    // between the same tables do not mix.
    sql = "SELECT NULL::varchar(128) AS pktable_qualifier, " + n +
          "(pn.nspname::text)::varchar(128) AS pktable_owner, " + n +
          "(pt.relname::text)::varchar(128) AS pktable_name, " + n +
          "(pa.attname::text)::varchar(128) AS pkcolumn_name, NULL::varchar(128) AS "
          "fktable_qualifier, " +
          n + "(fn.nspname::text)::varchar(128) AS fktable_owner, " + n +
          "(ft.relname::text)::varchar(128) AS fktable_name, " + n +
          "(fa.attname::text)::varchar(128) AS fkcolumn_name, k.i::smallint AS key_seq, (CASE "
          "con.confupdtype " +
          rule + " AS update_rule, (CASE con.confdeltype " + rule + " AS delete_rule, " + n +
          "(con.conname::text)::varchar(128) AS fk_name, " + n +
          "(pk.conname::text)::varchar(128) AS pk_name FROM pg_constraint con JOIN pg_class ft "
          "ON ft.oid = con.conrelid JOIN pg_namespace fn ON fn.oid = ft.relnamespace JOIN "
          "pg_class pt ON pt.oid = con.confrelid JOIN pg_namespace pn ON pn.oid = "
          "pt.relnamespace CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY "
          "k(fnum, pnum, i) JOIN pg_attribute fa ON fa.attrelid = ft.oid AND fa.attnum = k.fnum "
          "JOIN pg_attribute pa ON pa.attrelid = pt.oid AND pa.attnum = k.pnum LEFT JOIN "
          "pg_constraint pk ON pk.conindid = con.conindid AND pk.contype IN ('p', 'u') AND "
          "pk.conrelid = con.confrelid WHERE con.contype = 'f' AND ($5::int = 0 OR (" +
          SchemaIs("pn.nspname", 1) + " AND " + n +
          "(pt.relname::text) = $2)) AND ($6::int = 0 "
          "OR (" +
          SchemaIs("fn.nspname", 3) + " AND " + n + "(ft.relname::text) = $4)) ORDER BY " +
          (byParent && !byChild ? "6, 7, 12, 9" : "2, 3, 12, 9");
    // The order has to follow $1 to $6 in the query: parent schema and table, child schema and
    // table, then the two flags.
    parameters = {Text(arg(1)),
                  Text(arg(2)),
                  Text(arg(4)),
                  Text(arg(5)),
                  Value{std::string(byParent ? "1" : "0"), false},
                  Value{std::string(byChild ? "1" : "0"), false}};
    return true;
  }
  if (function == "SQLTablePrivileges") {
    // The schema has to match exactly, while the table is a LIKE pattern. The inner columns are
    // cast to text so that both halves of the UNION have the same types. The order is by schema,
    // table and privilege.
    sql = "SELECT NULL::varchar(128) AS table_qualifier, " + n +
          "(table_schema::text)::varchar(128) AS table_owner, " + n +
          "(table_name::text)::varchar(128) AS table_name, " + n +
          "(grantor::text)::varchar(128) AS grantor, " + n +
          "(grantee::text)::varchar(128) AS grantee, privilege_type::varchar(128) AS privilege, "
          "is_grantable::varchar(3) AS is_grantable FROM (SELECT table_schema::text, "
          "table_name::text, grantor::text, grantee::text, privilege_type::text, "
          "is_grantable::text FROM information_schema.table_privileges UNION ALL "
          // The owner of a table holds CONTROL on it, as its creator does on DB2.
          "SELECT ns.nspname::text, c.relname::text, pg_get_userbyid(c.relowner)::text, "
          "pg_get_userbyid(c.relowner)::text, 'CONTROL', 'YES' FROM pg_class c JOIN pg_namespace "
          "ns ON ns.oid = c.relnamespace WHERE c.relkind IN ('r', 'v', 'p')) p(table_schema, "
          "table_name, grantor, grantee, privilege_type, is_grantable) WHERE " +
          SchemaIs("table_schema", 1) + " AND " + n + "(table_name::text) LIKE $2 ORDER BY 2, 3, 6";
    parameters = {Text(arg(1)), Text(arg(2))};
    return true;
  }
  if (function == "SQLGetTypeInfo") {
    sql = kTypeInfo;
    // Without an argument the type is 0, which lists all of them.
    parameters = {Value{arg(0).value_or("0"), false}};
    return true;
  }
  if (function == "SQLSpecialColumns") {
    // WHERE false gives the columns without any row, so the client gets an empty result and not an
    // error. The query has no parameters, and the list is left as it was passed in.
    sql =
        "SELECT NULL::smallint AS scope, NULL::varchar(128) AS column_name, NULL::smallint AS "
        "data_type, NULL::varchar(128) AS type_name, NULL::integer AS precision, NULL::integer "
        "AS length, NULL::smallint AS scale, NULL::smallint AS pseudo_column WHERE false";
    return true;
  }
  if (function == "SQLProcedures" || function == "SQLProcedureColumns" ||
      function == "SQLColumnPrivileges") {
    // These functions also succeed with an empty result and share one query.
    sql =
        "SELECT NULL::varchar(128) AS qualifier, NULL::varchar(128) AS owner, "
        "NULL::varchar(128) AS name WHERE false";
    return true;
  }
  (void)kClob;
  // Neither the SQL nor the parameters have been touched at this point.
  return false;
}

// Affects the primary key queries that any connection builds from now on, until it is set again.
void Dialect::SetUnnamedKeys(bool on) { unnamedKeys = on; }

bool ClientDialect::Accepts(const Binding& binding, const Value& value, Diagnostic& refusal) const {
  // NULL has no bytes and passes. The limit itself is still allowed: 32700 bytes are accepted and
  // 32701 are refused.
  if (binding.sqlType != kLongVarBinary || !value.bytes ||
      value.bytes->size() <= kLongVarBinaryLimit)
    return true;
  // Filled in only on refusal; an accepted value leaves the diagnostic as it was.
  refusal = {"22001", "The value of a LONG VARCHAR FOR BIT DATA parameter is too long.", -302};
  return false;
}

}  // namespace standin::db2

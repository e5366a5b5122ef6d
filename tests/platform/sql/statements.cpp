/*
 * Pairs SQL text with the exact tree expected from the parser, in the notation of TreeText. A rule
 * is written as its number with its children after it, in round brackets for a sequence and square
 * ones for a comma list. Names start with $, integers with # and other numbers with %, while
 * strings stand in single quotes. One table holds whole statements, the other only conditions,
 * which need kConditionPrefix in front before they can be parsed. Because the trees are compared
 * as text, a change to the grammar's rules or to TreeText's notation has to be carried into both
 * tables.
 */
#include "statements.h"

namespace kyr::test {

// Numbers are rule numbers: 100 Empty (written ~), 101 table expression, 102 FROM, 103 list,
// 104 HAVING, 105 GROUP BY, 106 ORDER BY, 107 term, 108 column name, 109 dotted name, 110 AS
// alias, 111 ESCAPE, 112 VALUES, 113 assignment, 114 CURRENT OF, 115 call root, 116 return
// value, 117 escape content, 118 BETWEEN, 119 IN, 120 EXISTS, 121 arithmetic, 122 sign,
// 123 parentheses.
const std::vector<ShapeCase>& StatementShapes() {
  // Optional parts mostly keep their place as ~, so children can be found by index. A table
  // expression here has five: FROM, WHERE, GROUP BY, HAVING and ORDER BY, and `SELECT a FROM t`
  // fills the last four with ~. Other shapes do vary: a table alone is 4($t), but with an alias or
  // inside a join it is wrapped, as in 3(4($a) ~ ~ ~), and a plain JOIN has an empty 49(). Joins
  // and unions nest to the left, and an ORDER BY after a union sits inside the last SELECT.
  // CURRENT OF changes the root rule, from 31 to 30 for UPDATE and from 29 to 28 for DELETE.
  static const std::vector<ShapeCase> cases = {
      {"SELECT a, t.b FROM t WHERE a = 1",
       "0(SELECT ~ 21[43(8($a) ~) 43(8($t . 108:b($b)) ~)] "
       "101(102(FROM 103[4($t)]) 13(WHERE 16(8($a) = #1)) ~ ~ ~))"},
      {"SELECT DISTINCT * FROM t GROUP BY a, b HAVING COUNT(*) > 1 ORDER BY a DESC, 2",
       "0(SELECT DISTINCT 21(*) 101(102(FROM 103[4($t)]) ~ 105(GROUP BY 103[8($a) 8($b)]) "
       "104(HAVING 16(25($COUNT \"(\" ~ * \")\") > #1)) "
       "106(ORDER BY 103[107(8($a) DESC) 107(#2 ~)])))"},
      {"SELECT ALL t.*, s.t.*, a AS x, b y, 1 FROM s.t t",
       "0(SELECT ALL 21[42(109($t) . *) 42(109($s . $t) . *) 43(8($a) 110(AS $x)) "
       "43(8($b) $y) 43(#1 ~)] 101(102(FROM 103[3(4($s . $t) ~ $t ~)]) ~ ~ ~ ~))"},
      {"SELECT c.s.t.x, s.t.y FROM c.s.t AS u, v ORDER BY x ASC",
       "0(SELECT ~ 21[43(8($c . $s . $t . 108:x($x)) ~) 43(8($s . $t . 108:y($y)) ~)] "
       "101(102(FROM 103[3(4($c . $s . $t) AS $u ~) 4($v)]) ~ ~ ~ "
       "106(ORDER BY 103[107(8($x) ASC)])))"},
      {"SELECT a FROM t UNION ALL SELECT b FROM u UNION SELECT c FROM v ORDER BY 1",
       "69(69(0(SELECT ~ 21[43(8($a) ~)] 101(102(FROM 103[4($t)]) ~ ~ ~ ~)) UNION ALL "
       "0(SELECT ~ 21[43(8($b) ~)] 101(102(FROM 103[4($u)]) ~ ~ ~ ~))) UNION ~ "
       "0(SELECT ~ 21[43(8($c) ~)] 101(102(FROM 103[4($v)]) ~ ~ ~ "
       "106(ORDER BY 103[107(#1 ~)]))))"},
      {"SELECT * FROM a INNER JOIN b ON a.k = b.k LEFT OUTER JOIN c x ON b.j = x.j",
       "0(SELECT ~ 21(*) 101(102(FROM 103[40(40(3(4($a) ~ ~ ~) 49(INNER) JOIN "
       "3(4($b) ~ ~ ~) 60(ON 16(8($a . 108:k($k)) = 8($b . 108:k($k))))) "
       "49(70(LEFT) OUTER) JOIN 3(4($c) ~ $x ~) "
       "60(ON 16(8($b . 108:j($j)) = 8($x . 108:j($j)))))]) ~ ~ ~ ~))"},
      {"SELECT * FROM a RIGHT JOIN b ON x = y, c FULL JOIN d ON x = y, e JOIN f AS g ON x = y",
       "0(SELECT ~ 21(*) 101(102(FROM 103["
       "40(3(4($a) ~ ~ ~) 49(70(RIGHT) ~) JOIN 3(4($b) ~ ~ ~) 60(ON 16(8($x) = 8($y)))) "
       "40(3(4($c) ~ ~ ~) 49(70(FULL) ~) JOIN 3(4($d) ~ ~ ~) 60(ON 16(8($x) = 8($y)))) "
       "40(3(4($e) ~ ~ ~) 49() JOIN 3(4($f) AS $g ~) 60(ON 16(8($x) = 8($y))))]) ~ ~ ~ ~))"},
      {"SELECT * FROM a NATURAL JOIN b CROSS JOIN c, d NATURAL LEFT JOIN e",
       "0(SELECT ~ 21(*) 101(102(FROM 103["
       "41(40(3(4($a) ~ ~ ~) NATURAL 49() JOIN 3(4($b) ~ ~ ~)) CROSS JOIN 3(4($c) ~ ~ ~) ~) "
       "40(3(4($d) ~ ~ ~) NATURAL 49(70(LEFT) ~) JOIN 3(4($e) ~ ~ ~))]) ~ ~ ~ ~))"},
      {"SELECT * FROM ((a JOIN b ON x = y)), {oj (c LEFT JOIN d ON x = y)}, "
       "(a JOIN b ON x = y) JOIN c ON x = y",
       "0(SELECT ~ 21(*) 101(102(FROM 103["
       "61(\"(\" 40(3(4($a) ~ ~ ~) 49() JOIN 3(4($b) ~ ~ ~) 60(ON 16(8($x) = 8($y)))) \")\") "
       "3(\"{\" OJ 40(3(4($c) ~ ~ ~) 49(70(LEFT) ~) JOIN 3(4($d) ~ ~ ~) "
       "60(ON 16(8($x) = 8($y)))) \"}\") "
       "40(61(\"(\" 40(3(4($a) ~ ~ ~) 49() JOIN 3(4($b) ~ ~ ~) 60(ON 16(8($x) = 8($y)))) "
       "\")\") 49() JOIN 3(4($c) ~ ~ ~) 60(ON 16(8($x) = 8($y))))]) ~ ~ ~ ~))"},
      {"SELECT * FROM {oj a LEFT JOIN b ON x = y} JOIN c ON x = y",
       "0(SELECT ~ 21(*) 101(102(FROM 103[40(3(\"{\" OJ 40(3(4($a) ~ ~ ~) 49(70(LEFT) ~) JOIN "
       "3(4($b) ~ ~ ~) 60(ON 16(8($x) = 8($y)))) \"}\") 49() JOIN 3(4($c) ~ ~ ~) "
       "60(ON 16(8($x) = 8($y))))]) ~ ~ ~ ~))"},
      {"SELECT * FROM (SELECT a FROM t) AS d, (SELECT b FROM u) e JOIN t ON x = y",
       "0(SELECT ~ 21(*) 101(102(FROM 103["
       "3(\"(\" 0(SELECT ~ 21[43(8($a) ~)] 101(102(FROM 103[4($t)]) ~ ~ ~ ~)) \")\" AS $d ~) "
       "40(3(\"(\" 0(SELECT ~ 21[43(8($b) ~)] 101(102(FROM 103[4($u)]) ~ ~ ~ ~)) \")\" ~ $e ~) "
       "49() JOIN 3(4($t) ~ ~ ~) 60(ON 16(8($x) = 8($y))))]) ~ ~ ~ ~))"},
      {"INSERT INTO s.t (a, \"B\") VALUES (1, 'x'), (?, NULL)",
       "35(INSERT INTO 4($s . $t) 123(\"(\" 103[$a $\"B\"] \")\") "
       "112(VALUES 103[123(\"(\" 103[#1 'x'] \")\") 123(\"(\" 103[24(?) NULL] \")\")]))"},
      {"INSERT INTO t VALUES (1)",
       "35(INSERT INTO 4($t) ~ 112(VALUES 103[123(\"(\" 103[#1] \")\")]))"},
      {"INSERT INTO t SELECT a FROM u",
       "35(INSERT INTO 4($t) ~ 0(SELECT ~ 21[43(8($a) ~)] 101(102(FROM 103[4($u)]) ~ ~ ~ ~)))"},
      {"UPDATE t SET a = 1, b = :p WHERE c = 2",
       "31(UPDATE 4($t) SET 103[113($a = #1) 113($b = 24(: $p))] 13(WHERE 16(8($c) = #2)))"},
      {"UPDATE t SET a = NULL", "31(UPDATE 4($t) SET 103[113($a = NULL)] ~)"},
      {"UPDATE t SET a = 1 WHERE CURRENT OF c1",
       "30(UPDATE 4($t) SET 103[113($a = #1)] 114(WHERE CURRENT OF $c1))"},
      {"DELETE FROM t WHERE a = [p x]",
       "29(DELETE FROM 4($t) 13(WHERE 16(8($a) = 24(\"[\" $<p x> \"]\"))))"},
      {"DELETE FROM t", "29(DELETE FROM 4($t) ~)"},
      {"DELETE FROM t WHERE CURRENT OF c", "28(DELETE FROM 4($t) 114(WHERE CURRENT OF $c))"},
      {"{call p}", "115(\"{\" 54(~ CALL 109($p) ~) \"}\")"},
      {"{? = CALL s.p(1, ?)}",
       "115(\"{\" 54(116(24(?) =) CALL 109($s . $p) 123(\"(\" 67[#1 24(?)] \")\")) \"}\")"},
      {"{CALL p()}", "115(\"{\" 54(~ CALL 109($p) 123(\"(\" 67[] \")\")) \"}\")"},
      // What the engine itself writes.
      {"Select * FROM \"T\" WHERE 0 = 1 ",
       "0(SELECT ~ 21(*) 101(102(FROM 103[4($\"T\")]) 13(WHERE 16(#0 = #1)) ~ ~ ~))"},
      {"INSERT INTO \"T\" (\"A\",\"B\") VALUES (?,?)",
       "35(INSERT INTO 4($\"T\") 123(\"(\" 103[$\"A\" $\"B\"] \")\") "
       "112(VALUES 103[123(\"(\" 103[24(?) 24(?)] \")\")]))"},
      {"SELECT \"NAME\",a1 + 1 AS \"S\" FROM \"T\" WHERE \"ID\" = ? AND \"K\" IS NULL",
       "0(SELECT ~ 21[43(8($\"NAME\") ~) 43(121(8($a1) + #1) 110(AS $\"S\"))] "
       "101(102(FROM 103[4($\"T\")]) 13(WHERE 46(16(8($\"ID\") = 24(?)) AND "
       "20(8($\"K\") IS NULL))) ~ ~ ~))"},
      {"SELECT NAME FROM T WHERE ID = ?",
       "0(SELECT ~ 21[43(8($NAME) ~)] 101(102(FROM 103[4($T)]) 13(WHERE 16(8($ID) = 24(?))) "
       "~ ~ ~))"},
      {"SELECT MAX(ID),MAX(X) FROM T",
       "0(SELECT ~ 21[43(25($MAX \"(\" ~ 8($ID) \")\") ~) 43(25($MAX \"(\" ~ 8($X) \")\") ~)] "
       "101(102(FROM 103[4($T)]) ~ ~ ~ ~))"},
      {"UPDATE T SET NAME = ? WHERE ID = ?",
       "31(UPDATE 4($T) SET 103[113($NAME = 24(?))] 13(WHERE 16(8($ID) = 24(?))))"},
      {"DELETE FROM T WHERE ID = ?", "29(DELETE FROM 4($T) 13(WHERE 16(8($ID) = 24(?))))"},
      {"INSERT INTO T (NAME) VALUES (?)",
       "35(INSERT INTO 4($T) 123(\"(\" 103[$NAME] \")\") "
       "112(VALUES 103[123(\"(\" 103[24(?)] \")\")]))"},
      {"Select \"K\" FROM \"T\" ORDER BY \"K\" ,\"[Bookmark]\"",
       "0(SELECT ~ 21[43(8($\"K\") ~)] 101(102(FROM 103[4($\"T\")]) ~ ~ ~ "
       "106(ORDER BY 103[107(8($\"K\") ~) 107(8($\"[Bookmark]\") ~)])))"},
      {"SELECT * FROM T WHERE A = :x AND B = ? AND D = [y]",
       "0(SELECT ~ 21(*) 101(102(FROM 103[4($T)]) 13(WHERE 46(46(16(8($A) = 24(: $x)) AND "
       "16(8($B) = 24(?))) AND 16(8($D) = 24(\"[\" $y \"]\")))) ~ ~ ~))"},
      {"SELECT a.X FROM T1 a INNER JOIN T2 b ON a.ID = b.ID WHERE a.Y = 1",
       "0(SELECT ~ 21[43(8($a . 108:X($X)) ~)] 101(102(FROM 103[40(3(4($T1) ~ $a ~) "
       "49(INNER) JOIN 3(4($T2) ~ $b ~) 60(ON 16(8($a . 108:ID($ID)) = "
       "8($b . 108:ID($ID)))))]) 13(WHERE 16(8($a . 108:Y($Y)) = #1)) ~ ~ ~))"},
  };
  // The table is built on the first call and lives until the program ends, so callers may keep the
  // reference. Its string views point at literals, which last as long. When reading a failed case,
  // note that the last part of a qualified column is wrapped in a rule that carries the name as
  // its own text: t.b is 8($t . 108:b($b)), while plain b is 8($b). Keywords come out in capitals
  // however they were typed, so `Select` is SELECT and `oj` is OJ, but names keep their case.
  return cases;
}

// Each tree here is the condition alone, the part that follows the WHERE keyword in the parsed
// statement. Nesting shows precedence: in `a = 1 OR b = 2 AND c = 3` the AND (46) lies inside the
// OR (15), and `NOT a = 1 AND b` puts only the comparison under NOT (62). Equal operators group to
// the left, so `a OR b OR c` is 15(15(a b) c) with the OR keywords between. Parentheses from the
// source stay as rule 47, even when doubled as in `((a))`. The AND of a BETWEEN belongs to rule
// 118 and does not join conditions.
const std::vector<ShapeCase>& ConditionShapes() {
  // Some tokens differ from the source. `!=` becomes <>, `1.` becomes 1.0 and `1.e5` becomes
  // 1.0e5, backticks turn into a quoted name, and comments vanish. A sign directly before a number
  // may be part of it: in `a = 1 + 2 * 3 - 4` the minus is an operator on #4, but in `a = - -3`
  // the outer minus is a sign rule (122) over the single token #-3. NOT has a slot of its own,
  // else ~, in LIKE, BETWEEN and IN, whereas IS NOT NULL simply has one child more than IS NULL.
  // Rule 62 holds its operand without the keyword.
  static const std::vector<ShapeCase> cases = {
      {"a = 1 OR b = 2 AND c = 3", "15(16(8($a) = #1) OR 46(16(8($b) = #2) AND 16(8($c) = #3)))"},
      {"a OR b OR c", "15(15(8($a) OR 8($b)) OR 8($c))"},
      {"a AND b AND c", "46(46(8($a) AND 8($b)) AND 8($c))"},
      {"NOT a = 1 AND b", "46(62(16(8($a) = #1)) AND 8($b))"},
      {"not NOT a", "62(62(8($a)))"},
      {"(a = 1 OR b = 2) AND c",
       "46(47(\"(\" 15(16(8($a) = #1) OR 16(8($b) = #2)) \")\") AND 8($c))"},
      {"TRUE", "TRUE"},
      {"FALSE OR x", "15(FALSE OR 8($x))"},
      {"a < 1 AND b > 2 AND c <= 3 AND d >= 4 AND e <> 5 AND f != 6",
       "46(46(46(46(46(16(8($a) < #1) AND 16(8($b) > #2)) AND 16(8($c) <= #3)) AND "
       "16(8($d) >= #4)) AND 16(8($e) <> #5)) AND 16(8($f) <> #6))"},
      {"a LIKE 'x%' ESCAPE '\\' AND b NOT LIKE ?",
       "46(18(8($a) ~ LIKE 'x%' 111(ESCAPE '\\')) AND 18(8($b) NOT LIKE 24(?) ~))"},
      {"a IS NULL OR b is not null", "15(20(8($a) IS NULL) OR 20(8($b) IS NOT NULL))"},
      {"a BETWEEN 1 AND 2 AND b NOT BETWEEN c AND d",
       "46(118(8($a) ~ BETWEEN #1 AND #2) AND 118(8($b) NOT BETWEEN 8($c) AND 8($d)))"},
      {"a IN (1) AND b NOT IN (SELECT c FROM u)",
       "46(119(8($a) ~ IN 123(\"(\" 103[#1] \")\")) AND 119(8($b) NOT IN 123(\"(\" "
       "0(SELECT ~ 21[43(8($c) ~)] 101(102(FROM 103[4($u)]) ~ ~ ~ ~)) \")\")))"},
      {"EXISTS (SELECT * FROM u) AND NOT EXISTS (SELECT * FROM v)",
       "46(120(EXISTS 123(\"(\" 0(SELECT ~ 21(*) 101(102(FROM 103[4($u)]) ~ ~ ~ ~)) \")\")) "
       "AND 62(120(EXISTS 123(\"(\" 0(SELECT ~ 21(*) 101(102(FROM 103[4($v)]) ~ ~ ~ ~)) "
       "\")\"))))"},
      {"a = 1 + 2 * 3 - 4", "16(8($a) = 121(121(#1 + 121(#2 * #3)) - #4))"},
      {"a = -3.5 + - b - +2 * -(c) / 2",
       "16(8($a) = 121(121(%-3.5 + 122(- 8($b))) - "
       "121(121(#+2 * 122(- 47(\"(\" 8($c) \")\"))) / #2)))"},
      {"a = - -3", "16(8($a) = 122(- #-3))"},
      {"a = 1. AND b = .5e3 AND c = 1E-2 AND d = 1.e5",
       "46(46(46(16(8($a) = %1.0) AND 16(8($b) = %.5e3)) AND 16(8($c) = %1E-2)) AND "
       "16(8($d) = %1.0e5))"},
      {"a || 'x' = b", "16(121(8($a) || 'x') = 8($b))"},
      {"a = (SELECT MAX(b) FROM u)",
       "16(8($a) = 123(\"(\" 0(SELECT ~ 21[43(25($MAX \"(\" ~ 8($b) \")\") ~)] "
       "101(102(FROM 103[4($u)]) ~ ~ ~ ~)) \")\"))"},
      {"a = ? AND b = :x AND c = [y]",
       "46(46(16(8($a) = 24(?)) AND 16(8($b) = 24(: $x))) AND 16(8($c) = 24(\"[\" $y \"]\")))"},
      {"UCASE(a) = LEFT(b, 2) AND f() = {fn RIGHT(c, 1)}",
       "46(16(45($UCASE \"(\" 67[8($a)] \")\") = 45($LEFT \"(\" 67[8($b) #2] \")\")) AND "
       "16(45($f \"(\" 67[] \")\") = 45(\"{\" 117(FN 45($RIGHT \"(\" 67[8($c) #1] \")\")) "
       "\"}\")))"},
      {"d = {d '2000-01-01'} OR t = {T '10:00:00'} OR ts = {ts '2000-01-01 10:00:00'}",
       "15(15(16(8($d) = 45(\"{\" 117(D '2000-01-01') \"}\")) OR "
       "16(8($t) = 45(\"{\" 117(T '10:00:00') \"}\"))) OR "
       "16(8($ts) = 45(\"{\" 117(TS '2000-01-01 10:00:00') \"}\")))"},
      {"COUNT(DISTINCT a) > SUM(ALL b) OR count(*) = 0",
       "15(16(25($COUNT \"(\" DISTINCT 8($a) \")\") > 25($SUM \"(\" ALL 8($b) \")\")) OR "
       "16(25($count \"(\" ~ * \")\") = #0))"},
      {"\"a b\".\"c\"\"d\" = `x` AND \"COUNT\"(a) = 1",
       "46(16(8($\"a b\" . 108:c\"d($\"c\"\"d\")) = 8($\"x\")) AND "
       "16(45($\"COUNT\" \"(\" 67[8($a)] \")\") = #1))"},
      {"(a + 1) * 2 > 3", "16(121(47(\"(\" 121(8($a) + #1) \")\") * #2) > #3)"},
      {"((a))", "47(\"(\" 47(\"(\" 8($a) \")\") \")\")"},
      {"größe = 'Straße' AND 'it''s' = b", "46(16(8($größe) = 'Straße') AND 16('it''s' = 8($b)))"},
      {"a /* note */ = -- to the end\n 1", "16(8($a) = #1)"},
  };
  // Function calls are told apart by name and quoting. COUNT, SUM and MAX give rule 25, with a
  // slot for DISTINCT or ALL, but the quoted "COUNT"(a) is an ordinary call, rule 45, with its
  // arguments in list 67. LEFT and RIGHT are keywords in a join and names in a call. TreeText
  // marks a faulty node with an exclamation mark and a word, such as !id or !parent; no expected
  // tree contains one, so such a node fails its case even when the shape is right.
  return cases;
}

}  // namespace kyr::test

// Statements that do not parse: every error is engine error 11949 with the message letter for
// letter, and the statement tells at which token of the text parsing stopped.

#include <string>

#include "sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

// A row of the error tables: a statement text together with the error that parsing it must raise.
// The rows are written as braced lists inside the ExpectErrors calls, so a new case is one more
// row and needs no further code. The fields are filled by position, which means their order here
// has to match the order in each row.
struct ErrorCase {
    // Positions count from the first character of this text, leading blanks included: in "
    // 'SELECT' * FROM t" the quoted word starts at 2. Changing a text therefore usually means
    // recounting its position.
    const char* text;
    // Holds the message without its common prefix, which ExpectErrors puts in front before it
    // compares.
    const char* message;  // after "SQL error - "
    // Zero-based offset at which parsing stood when the error was raised. Often this is the start
    // of the offending token: in "SELECT a b c FROM t" the c is at 11. A check that first reads a
    // whole name, number or expression reports the token after it instead. Where the text has run
    // out, the position equals its length, such as 21 for "SELECT * FROM t WHERE".
    int position;
};

// Feeds each text to the given member function and compares the code, message and position of the
// error it returns. The function arrives as a pointer to a member of SqlStatementTest and is
// called on the fixture passed as test, so the same loop serves each table in this group of tests.
void ExpectErrors(SqlStatementTest& test, std::initializer_list<ErrorCase> cases,
                  RaisedError (SqlStatementTest::*parse)(std::string_view)) {
    // The array behind the initializer list lives until the call to ExpectErrors ends, so a
    // reference to each row is enough here. Neither the list nor a row may be kept beyond the
    // call.
    for (const ErrorCase& c : cases) {
        // Adds the statement text to any failure reported in this pass of the loop. Without it a
        // mismatch would point at the shared lines below and not tell which row failed. The trace
        // ends with the loop body, so it never names an earlier row.
        SCOPED_TRACE(c.text);
        // The parentheses around test.*parse are required, because a function call binds more
        // tightly than the .* operator.
        const RaisedError error = (test.*parse)(c.text);
        // The three expectations are non-fatal: a wrong row reports every part that differs, and
        // the rows after it are still checked.
        EXPECT_EQ(error.Code, 11949);
        // The prefix is made a std::string first, since two plain character pointers cannot be
        // joined with +. The comparison is exact, so spacing, quotes and letter case in a row all
        // count.
        EXPECT_EQ(error.Message, std::string("SQL error - ") + c.message);
        EXPECT_EQ(error.Position, c.position);
    }
}

// Brings ParseError into a public section so that the tests can write
// &StatementErrorsTest::ParseError. The using-declaration leaves the member in its base class, so
// the pointer still has the type of a SqlStatementTest member, which is what ExpectErrors takes.
class StatementErrorsTest : public SqlStatementTest {
public:
    using SqlStatementTest::ParseError;
};

// Follows a SELECT from its first keyword to its end, with one or more rows for most clauses.
// Correlation names are compared without regard to case: in "a x JOIN b X" the second name clashes
// with the first, and the message spells it as written there, X. The name has already been read by
// then, so the position is 27, the start of ON, and not 25.
TEST_F(StatementErrorsTest, DispatchAndSelect) {
    // Expression errors stop at different places. A forbidden parameter is reported at the
    // question mark, 7 in "SELECT ? FROM t", while nested aggregates are found after the whole
    // expression: "SELECT SUM(COUNT(a)) FROM t" gives 21, the start of FROM. Inside a sub-select
    // the offset still counts from the start of the outer text, so the parenthesis after the inner
    // WHERE is at 49. Option order matters too: after NOJOINOPTIMIZE the statement must end, and a
    // following WITH LOCKS fails at 31.
    ExpectErrors(
        *this,
        {
            {"",
             "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected, "
             "instead found ''",
             0},
            {"  'SELECT' * FROM t",
             "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP "
             "keyword expected, instead found 'SELECT'",
             2},
            {"CREATE VIEW v", "TABLE or INDEX keyword expected, instead found 'VIEW'", 7},
            {"ALTER INDEX i", "TABLE keyword expected, instead found 'INDEX'", 6},
            {"DROP VIEW v", "TABLE or INDEX keyword expected, instead found 'VIEW'", 5},
            {"SELECT * FROM a, a", "Duplicate table correlation name 'a' found in source tables",
             18},
            {"SELECT * FROM a x JOIN b X ON x.k = X.k",
             "Duplicate table correlation name 'X' found in source tables", 27},
            {"SELECT * FROM a FULL JOIN b ON a.x = b.x",
             "Full outer joins are currently not supported in OSTREL SQL SELECT statements", 16},
            {"SELECT a b c FROM t", "FROM keyword expected, instead found 'c'", 11},
            {"SELECT a AS 1 FROM t",
             "Symbol or string expected after AS keyword, instead found '1'", 12},
            {"SELECT a AS t.( FROM t",
             "Symbol or string expected after table correlation name, instead found '('", 14},
            {"SELECT * INTO 1 FROM t",
             "Result table name expected in INTO clause, instead found '1'", 14},
            {"SELECT * INTO MEMORY 5 FROM t",
             "Result table name expected in INTO MEMORY clause, instead found '5'", 21},
            {"SELECT * FROM 5", "Table name expected after FROM keyword, instead found '5'", 14},
            {"SELECT * FROM t AS 5",
             "Symbol or string expected after AS keyword, instead found '5'", 19},
            {"SELECT * FROM a INNER b",
             "JOIN keyword expected after INNER keyword, instead found 'b'", 22},
            {"SELECT * FROM a LEFT OUTER b",
             "JOIN keyword expected after LEFT or OUTER keyword, instead found 'b'", 27},
            {"SELECT * FROM a RIGHT b",
             "JOIN keyword expected after RIGHT or OUTER keyword, instead found 'b'", 22},
            {"SELECT * FROM a JOIN 1", "Table name expected after JOIN keyword, instead found '1'",
             21},
            {"SELECT * FROM a JOIN b x USING",
             "ON keyword expected in JOIN clause, instead found 'USING'", 25},
            {"SELECT * FROM t GROUP a",
             "BY keyword expected after GROUP keyword, instead found 'a'", 22},
            {"SELECT * FROM t GROUP BY 1.5",
             "Column name or column number expected in GROUP BY clause, instead found '1.5'", 25},
            {"SELECT * FROM t GROUP BY a.(",
             "Column name or column number expected in GROUP BY clause, instead found '('", 27},
            {"SELECT * FROM t ORDER a",
             "BY keyword expected after ORDER keyword, instead found 'a'", 22},
            {"SELECT * FROM t ORDER BY ?",
             "Column name or column number expected in ORDER BY clause, instead found '?'", 25},
            {"SELECT * FROM t WITH a",
             "LOCKS keyword expected after WITH keyword, instead found 'a'", 21},
            {"SELECT * FROM t LANGUAGE 'Klingon'",
             "Invalid language constant 'Klingon' specified after LANGUAGE keyword", 25},
            {"SELECT * FROM t LANGUAGE 'German (Standard)' SORT 'Phone'",
             "Invalid sort constant 'Phone' specified after SORT keyword", 50},
            {"SELECT * FROM t ENCRYPTED 'x'",
             "WITH keyword expected after ENCRYPTED keyword, instead found 'x'", 26},
            {"SELECT * FROM t x y", "End of SELECT statement expected, instead found 'y'", 18},
            {"SELECT * FROM t NOJOINOPTIMIZE WITH LOCKS",
             "End of SELECT statement expected, instead found 'WITH'", 31},
            {"SELECT SUM(COUNT(a)) FROM t", "Aggregate functions cannot be nested", 21},
            {"SELECT SUM(a) + 1 FROM t", "Aggregate functions cannot be used within expressions",
             18},
            {"SELECT ? FROM t", "Parameters are not allowed in source column expression", 7},
            {"SELECT a FROM t GROUP BY a HAVING b = ?",
             "Parameters are not allowed in HAVING clause", 38},
            {"SELECT a FROM t HAVING b LIKE 'x'",
             "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in HAVING "
             "clause",
             25},
            {"SELECT * FROM a JOIN b ON a.x IN (SELECT y FROM c)",
             "Sub-select queries are not allowed in WHERE or JOIN clause", 34},
            {"SELECT * FROM t WHERE",
             "Unknown or unexpected symbol '' found in WHERE or JOIN clause", 21},
            {"SELECT * FROM t WHERE f > 1.8e308",
             "Floating-point constant must be within the range of -1.7976931348623157E308 to "
             "1.7976931348623157E308, instead found '1.8e308' in WHERE or JOIN clause",
             26},
            {"SELECT * FROM t WHERE a IN (SELECT b FROM s WHERE) AND c = 1",
             "Unknown or unexpected symbol ')' found in WHERE or JOIN clause", 49},
            {"SELECT * FROM t WHERE a IN (SELECT b FROM s) AND",
             "Unknown or unexpected symbol '' found in WHERE or JOIN clause", 48},
        },
        &StatementErrorsTest::ParseError);
}

// Covers the statements that change rows. The embedded SELECT of an INSERT does not check for its
// own end: leftover text is reported as "End of INSERT statement expected", as for the y at 32 in
// "INSERT INTO t SELECT * FROM s x y". The row that expects VALUES or SELECT has two blanks before
// "keyword"; they belong to the compared text, and removing one makes the row fail.
TEST_F(StatementErrorsTest, InsertUpdateDelete) {
    // COMMIT INTERVAL takes a signed number and checks it after reading it. In "UPDATE t SET a = 1
    // COMMIT INTERVAL -5" the number fills offsets 35 and 36, so the error is at 37. A quoted 'x'
    // is read as 0 and fails the same check at 38, whereas a missing number is a different error.
    // NOAUTOINC has to come before COMMIT INTERVAL, and DELETE does not take it at all. An
    // unquoted keyword such as NOJOINOPTIMIZE is not taken as a correlation name either, so DELETE
    // stops at it.
    ExpectErrors(
        *this,
        {
            {"INSERT t VALUES (1)", "INTO keyword expected, instead found 't'", 7},
            {"INSERT INTO (a) VALUES (1)",
             "Table name expected after INTO clause, instead found '('", 12},
            {"INSERT INTO MEMORY 5", "Table name expected after INTO keyword, instead found '5'",
             19},
            {"INSERT INTO t (a VALUES (1)",
             "Right parentheses expected after list of table columns, instead found 'VALUES'", 17},
            {"INSERT INTO t VALUES 1",
             "Left parentheses expected after VALUES keyword, instead found '1'", 21},
            {"INSERT INTO t VALUES (1",
             "Right parentheses expected after list of values, instead found ''", 23},
            {"INSERT INTO t x y", "VALUES or SELECT  keyword expected, instead found 'y'", 16},
            {"INSERT INTO t VALUES (1) COMMIT 5",
             "INTERVAL keyword expected after COMMIT keyword, instead found '5'", 32},
            {"INSERT INTO t VALUES (1) x", "End of INSERT statement expected, instead found 'x'",
             25},
            {"INSERT INTO t VALUES (1) COMMIT INTERVAL 5 NOAUTOINC",
             "End of INSERT statement expected, instead found 'NOAUTOINC'", 43},
            {"INSERT INTO t (?) VALUES (1)", "Parameters are not allowed in table column", 15},
            {"INSERT INTO t VALUES (a IN (SELECT b FROM s))",
             "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in value "
             "expression",
             24},
            {"INSERT INTO t SELECT * FROM s x y",
             "End of INSERT statement expected, instead found 'y'", 32},
            {"UPDATE t SET a = 1 COMMIT INTERVAL 0",
             "COMMIT INTERVAL specified (0) is invalid, it must be greater than 0", 36},
            {"UPDATE t SET a = 1 COMMIT INTERVAL 'x'",
             "COMMIT INTERVAL specified (0) is invalid, it must be greater than 0", 38},
            {"UPDATE t SET a = 1 COMMIT INTERVAL -5",
             "COMMIT INTERVAL specified (-5) is invalid, it must be greater than 0", 37},
            {"UPDATE t SET a = 1 COMMIT INTERVAL",
             "Unknown or unexpected symbol '' found in commit interval", 34},
            {"UPDATE 5 SET a = 1", "Table name expected, instead found '5'", 7},
            {"UPDATE MEMORY 5 SET a = 1", "Table name expected, instead found '5'", 14},
            {"UPDATE t a b", "SET keyword expected, instead found 'b'", 11},
            {"UPDATE t AS 5 SET a = 1",
             "Symbol or string expected after AS keyword, instead found '5'", 12},
            {"UPDATE t SET a 1",
             "Assignment (=) operator expected after column name, instead found '1'", 15},
            {"UPDATE t SET a + 1 = 2",
             "Assignment (=) operator expected after column name, instead found '+'", 15},
            {"UPDATE t SET a = 1 WHERE b = 2 x",
             "End of UPDATE statement expected, instead found 'x'", 31},
            {"DELETE t", "FROM keyword expected, instead found 't'", 7},
            {"DELETE FROM 5", "Table name expected, instead found '5'", 12},
            {"DELETE FROM t NOJOINOPTIMIZE",
             "End of DELETE statement expected, instead found 'NOJOINOPTIMIZE'", 14},
            {"DELETE FROM t x NOAUTOINC",
             "End of DELETE statement expected, instead found 'NOAUTOINC'", 16},
        },
        &StatementErrorsTest::ParseError);
}

// Covers the statements that define tables and indexes. Range checks on arguments run after the
// argument list is closed: in "CREATE TABLE t (a CHAR(251))" the number starts at 23, but the
// error is at 27, the outer right parenthesis. The version check works alike, so 70000 is reported
// at 51, just past the number. A wrong language constant, in contrast, is reported at its own
// start, 36 for 'None'.
TEST_F(StatementErrorsTest, DataDefinition) {
    // Some rows fail later than one might expect. In "CREATE INDEX ON t (a)" the word ON is taken
    // as the index name, so the parser misses the keyword ON at t, offset 16. In "DEFAULT -1" the
    // minus sign at 34 is taken as the value and the 1 at 35 is left over; a negative default has
    // to be quoted. Table options follow the primary key without a comma, so the comma at 42 ends
    // the list. LAST AUTOINC has to precede NOBACKUP.
    ExpectErrors(
        *this,
        {
            {"CREATE TABLE 5", "Table name expected after CREATE TABLE keywords, instead found '5'",
             13},
            {"CREATE TABLE MEMORY 5 (a INTEGER)", "Table name expected, instead found '5'", 20},
            {"CREATE TABLE t a INTEGER",
             "Left parentheses expected before list of table columns, instead found 'a'", 15},
            {"CREATE TABLE t (a)",
             "SQL data type keyword expected, instead found ')' in table column", 17},
            {"CREATE TABLE t (a CHAR(251))",
             "Length argument must be an integer greater than 0 and less than or equal to 250 in "
             "table column",
             27},
            {"CREATE TABLE t (a BLOB(0,8))",
             "BLOB type argument must be an integer greater than 0 and less than or equal to 7 in "
             "table column",
             27},
            {"CREATE TABLE t (a INTEGER NOT 5)",
             "NULL keyword expected after NOT keyword, instead found '5'", 30},
            {"CREATE TABLE t (a CHAR(5) CHARCASE MIXED)",
             "UPPER, LOWER, or NOCHANGE keyword expected after CHARCASE keyword, instead found "
             "'MIXED'",
             35},
            {"CREATE TABLE t (a INTEGER DEFAULT -1)",
             "Right parentheses expected after CREATE TABLE statement, instead found '1'", 35},
            {"CREATE TABLE t (a INTEGER, USER MINOR VERSION 2)",
             "MAJOR keyword expected after USER keyword, instead found 'MINOR'", 32},
            {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a), BLOB BLOCK SIZE 1024)",
             "Right parentheses expected after CREATE TABLE statement, instead found ','", 42},
            {"CREATE TABLE t (a INTEGER, PRIMARY (a))",
             "KEY keyword expected after PRIMARY keyword, instead found '('", 35},
            {"CREATE TABLE t (a INTEGER, UNIQUE KEY (a))",
             "PRIMARY keyword expected, instead found 'KEY'", 34},
            {"CREATE TABLE t (a INTEGER, PRIMARY KEY a)",
             "Left parentheses expected after KEY keyword, instead found 'a'", 39},
            {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a b))",
             "Right parentheses expected after primary key clause, instead found 'b'", 42},
            {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a) COMPRESS ALL)",
             "FULL, DUPBYTE, TRAILBYTE, or NONE keyword expected after COMPRESS keyword, instead "
             "found 'ALL'",
             52},
            {"CREATE TABLE t (a INTEGER, BLOB SIZE 5)",
             "BLOCK keyword expected after BLOB keyword, instead found 'SIZE'", 32},
            {"CREATE TABLE t (a INTEGER, BLOB BLOCK 5)",
             "SIZE keyword expected after BLOCK keyword, instead found '5'", 38},
            {"CREATE TABLE t (a INTEGER, BLOB BLOCK SIZE)",
             "Unknown or unexpected symbol ')' found in BLOB block size", 42},
            {"CREATE TABLE t (a INTEGER, USER MAJOR 5)",
             "VERSION keyword expected after MAJOR keyword, instead found '5'", 38},
            {"CREATE TABLE t (a INTEGER, USER MAJOR VERSION 1 USER MINOR 2)",
             "VERSION keyword expected after MINOR keyword, instead found '2'", 59},
            {"CREATE TABLE t (a INTEGER, USER MAJOR VERSION 70000)",
             "USER MAJOR VERSION specified (70000) is invalid, it must be between 0 and 65535", 51},
            {"CREATE TABLE t (a INTEGER, ENCRYPTED 'x')",
             "WITH keyword expected after ENCRYPTED keyword, instead found 'x'", 37},
            {"CREATE TABLE t (a INTEGER, LANGUAGE 'None')",
             "Invalid language constant 'None' specified after LANGUAGE keyword", 36},
            {"CREATE TABLE t (a INTEGER",
             "Right parentheses expected after CREATE TABLE statement, instead found ''", 25},
            {"CREATE TABLE t (a INTEGER) x",
             "End of CREATE TABLE statement expected, instead found 'x'", 27},
            {"CREATE INDEX ON t (a)", "ON keyword expected after index name, instead found 't'",
             16},
            {"CREATE UNIQUE i ON t (a)", "INDEX keyword expected, instead found 'i'", 14},
            {"CREATE INDEX 5 ON t (a)",
             "Index name expected after INDEX keyword, instead found '5'", 13},
            {"CREATE INDEX i ON 5 (a)", "Table name expected after ON keyword, instead found '5'",
             18},
            {"CREATE INDEX i ON t a",
             "Left parentheses expected before list of index columns, instead found 'a'", 20},
            {"CREATE INDEX i ON t (a",
             "Right parentheses expected after list of index columns, instead found ''", 22},
            {"CREATE INDEX i ON t (a) COMPRESS",
             "FULL, DUPBYTE, TRAILBYTE, or NONE keyword expected after COMPRESS keyword, instead "
             "found ''",
             32},
            {"ALTER TABLE 5", "Table name expected after ALTER TABLE keywords, instead found '5'",
             12},
            {"ALTER TABLE t ADD a",
             "SQL data type keyword expected, instead found '' in table column", 19},
            {"ALTER TABLE t ADD a INTEGER AT",
             "Unknown or unexpected symbol '' found in column position", 30},
            {"ALTER TABLE t DROP PRIMARY a",
             "KEY keyword expected after PRIMARY keyword, instead found 'a'", 27},
            {"ALTER TABLE t DROP CONSTRAINT c KEY", "PRIMARY keyword expected, instead found 'KEY'",
             32},
            {"ALTER TABLE t LAST 5",
             "AUTOINC keyword expected after LAST keyword, instead found '5'", 19},
            {"ALTER TABLE t ADD a INTEGER x",
             "End of ALTER TABLE statement expected, instead found 'x'", 28},
            {"ALTER TABLE t NOBACKUP LAST AUTOINC 5",
             "End of ALTER TABLE statement expected, instead found 'LAST'", 23},
            {"DROP TABLE 5", "Table name expected after TABLE keyword, instead found '5'", 11},
            {"DROP TABLE t x", "End of DROP TABLE statement expected, instead found 'x'", 13},
            {"DROP INDEX 5", "Table name expected after INDEX keyword, instead found '5'", 11},
            {"DROP INDEX MEMORY 5", "Table name expected, instead found '5'", 18},
            {"DROP INDEX t.i x", "End of DROP INDEX statement expected, instead found 'x'", 15},
        },
        &StatementErrorsTest::ParseError);
}

}  // namespace
}  // namespace koralind::sql::statement_test

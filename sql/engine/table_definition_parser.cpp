// CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP TABLE and DROP INDEX. Optional clauses and
// column attributes are recognised only in their fixed order.

#include "engine/expr/exp_token.h"
#include "engine/expr/expression_parser.h"
#include "engine/format/field_types.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_parser.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

namespace {

// The words that end a CREATE TABLE column list where a column would begin: a column named by
// one of them must be quoted.
constexpr std::string_view kColumnListEnd[] = {
    "CONSTRAINT", "PRIMARY",     "UNIQUE", "ASC",      "ASCENDING", "DESC", "DESCENDING",
    "NOCASE",     "DESCRIPTION", "BLOB",   "LANGUAGE", "ENCRYPTED", "USER"};

// After REDEFINE name [type], the words that begin something else than a new name.
constexpr std::string_view kAfterRedefinedColumn[] = {
    "AT",       "DESCRIPTION", "NOT",      "DEFAULT",   "MIN",  "MINIMUM", "MAX",     "MAXIMUM",
    "CHARCASE", "BLOB",        "LANGUAGE", "ENCRYPTED", "USER", "LAST",    "NOBACKUP"};

// The words that can come before or begin PRIMARY KEY, as ParsePrimaryKey reads them. Each is also
// in kColumnListEnd and must stay there: ParseColumnList would read a word missing from it as the
// name of another column.
constexpr std::string_view kPrimaryKeyStart[] = {"CONSTRAINT", "PRIMARY", "UNIQUE",     "ASC",
                                                 "ASCENDING",  "DESC",    "DESCENDING", "NOCASE"};

}  // namespace

// Reads, in this order, the target, "(", the columns, at most one primary key, the table options
// and ")". The options stand inside the parentheses, after the key. The result is left in query_
// for ExecuteCreateTable, and nothing is created here.
void TQueryParser::ParseCreateTable() {
    Tokenizer().NextToken();
    query_.TableName = ParseTargetName(
        "Table name expected after CREATE TABLE keywords, instead found '", query_.TargetInMemory);
    ExpectChar('(', "Left parentheses expected before list of table columns, instead found '");
    ParseColumnList();
    // Reached after a comma or directly after the last column, since ParseColumnList stops in both
    // cases. Without a key CreateIndexes stays empty, and ExecuteCreateTable then passes an empty
    // primary definition.
    if (BeginsPrimaryKey()) {
        query_.CreateIndexes.push_back(std::make_unique<TCreateIndex>(query_));
        ParsePrimaryKey(*query_.CreateIndexes.back());
    }
    // With false, LAST AUTOINC and NOBACKUP are left unread, so the check for ")" refuses them in
    // CREATE TABLE.
    ParseTableOptions(false);
    ExpectChar(')', "Right parentheses expected after CREATE TABLE statement, instead found '");
    ExpectEndOfStatement("CREATE TABLE");
}

bool TQueryParser::BeginsPrimaryKey() const {
    return TokenIsAnyOf(kPrimaryKeyStart);
}

void TQueryParser::ParseColumnList() {
    TExpressionParser& tokenizer = Tokenizer();
    // Tested again after each comma, so in "a INTEGER, PRIMARY KEY (a)" the list ends at PRIMARY
    // with the comma already consumed. An immediate ")" leaves CreateFields empty.
    while (!tokenizer.TokenKindIs(')') && !TokenIsAnyOf(kColumnListEnd)) {
        query_.CreateFields.push_back(std::make_unique<TCreateField>(query_));
        TCreateField& field = *query_.CreateFields.back();
        ParseColumnDefinition(field, true);
        if (!tokenizer.TokenKindIs(',')) ParseColumnAttributes(field, false);
        // No comma means the last column was read. Whatever token stopped the attributes stays
        // current for the caller to accept as a key, an option or ")", or to refuse.
        if (!tokenizer.TokenKindIs(',')) return;
        tokenizer.NextToken();
    }
}

// Reads a name and a type into the field's token. The type may be left out for DROP and REDEFINE,
// which pass false. A second call on the same field replaces both its name and its token, which
// ParseRedefinedColumn relies on.
void TQueryParser::ParseColumnDefinition(TCreateField& field, bool typeRequired) {
    TExpressionParser& tokenizer = Tokenizer();
    const ExpressionPtr name = ParseClause("table column", 0, "Table column name is empty", true);
    // A name may arrive as a string constant, whose value is then the column name; otherwise the
    // node's ColumnName is used.
    const bool text = name->Kind == ekConstant && name->Type == fldString;
    // The type goes into a node of its own: the name's node may be any primary.
    ExpressionPtr column(NewExpToken().release());
    column->ColumnName = text ? std::string(name->String()) : name->ColumnName;
    column->Text = name->Text;
    tokenizer.SourceName = "table column";
    // The arguments are checked only when a type was read. SourceName is set for this step and
    // cleared afterwards, so that it does not carry over to later clauses.
    if (tokenizer.ParseDataType(*column, 0, !typeRequired))
        CheckCastArguments(errSql, query_.TableName, tokenizer.SourceName, *column);
    tokenizer.SourceName.clear();
    field.ColumnName = column->ColumnName;
    field.ColumnToken = std::move(column);
    // Field number 0 is provisional. ExecuteCreateTable and ColumnAlterations::Add load the token
    // again with the real number.
    field.LoadFromToken(0);
}

// Each attribute is tried once, in the order of the tests below. One out of order stays unread: in
// "a INTEGER DEFAULT 0 NOT NULL" the function returns at NOT, and CREATE TABLE then fails where it
// expects ")".
void TQueryParser::ParseColumnAttributes(TCreateField& field, bool alter) {
    TExpressionParser& tokenizer = Tokenizer();
    // AT is read only for ALTER TABLE; CREATE TABLE numbers its columns as written.
    // ColumnAlterations::Apply checks the position against the list as changed so far: with three
    // columns, AT 2 inserts before the second and AT 4 is refused. Zero counts as no position: ADD
    // then appends and REDEFINE keeps the column's place.
    if (alter && tokenizer.TokenIs("AT")) {
        tokenizer.NextToken();
        field.AtPosition = ParseIntegerClause("column position", "column position is empty");
    }
    if (tokenizer.TokenIs("DESCRIPTION")) {
        tokenizer.NextToken();
        field.Description = TakeTokenText();
    }
    if (tokenizer.TokenIs("NOT")) {
        tokenizer.NextToken();
        ExpectKeyword("NULL", "NULL keyword expected after NOT keyword, instead found '");
        field.NotNull = true;
    }
    if (tokenizer.TokenIs("DEFAULT")) {
        tokenizer.NextToken();
        field.DefaultValue = TakeTokenText();
    }
    if (TokenIsAnyOf({"MIN", "MINIMUM"})) {
        tokenizer.NextToken();
        field.MinValue = TakeTokenText();
    }
    if (TokenIsAnyOf({"MAX", "MAXIMUM"})) {
        tokenizer.NextToken();
        field.MaxValue = TakeTokenText();
    }
    if (tokenizer.TokenIs("CHARCASE")) {
        tokenizer.NextToken();
        if (tokenizer.TokenIs("UPPER")) {
            field.CharCase = ccUpperCase;
        } else if (tokenizer.TokenIs("LOWER")) {
            field.CharCase = ccLowerCase;
        } else if (tokenizer.TokenIs("NOCHANGE")) {
            field.CharCase = ccNone;
        } else {
            FailFound(
                "UPPER, LOWER, or NOCHANGE keyword expected after CHARCASE keyword, instead "
                "found '");
        }
        tokenizer.NextToken();
    }
}

// These options come before INDEX or PRIMARY KEY and hold for the whole index, not for single
// columns. The order is fixed: "UNIQUE DESC NOCASE" is read in full, while in "NOCASE UNIQUE" the
// second word is left and the caller's keyword check fails.
void TQueryParser::ParseIndexOptions(TCreateIndex& index) {
    TExpressionParser& tokenizer = Tokenizer();
    if (tokenizer.TokenIs("UNIQUE")) {
        index.Unique = true;
        tokenizer.NextToken();
    }
    if (TokenIsAnyOf({"ASC", "ASCENDING"})) {
        // Ascending sets nothing, because only Descending is recorded.
        tokenizer.NextToken();
    } else if (TokenIsAnyOf({"DESC", "DESCENDING"})) {
        index.Descending = true;
        tokenizer.NextToken();
    }
    if (tokenizer.TokenIs("NOCASE")) {
        index.NoCase = true;
        tokenizer.NextToken();
    }
}

void TQueryParser::ParsePrimaryKey(TCreateIndex& index) {
    TExpressionParser& tokenizer = Tokenizer();
    if (tokenizer.TokenIs("CONSTRAINT")) {
        // Skips CONSTRAINT and then the name after it. The name is not kept, and execution clears
        // the primary definition's name in any case.
        tokenizer.NextToken();
        tokenizer.NextToken();
    }
    ParseIndexOptions(index);
    ExpectKeyword("PRIMARY", "PRIMARY keyword expected, instead found '");
    ExpectKeyword("KEY", "KEY keyword expected after PRIMARY keyword, instead found '");
    ExpectChar('(', "Left parentheses expected after KEY keyword, instead found '");
    ParseIndexColumns(index,
                      "Right parentheses expected after primary key clause, instead found '");
    ParseCompression(index);
}

// The caller has already consumed the "(". Columns are read until one is not followed by a comma,
// and BuildColumnList runs only after the closing parenthesis is confirmed and ColumnTokens holds
// the whole list.
void TQueryParser::ParseIndexColumns(TCreateIndex& index, std::string_view closeMessage) {
    TExpressionParser& tokenizer = Tokenizer();
    while (true) {
        ParseIndexColumn(index);
        if (!tokenizer.TokenKindIs(',')) break;
        tokenizer.NextToken();
    }
    ExpectChar(')', closeMessage);
    index.BuildColumnList();
}

// Only the token is stored. It is matched to fields at execution by TCreateIndex::Definition, so a
// key may name a column that the same statement creates.
void TQueryParser::ParseIndexColumn(TCreateIndex& index) {
    index.ColumnTokens.push_back(
        ParseClause("index column", 0, "Index column name is empty", true));
}

void TQueryParser::ParseCompression(TCreateIndex& index) {
    TExpressionParser& tokenizer = Tokenizer();
    // Without COMPRESS the index keeps the Compression it was created with.
    if (!tokenizer.TokenIs("COMPRESS")) return;
    tokenizer.NextToken();
    if (tokenizer.TokenIs("FULL")) {
        index.Compression = icFull;
    } else if (tokenizer.TokenIs("DUPBYTE")) {
        index.Compression = icDuplicateByte;
    } else if (tokenizer.TokenIs("TRAILBYTE")) {
        index.Compression = icTrailingByte;
    } else if (tokenizer.TokenIs("NONE")) {
        index.Compression = icNone;
    } else {
        FailFound(
            "FULL, DUPBYTE, TRAILBYTE, or NONE keyword expected after COMPRESS keyword, instead "
            "found '");
    }
    tokenizer.NextToken();
}

// Each option read here also sets its flag in Given. ExecuteAlterTable fills options without a
// flag from the existing table, so a new clause that forgot its flag would have its written value
// overwritten by the current one.
void TQueryParser::ParseTableOptions(bool alter) {
    TExpressionParser& tokenizer = Tokenizer();
    if (tokenizer.TokenIs("DESCRIPTION")) {
        tokenizer.NextToken();
        query_.TableOptions.Description = TakeTokenText();
        query_.Given.Description = true;
    }
    if (tokenizer.TokenIs("BLOB")) {
        tokenizer.NextToken();
        ExpectKeyword("BLOCK", "BLOCK keyword expected after BLOB keyword, instead found '");
        ExpectKeyword("SIZE", "SIZE keyword expected after BLOCK keyword, instead found '");
        query_.TableOptions.BlobBlockSize =
            ParseIntegerClause("BLOB block size", "BLOB block size is empty");
        query_.Given.BlobBlockSize = true;
    }
    ParseLanguageClause();
    ParseEncryptedClause();
    if (tokenizer.TokenIs("USER")) {
        tokenizer.NextToken();
        ExpectKeyword("MAJOR", "MAJOR keyword expected after USER keyword, instead found '");
        ExpectKeyword("VERSION", "VERSION keyword expected after MAJOR keyword, instead found '");
        query_.TableOptions.UserMajorVersion = ParseUnsigned16Clause(
            "user version number", "User version number is empty", "USER MAJOR VERSION");
        query_.Given.UserMajorVersion = true;
        // MINOR is looked for only after a MAJOR clause. "USER MINOR VERSION 2" alone fails at the
        // check for MAJOR.
        if (tokenizer.TokenIs("USER")) {
            tokenizer.NextToken();
            ExpectKeyword("MINOR", "MINOR keyword expected after USER keyword, instead found '");
            ExpectKeyword("VERSION",
                          "VERSION keyword expected after MINOR keyword, instead found '");
            query_.TableOptions.UserMinorVersion = ParseUnsigned16Clause(
                "user version number", "User version number is empty", "USER MINOR VERSION");
            query_.Given.UserMinorVersion = true;
        }
    }
    // The remaining clauses concern the restructure and need no flag in Given: ExecuteAlterTable
    // uses their values directly.
    if (!alter) return;
    if (tokenizer.TokenIs("LAST")) {
        tokenizer.NextToken();
        ExpectKeyword("AUTOINC", "AUTOINC keyword expected after LAST keyword, instead found '");
        query_.TableOptions.LastAutoInc =
            ParseIntegerClause("next auto-increment number", "Next auto-increment number is empty");
    }
    if (tokenizer.TokenIs("NOBACKUP")) {
        query_.TableOptions.NoBackup = true;
        tokenizer.NextToken();
    }
}

void TQueryParser::ParseCreateIndex() {
    TExpressionParser& tokenizer = Tokenizer();
    query_.CreateIndexes.push_back(std::make_unique<TCreateIndex>(query_));
    TCreateIndex& index = *query_.CreateIndexes.back();
    // Does not step past a token first, unlike the CREATE TABLE, ALTER TABLE and DROP parsers: on
    // entry the current token must be the first option or INDEX itself.
    ParseIndexOptions(index);
    ExpectKeyword("INDEX", "INDEX keyword expected, instead found '");
    ExpectName("Index name expected after INDEX keyword, instead found '");
    index.IndexName = TakeTokenText();
    ExpectKeyword("ON", "ON keyword expected after index name, instead found '");
    query_.TableName = ParseTargetName("Table name expected after ON keyword, instead found '",
                                       query_.TargetInMemory);
    if (!tokenizer.TokenKindIs('('))
        FailFound("Left parentheses expected before list of index columns, instead found '");
    tokenizer.NextToken();
    ParseIndexColumns(index,
                      "Right parentheses expected after list of index columns, instead found '");
    ParseCompression(index);
    ExpectEndOfStatement("CREATE INDEX");
}

// Columns and key changes go to separate lists, each in the order written. ExecuteAlterTable
// applies all the columns before the keys, so "ADD PRIMARY KEY (b), ADD b INTEGER" finds the new
// column b.
void TQueryParser::ParseAlterTable() {
    TExpressionParser& tokenizer = Tokenizer();
    tokenizer.NextToken();
    query_.TableName = ParseTargetName(
        "Table name expected after ALTER TABLE keywords, instead found '", query_.TargetInMemory);
    // The loop may run zero times, for a statement that only changes table options. A comma may
    // also stand before the options, as in "DROP a, NOBACKUP".
    while (TokenIsAnyOf({"ADD", "REDEFINE", "DROP"})) {
        ParseAlteration();
        if (!tokenizer.TokenKindIs(',')) break;
        tokenizer.NextToken();
    }
    ParseTableOptions(true);
    ExpectEndOfStatement("ALTER TABLE");
}

void TQueryParser::ParseAlteration() {
    TExpressionParser& tokenizer = Tokenizer();
    if (tokenizer.TokenIs("DROP")) {
        tokenizer.NextToken();
        // Dropping the key needs no column list, only an optional constraint name. AlterPrimaryKey
        // then resets the definition to an empty one.
        if (TokenIsAnyOf({"CONSTRAINT", "PRIMARY"})) {
            query_.CreateIndexes.push_back(std::make_unique<TCreateIndex>(query_));
            query_.CreateIndexes.back()->Action = taDrop;
            if (tokenizer.TokenIs("CONSTRAINT")) {
                tokenizer.NextToken();
                tokenizer.NextToken();
            }
            ExpectKeyword("PRIMARY", "PRIMARY keyword expected, instead found '");
            ExpectKeyword("KEY", "KEY keyword expected after PRIMARY keyword, instead found '");
            return;
        }
        if (tokenizer.TokenIs("COLUMN")) tokenizer.NextToken();
        query_.CreateFields.push_back(std::make_unique<TCreateField>(query_));
        query_.CreateFields.back()->Action = taDrop;
        // A type may follow the name but has no effect, since the drop finds the column by name
        // alone.
        ParseColumnDefinition(*query_.CreateFields.back(), false);
        return;
    }
    // The loop in ParseAlterTable admits only ADD, REDEFINE and DROP, and DROP has returned above,
    // so anything but ADD is REDEFINE.
    const TAlteration action = tokenizer.TokenIs("ADD") ? taAdd : taRedefine;
    tokenizer.NextToken();
    // Tested before COLUMN is skipped, so a column named like one of the key words needs COLUMN in
    // front to be read as a column here. For a key, ADD is refused at execution if one exists by
    // then, while REDEFINE replaces it without that check.
    if (BeginsPrimaryKey()) {
        query_.CreateIndexes.push_back(std::make_unique<TCreateIndex>(query_));
        query_.CreateIndexes.back()->Action = action;
        ParsePrimaryKey(*query_.CreateIndexes.back());
        return;
    }
    if (tokenizer.TokenIs("COLUMN")) tokenizer.NextToken();
    query_.CreateFields.push_back(std::make_unique<TCreateField>(query_));
    TCreateField& field = *query_.CreateFields.back();
    field.Action = action;
    if (action == taAdd) {
        ParseColumnDefinition(field, true);
    } else {
        ParseRedefinedColumn(field);
    }
    if (!tokenizer.TokenKindIs(',')) ParseColumnAttributes(field, true);
}

// REDEFINE name [type] [new name [type]]: with a new name only a type written after it counts.
void TQueryParser::ParseRedefinedColumn(TCreateField& field) {
    TExpressionParser& tokenizer = Tokenizer();
    ParseColumnDefinition(field, false);
    // Any token other than these is read as a new name. A word added to the column attributes or
    // the ALTER TABLE options must therefore also go into kAfterRedefinedColumn.
    if (tokenizer.TokenKindIs(';') || tokenizer.TokenKindIs(tkEnd) || tokenizer.TokenKindIs(',') ||
        TokenIsAnyOf(kAfterRedefinedColumn))
        return;
    // The second definition overwrites ColumnName and the token. For "a b INTEGER" the first call
    // gives a, the second b with INTEGER; the result is ColumnName a, NewName b and type INTEGER.
    // ColumnName must be the old name again because the alteration looks the column up by it.
    const std::string oldName = field.ColumnName;
    ParseColumnDefinition(field, false);
    field.NewName = field.ColumnName;
    field.ColumnName = oldName;
}

void TQueryParser::ParseDropTable() {
    Tokenizer().NextToken();
    query_.TableName = ParseTargetName("Table name expected after TABLE keyword, instead found '",
                                       query_.TargetInMemory);
    ExpectEndOfStatement("DROP TABLE");
}

void TQueryParser::ParseDropIndex() {
    TExpressionParser& tokenizer = Tokenizer();
    tokenizer.NextToken();
    ExpectName("Table name expected after INDEX keyword, instead found '");
    // MEMORY is handled here because the rest is a combined table.index name, not a plain target
    // name.
    if (tokenizer.TokenIs("MEMORY")) {
        query_.TargetInMemory = true;
        tokenizer.NextToken();
    }
    ExpectName("Table name expected, instead found '");
    ParseIndexName();
    ExpectEndOfStatement("DROP INDEX");
}

// table.index: its table part names the table, its column part the index.
void TQueryParser::ParseIndexName() {
    const ExpressionPtr name =
        ParseClause("index name expression", 0, "Index name expression is empty", true);
    const bool text = name->Kind == ekConstant && name->Type == fldString;
    query_.TableName = name->TableName;
    // ExecuteDropIndex treats the index name PRIMARY as the primary key, so "DROP INDEX t.PRIMARY"
    // deletes the key of t.
    query_.IndexName = text ? std::string(name->String()) : name->ColumnName;
}

}  // namespace koralind::sql

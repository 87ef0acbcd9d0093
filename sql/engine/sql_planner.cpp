// Planning of SELECT, INSERT, UPDATE and DELETE: source tables, result columns and their names,
// live or canned results, ORDER BY, GROUP BY and DISTINCT, and the result table.

#include "sql/engine/sql_planner.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "engine/base/path_helpers.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_file.h"
#include "engine/expr/expression_checker.h"
#include "engine/expr/expression_tree.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"
#include "engine/format/value_text.h"
#include "engine/lang/language_support.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/table_definition_check.h"
#include "platform/text_compare.h"
#include "sql/engine/data_query.h"
#include "sql/engine/directory_reference.h"
#include "sql/engine/query_columns.h"
#include "sql/engine/query_statement.h"
#include "sql/engine/source_table.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

namespace {

// This limit applies to the select list after "*" is expanded, and again to the ORDER BY and GROUP
// BY lists.
constexpr std::size_t kMaxResultColumns = 1024;
constexpr std::size_t kMaxNameLength = kFieldNameLength;
// Marks a HAVING node already bound to a result column.
constexpr int kBoundToResultMark = 2;

// Keeps the tail of the text, so "ABCDE" cut to 3 gives "CDE"; text that already fits comes back
// whole.
std::string LastCharacters(std::string_view text, std::size_t count) {
    return std::string(text.size() > count ? text.substr(text.size() - count) : text);
}

// The aggregate kind is used directly as the index into the prefixes, so their order must follow
// the values of TAggregateKind. An empty source stands for an expression without a column name: it
// gives "Expression", or for a sum "Sum Of Expr".
std::string DefaultColumnName(std::string_view source, TAggregateKind kind) {
    static constexpr std::string_view kPrefixes[] = {"",        "Sum Of ",     "Min Of ",
                                                     "Max Of ", "Average Of ", "Count Of "};
    const std::string_view prefix = kPrefixes[kind];
    if (source.empty()) {
        if (kind == akNone) return "Expression";
        return std::string(prefix) + "Expr";
    }
    return std::string(prefix) + std::string(source);
}

using TResultColumns = std::vector<std::unique_ptr<TResultField>>;

// The column being named may already be in the list, so it is skipped by address; otherwise it
// would clash with its own earlier name. Null entries are passed over, and the comparison ignores
// case.
bool NameTaken(const TResultColumns& named, const TResultField& column, std::string_view name) {
    return std::any_of(named.begin(), named.end(), [&](const auto& other) {
        return other != nullptr && other.get() != &column &&
               platform::SameText(other->ResultName, name);
    });
}

// The column's name: the given one (its last 30 characters) or one made from the source text,
// then made unique among the columns named so far with "_" and a counter.
void NameColumn(const TResultColumns& named, TResultField& column, std::string_view source) {
    // A default name is dropped and made anew from the source, so naming a column a second time
    // doesn't build on the first result. Because the tail is kept, a long source pushes the prefix
    // out: "Sum Of " before a 30-character name leaves just those 30 characters.
    const std::string given = column.DefaultName ? std::string() : column.ResultName;
    const std::string base =
        given.empty() ? LastCharacters(DefaultColumnName(source, column.Aggregate), kMaxNameLength)
                      : LastCharacters(given, kMaxNameLength);
    std::string name = base;
    for (int counter = 1; NameTaken(named, column, name); ++counter) {
        const std::string suffix = "_" + std::to_string(counter);
        // The suffix is put on the base and not on the previous attempt, so a third "ID" becomes
        // "ID_2" and not "ID_1_2". The base gives up as many leading characters as the suffix
        // needs: with "_1", a 30-character base keeps its last 28.
        name = LastCharacters(base, kMaxNameLength - suffix.size()) + suffix;
    }
    column.ResultName = name;
}

std::string InvalidColumnMessage(std::string_view column, std::string_view qualifier,
                                 std::string_view clause) {
    return "Invalid column name '" + std::string(column) + "' or table correlation name '" +
           std::string(qualifier) + "' specified in " + std::string(clause);
}

bool IsCountAll(const TResultField& column) {
    return column.Aggregate == akCount && column.SourceColumn == "*";
}

// The type an aggregate column holds in the result table.
void SetAggregateType(TResultField& column, const TExpToken* argument) {
    // The argument is null for COUNT(*) alone, and that case returns before the argument is read
    // below. SUM, MIN and MAX need a checked argument, because the column takes its type from it.
    const std::uint8_t type = argument != nullptr ? argument->Type : 0;
    column.ResultSubtype = 0;
    column.ResultScale = 0;
    switch (column.Aggregate) {
        case akCount:
            column.ResultType = fldInteger;
            column.ResultSize = 4;
            return;
        case akAvg:
            column.ResultType = fldFloat;
            column.ResultSize = 8;
            return;
        case akSum:
            // A sum soon leaves the range of its small integers: two values of 20000 make 40000,
            // beyond the 16-bit limit of 32767. The column is therefore widened to a 4-byte
            // integer; sums of other types keep the argument's type.
            if (type == fldSmallInt) {
                column.ResultType = fldInteger;
                column.ResultSize = 4;
                return;
            }
            break;
        default:
            break;
    }
    column.ResultType = type;
    // An autoincrement argument yields an ordinary number: the result of MAX over such a column
    // must not be taken for a self-numbering field.
    column.ResultSubtype = argument->Subtype == fldstAutoInc ? 0 : argument->Subtype;
    column.ResultSize = argument->Size;
    column.ResultScale = argument->Scale;
}

// Binds HAVING's column references to result columns; references already bound to an
// aggregate's column stay as they are.
class TResultColumnResolver final : public TColumnResolver {
public:
    explicit TResultColumnResolver(const TDataQuery& query) : query_(query) {}
    bool ResolveColumn(TExpToken& node) override {
        // The mark must be tested before the lookup. Bind stores the result name together with a
        // qualifier, and FindResultColumn compares a qualified name with SourceColumn only, so a
        // node bound to "Sum Of Price" would not be found again.
        if (node.PlannerMarks[kBoundToResultMark] != 0) return true;
        const int number = FindResultColumn(query_, true, node.ColumnName, node.TableName);
        if (number == 0) return false;
        Bind(node, *query_.ResultFields[static_cast<std::size_t>(number - 1)]);
        return true;
    }
    // Turns the node, whatever it was, into a reference to a field of the result record, with the
    // type the column was given by CheckResultColumns. BoundSource is cleared because the value no
    // longer comes from a source table. Operands are not freed here; the caller must do that
    // first.
    static void Bind(TExpToken& node, const TResultField& column) {
        node.Kind = ekColumn;
        node.Operator = opNone;
        node.ColumnName = column.ResultName;
        node.TableName = column.Qualifier;
        node.FieldNumber = column.ResultFieldNumber;
        node.Type = column.ResultType;
        node.Subtype = column.ResultSubtype;
        node.Size = column.ResultSize;
        node.Scale = column.ResultScale;
        node.BoundSource = nullptr;
        node.PlannerMarks[kBoundToResultMark] = 1;
    }

private:
    const TDataQuery& query_;
};

// Same shape as written: kinds, operators, column names (any case) and constant texts.
bool SameShape(const TExpToken* a, const TExpToken* b) {
    // A missing operand matches only another missing operand, which also ends the recursion and
    // covers a result column without an expression.
    if (a == nullptr || b == nullptr) return a == b;
    if (a->Kind != b->Kind || a->Operator != b->Operator) return false;
    if (a->Kind == ekColumn) {
        if (!platform::SameText(a->ColumnName, b->ColumnName)) return false;
        // Qualifiers count only when both sides have one, so SUM(Price) in HAVING matches
        // SUM(o.Price) in the select list. Constants are compared by their text, so 1 and 1.0 are
        // different shapes.
        if (!a->TableName.empty() && !b->TableName.empty() &&
            !platform::SameText(a->TableName, b->TableName))
            return false;
    } else if (a->Kind == ekConstant && a->Text != b->Text) {
        return false;
    }
    return SameShape(a->First, b->First) && SameShape(a->Second, b->Second) &&
           SameShape(a->Third, b->Third);
}

// Replaces each aggregate call of HAVING by a reference to the result column that computes it.
void BindHavingAggregates(const TDataQuery& query, TExpToken& node) {
    // The range test depends on the aggregate operators lying together between opSum and opAvg in
    // the enumeration. The first result column of the same shape is taken. An aggregate that the
    // select list lacks is an error: HAVING COUNT(*) > 5 needs a COUNT(*) column to read from.
    if (node.Kind == ekFunction && node.Operator >= opSum && node.Operator <= opAvg) {
        for (const auto& column : query.ResultFields) {
            if (column->Aggregate == akNone || !SameShape(column->Expression.get(), &node))
                continue;
            // The node owns its argument through a raw pointer and is about to become a leaf, so
            // the argument is freed and the pointer cleared before Bind. Left in place, it would
            // still be walked as an operand of a column reference.
            FreeExpression(node.First);
            node.First = nullptr;
            TResultColumnResolver::Bind(node, *column);
            return;
        }
        RaiseSqlError("Expression in HAVING clause not found in source columns");
    }
    for (TExpToken* operand : {node.First, node.Second, node.Third}) {
        if (operand != nullptr) BindHavingAggregates(query, *operand);
    }
}

}  // namespace

// Returns the 1-based place in the select list, or 0 when nothing matches; the first match wins. A
// qualified name is compared with source columns only. An unqualified one is tried against each
// column's source and then its result name, so with "Price AS Cost, Cost" the name Cost gives 1.
// Barring aggregates hides them by source column, but they can still be found by result name.
int FindResultColumn(const TDataQuery& query, bool aggregatesAllowed, std::string_view name,
                     std::string_view qualifier) {
    int number = 0;
    for (const auto& column : query.ResultFields) {
        ++number;
        const bool aggregateSkipped = column->Aggregate != akNone && !aggregatesAllowed;
        if (!qualifier.empty()) {
            if (!aggregateSkipped && platform::SameText(column->Qualifier, qualifier) &&
                platform::SameText(column->SourceColumn, name))
                return number;
            continue;
        }
        if (!aggregateSkipped && platform::SameText(column->SourceColumn, name)) return number;
        if (platform::SameText(column->ResultName, name)) return number;
    }
    return 0;
}

// The plan and the live flag are reset first, so a query prepared again doesn't inherit choices
// from the last time. Prepared is set after the steps have returned, so an error raised by one of
// them skips it.
void TQueryPlanner::Prepare(TDataQuery& query) {
    query.Plan = TQueryPlan{};
    query.Live = false;
    if (query.Kind == qkSelect) {
        PrepareSelect(query);
    } else {
        PrepareDataChange(query);
    }
    query.Plan.Prepared = true;
}

// Positions start at 1, and only the first table can be opened for writing, since it is the target
// of a data change or the source of a live result. That table also supplies the language and sort
// order of the result unless the statement gave them.
void TQueryPlanner::OpenSourceTables(TDataQuery& query, bool writable) {
    std::uint16_t position = 0;
    for (const auto& table : query.SourceTables) {
        table->Position = ++position;
        table->Open(writable && position == 1);
        if (position == 1) {
            if (!query.Given.Language)
                query.TableOptions.LanguageID = table->Cursor->GetLanguageID();
            if (!query.Given.Sort) query.TableOptions.SortID = table->Cursor->GetSortID();
        }
    }
    query.Plan.DrivingTable =
        query.SourceTables.empty() ? nullptr : query.SourceTables.front().get();
}

void TQueryPlanner::PrepareSelect(TDataQuery& query) {
    TSelectOptions& options = query.Options;
    TQueryPlan& plan = query.Plan;
    // GROUP BY takes precedence over DISTINCT, and clearing the flag here lets the later steps
    // test it without looking at GROUP BY again.
    if (options.Distinct && options.HasGroupBy) options.Distinct = false;
    OpenSourceTables(query, query.RequestLive);
    BuildResultColumns(query);
    if (!options.HasGroupBy) {
        if (options.HasHaving)
            RaiseSqlError("A GROUP BY clause must exist in order to use the HAVING clause");
        // Both flags depend on what BuildResultColumns has just recorded. A select list made only
        // of aggregates, such as COUNT(*) with MAX(Price), gives a single row. The shortcut is
        // narrower still: one table, and COUNT(*) as the sole column.
        plan.OneRowAggregate = !plan.PlainSeen && plan.AggregateSeen;
        plan.CountAllShortcut = query.SourceTables.size() == 1 && query.ResultFields.size() == 1 &&
                                IsCountAll(*query.ResultFields.front());
    }
    // This must come before IsLiveResult, which accepts an ORDER BY only if an index that delivers
    // it was found.
    if (query.RequestLive) FindOrderByIndex(query);
    if (IsLiveResult(query)) {
        PrepareLive(query);
        return;
    }
    // From here on the result is a copy. References are bound before the condition is split into
    // join conditions, and the result table comes last, because creating it compares the column
    // numbers that ResolveOrderBy and ResolveGroupBy store in their items.
    if (query.Condition) {
        ResolveColumnReferences(query);
        ExtractJoinConditions(query);
    }
    if (options.HasHaving) PlanHaving(query);
    ConnectJoinTree(query);
    ResolveOrderBy(query);
    if (options.HasGroupBy && !plan.OneRowAggregate) {
        ResolveGroupBy(query);
    } else if (options.Distinct) {
        ResolveDistinct(query);
    }
    CreateResultTable(query);
}

// Moves the select list into a new vector, replacing each "*" with one column per field, and
// numbers the result fields from 1 without gaps. On the way it records whether plain and aggregate
// columns occur, which decides if GROUP BY is required and if the result is a single row.
void TQueryPlanner::BuildResultColumns(TDataQuery& query) {
    TQueryPlan& plan = query.Plan;
    std::int16_t number = 0;
    std::vector<std::unique_ptr<TResultField>> columns;
    for (auto& column : query.ResultFields) {
        (column->Aggregate != akNone ? plan.AggregateSeen : plan.PlainSeen) = true;
        std::uint16_t field = 0;
        if (IsCountAll(*column)) {
            TSourceTable* table = FindSourceTable(query, column->Qualifier, "*", field);
            if (table == nullptr)
                RaiseSqlError(InvalidColumnMessage("*", column->Qualifier, "source columns"));
            column->SourceTable = table;
            column->Qualifier = table->CorrelationName;
            // COUNT(*) reads no particular field, so field 1 stands in to keep the source number
            // valid for any table.
            column->SourceFieldNumber = 1;
            column->ResultFieldNumber = ++number;
            NameColumn(columns, *column, "*");
            columns.push_back(std::move(column));
            continue;
        }
        if (column->SourceColumn != "*") {
            TSourceTable* table =
                FindSourceTable(query, column->Qualifier, column->SourceColumn, field);
            if (table == nullptr) {
                RaiseSqlError(InvalidColumnMessage(column->SourceColumn, column->Qualifier,
                                                   "source columns"));
            }
            column->SourceTable = table;
            column->Qualifier = table->CorrelationName;
            column->ResultFieldNumber = ++number;
            if (!column->Computed) column->SourceFieldNumber = static_cast<std::int16_t>(field);
            // A computed column passes an empty source and so is called "Expression", the next one
            // "Expression_1". A plain aggregate passes its column and becomes, for example, "Sum
            // Of Price".
            NameColumn(columns, *column, column->Computed ? "" : column->SourceColumn);
            columns.push_back(std::move(column));
            continue;
        }
        // One given name can't serve the several columns that "*" may stand for, so it is refused.
        if (!column->DefaultName) {
            RaiseSqlError("Invalid use of column correlation name '" + column->ResultName +
                          "' for '*' specified in source columns");
        }
        std::vector<TSourceTable*> tables;
        if (!column->Qualifier.empty()) {
            TSourceTable* table = FindSourceTable(query, column->Qualifier, "*", field);
            if (table == nullptr)
                RaiseSqlError(InvalidColumnMessage("*", column->Qualifier, "source columns"));
            tables.push_back(table);
        } else {
            for (const auto& table : query.SourceTables) tables.push_back(table.get());
            // The tables may be held in an order other than that of FROM, and "*" has to list
            // their columns as FROM names them. Only the local pointers are sorted; the query's
            // own order stays.
            std::stable_sort(tables.begin(), tables.end(),
                             [](auto* a, auto* b) { return ByFromOrder(*a, *b); });
        }
        for (TSourceTable* table : tables) {
            for (const TFieldDescriptor& source : table->Cursor->Table()->DataFile().Fields()) {
                auto expanded = std::make_unique<TResultField>(query);
                expanded->SourceTable = table;
                expanded->Qualifier = table->CorrelationName;
                expanded->SetSourceColumn(source.FieldName);
                expanded->SourceFieldNumber = static_cast<std::int16_t>(source.FieldNumber);
                // Builds the tree that a written column name would have, so that
                // CheckResultColumns can treat expanded and written columns alike.
                ExpressionPtr reference(NewExpToken().release());
                reference->Kind = ekColumn;
                reference->ColumnName = source.FieldName;
                reference->TableName = table->CorrelationName;
                reference->Text = source.FieldName;
                expanded->Expression = std::move(reference);
                expanded->ResultFieldNumber = ++number;
                columns.push_back(std::move(expanded));
                // The column is named after it joins the list, which works because NameTaken skips
                // the column itself. With two tables that both have a field ID, the names become
                // "ID" and "ID_1".
                NameColumn(columns, *columns.back(), source.FieldName);
            }
        }
    }
    query.ResultFields = std::move(columns);
    // The limit is tested after expansion, since a short "*" can stand for many columns: three
    // tables of 400 fields give 1200 and are refused.
    if (query.ResultFields.size() > kMaxResultColumns)
        RaiseSqlError("Maximum number of columns (1024) in result set exceeded");
    if (plan.AggregateSeen && plan.PlainSeen && !query.Options.HasGroupBy) {
        RaiseSqlError(
            "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
    }
    // The new list must already be in the query at this point, as the check resolves names through
    // the query and may rename columns against the whole list.
    CheckResultColumns(query);
}

// Checks each expression, which also settles its type, and copies that type into the result
// column. Later steps depend on it: HAVING is bound to these types, and the BLOB tests and the
// result's field descriptors read them.
void TQueryPlanner::CheckResultColumns(TDataQuery& query) {
    const TQueryLanguage language = LanguageOf(query);
    const TLanguageSettings& settings = LanguageSettings(language.Language, language.Sort);
    TQueryColumns columns(query);
    for (auto& column : query.ResultFields) {
        if (!column->Expression) continue;
        TExpToken& tree = *column->Expression;
        if (!IsCountAll(*column))
            CheckExpression(errSql, "", "source columns", false, &columns, nullptr, tree, settings);
        // If the checked tree is just one column reference, the column stops being computed and
        // takes over the field's source data. ResultDescriptors then copies the table's own field
        // definition, and the computed test in IsLiveResult no longer rules the column out. A name
        // given in the statement is kept.
        if (column->Computed && tree.Kind == ekColumn) {
            column->Computed = false;
            column->Qualifier = tree.TableName;
            column->SourceColumn = tree.ColumnName;
            column->SourceFieldNumber = tree.FieldNumber;
            column->SourceTable = tree.BoundSource;
            if (column->DefaultName) NameColumn(query.ResultFields, *column, tree.ColumnName);
        }
        if (column->Aggregate != akNone) {
            SetAggregateType(*column, IsCountAll(*column) ? nullptr : tree.First);
        } else {
            column->ResultType = tree.Type;
            column->ResultSubtype = tree.Subtype;
            column->ResultSize = tree.Size;
            column->ResultScale = tree.Scale;
        }
        // A string's size counts one byte beyond its characters, so a ResultSize of 21 means 20
        // characters and is compared as 20. Byte fields have no such extra byte. ResultDescriptors
        // makes the same distinction when it fills in the declared size.
        const bool tooLong =
            (column->ResultType == fldString && column->ResultSize - 1 > kMaxDeclaredSize) ||
            ((column->ResultType == fldBytes || column->ResultType == fldRawDeclared) &&
             column->ResultSize > kMaxDeclaredSize);
        if (tooLong) {
            RaiseSqlError("Column expression '" + column->ExpressionText +
                          "' exceeds the maximum allowable field size");
        }
        if (column->ResultType == fldBlob) query.Plan.AnyBlob = true;
    }
}

// A live result hands out the source table's own records, so anything that merges, reorders or
// stores rows elsewhere rules it out. A main query qualifies only if it is the statement's single
// query. The test for exactly one source table stands before the use of the first table, which
// keeps an empty list from being read.
bool TQueryPlanner::IsLiveResult(const TDataQuery& query) {
    const TSelectOptions& options = query.Options;
    const bool grouped = options.HasGroupBy || query.Plan.OneRowAggregate;
    const bool mainWithoutSubQueries =
        &query.Statement().MainQuery() == &query && query.Statement().Queries().size() == 1;
    // The cursor has no way to compute a column per record, so a computed column makes the
    // result a copy. Nor does it fill a column placed beyond the table's own fields (one that
    // repeats another): such a column would read NULL.
    return query.RequestLive && query.TableName.empty() && !options.Distinct &&
           query.SourceTables.size() == 1 && !grouped && !options.HasHaving &&
           (!options.HasOrderBy || query.Plan.OrderByIndexFound) &&
           (query.IsSubQuery || mainWithoutSubQueries) && !options.ComputedColumn &&
           std::none_of(query.ResultFields.begin(), query.ResultFields.end(),
                        [](const auto& column) { return column->Computed; }) &&
           query.ResultFields.size() <= query.SourceTables.front()->Cursor->Table()->FieldCount();
}

// Translates the ORDER BY items into fields of the driving table and looks for an index that
// already delivers that order. The items themselves are left unchanged; ResolveOrderBy stores
// their numbers later if the result turns out to be a copy.
void TQueryPlanner::FindOrderByIndex(TDataQuery& query) {
    TQueryPlan& plan = query.Plan;
    TSourceTable& driving = *query.SourceTables.front();
    std::vector<std::uint16_t> fields;
    std::vector<bool> descending;
    bool allDescending = true;
    bool hasString = false;
    for (const auto& item : query.OrderByFields) {
        int number = item->ColumnNumber;
        if (item->ColumnName.empty()) {
            if (number < 1 || number > static_cast<int>(query.ResultFields.size())) {
                RaiseSqlError("Invalid column number '" + std::to_string(number) +
                              "' specified in ORDER BY clause");
            }
        } else {
            number = FindResultColumn(query, true, item->ColumnName, item->Qualifier);
            if (number == 0) {
                RaiseSqlError(
                    InvalidColumnMessage(item->ColumnName, item->Qualifier, "ORDER BY clause"));
            }
        }
        const TResultField& column = *query.ResultFields[static_cast<std::size_t>(number - 1)];
        // No index of the table holds a computed or aggregated value, so the search ends here and
        // a live result with this ORDER BY is ruled out.
        if (column.Computed || column.Aggregate != akNone) {
            plan.OrderByComputed = true;
            return;
        }
        const std::uint16_t field = driving.FieldNumber(column.SourceColumn);
        if (driving.Cursor->GetTableFieldDesc(field).FieldType == fldString) hasString = true;
        fields.push_back(field);
        descending.push_back(item->Descending);
        allDescending = allDescending && item->Descending;
    }
    const TSelectOptions& options = query.Options;
    // An index helps only a live result, so the search is skipped where IsLiveResult would say no
    // anyway.
    if (!options.HasOrderBy || options.Distinct || query.SourceTables.size() != 1 ||
        options.HasGroupBy || plan.OneRowAggregate || options.HasHaving || !query.TableName.empty())
        return;
    TDataCursor& cursor = *driving.Cursor;
    // The upper bound is inclusive: index numbers run from 0 to GetIndexCount(). The first index
    // that fits is taken.
    for (int index = 0; index <= cursor.GetIndexCount(); ++index) {
        // The ordered fields must be the leading fields of the index: one on A, B, C serves ORDER
        // BY A, B but not ORDER BY B, A. Direction must agree both for the index as a whole and
        // field by field, so A ascending with B descending needs an index that is not marked
        // descending but whose second field is.
        const TIndexDescriptor descriptor = cursor.GetIndexDesc(index);
        if (descriptor.FieldCount < fields.size() || descriptor.Descending != allDescending)
            continue;
        // Case handling matters only if a string is among the ordered fields; for numbers and
        // dates either kind of index gives the same order.
        if (hasString && descriptor.CaseInsensitive != options.OrderByNoCase) continue;
        bool matches = true;
        for (std::size_t k = 0; k < fields.size() && matches; ++k) {
            matches = descriptor.FieldNumbers[k] == fields[k] &&
                      descriptor.FieldDescending[k] == descending[k];
        }
        if (!matches) continue;
        plan.OrderByIndexFound = true;
        plan.LiveIndex = static_cast<std::uint8_t>(index);
        return;
    }
}

// Makes the driving table's cursor the result, so no table is created. ResultCursor goes by the
// Live flag to hand out that cursor.
void TQueryPlanner::PrepareLive(TDataQuery& query) {
    query.Live = true;
    if (query.Condition) {
        ResolveColumnReferences(query);
        ExtractJoinConditions(query);
    }
    SortByPosition(query);
    TSourceTable& driving = *query.Plan.DrivingTable;
    driving.Cursor->SetResultTable(true);
    std::vector<TFieldDescriptor> fields;
    for (const auto& column : query.ResultFields) {
        TFieldDescriptor field = driving.Cursor->GetTableFieldDesc(
            static_cast<std::uint16_t>(column->SourceFieldNumber));
        // The type and size stay those of the table's field, while number and name follow the
        // select list. For "SELECT Price, ID" where Price is field 3 and ID field 1, Price is
        // presented as field 1 and ID as field 2.
        field.FieldNumber = static_cast<std::uint16_t>(column->ResultFieldNumber);
        field.FieldName =
            LastCharacters(column->ResultName, kMaxNameLength).substr(0, kMaxNameLength);
        fields.push_back(field);
    }
    driving.Cursor->DefineFields(fields);
}

void TQueryPlanner::PlanHaving(TDataQuery& query) {
    TExpToken& having = *query.Having;
    // Aggregates are bound before the check. The other way round, the Price inside SUM(Price)
    // would itself be looked up among the result columns and could be bound to the sum, leaving an
    // aggregate over an aggregate.
    BindHavingAggregates(query, having);
    const TQueryLanguage language = LanguageOf(query);
    const TLanguageSettings& settings = LanguageSettings(language.Language, language.Sort);
    TResultColumnResolver resolver(query);
    CheckExpression(errSql, "", "HAVING clause", true, &resolver, nullptr, having, settings);
    if (query.Having->Type != fldBoolean)
        RaiseSqlError("HAVING clause must be a boolean expression");
}

namespace {

template <class Item>
void ResolveColumnItems(TDataQuery& query, std::vector<std::unique_ptr<Item>>& items,
                        std::string_view clause, bool groupBy) {
    // Turns every item, whether given by number or by name, into a valid column number between 1
    // and the number of result columns. Either clause raises an error for an item that cannot be
    // found, so later steps can use the number without testing it.
    if (items.size() > kMaxResultColumns) {
        RaiseSqlError("Maximum number of columns (1024) in " + std::string(clause) +
                      " clause exceeded");
    }
    const int count = static_cast<int>(query.ResultFields.size());
    for (auto& item : items) {
        int number = item->ColumnNumber;
        if (item->ColumnName.empty()) {
            const bool blob =
                number >= 1 && number <= count &&
                query.ResultFields[static_cast<std::size_t>(number - 1)]->ResultType == fldBlob;
            // For GROUP BY, the number of a BLOB column is let through here so that the test
            // further down can report the column by its name.
            if (number < 1 || number > count || (blob && !groupBy)) {
                RaiseSqlError("Invalid column number '" + std::to_string(number) +
                              "' specified in " + std::string(clause) + " clause");
            }
        } else {
            // Aggregates are not matched by their source column here: with SUM(Price), Price in
            // the select list, ORDER BY Price means column 2. The sum can still be ordered by its
            // result name, "Sum Of Price".
            number = FindResultColumn(query, false, item->ColumnName, item->Qualifier);
            if (number == 0) {
                RaiseSqlError(InvalidColumnMessage(item->ColumnName, item->Qualifier,
                                                   std::string(clause) + " clause"));
            }
        }
        const TResultField& column = *query.ResultFields[static_cast<std::size_t>(number - 1)];
        if (groupBy && column.ResultType == fldBlob) {
            RaiseSqlError("Invalid BLOB column '" + column.ResultName + "' specified in " +
                          std::string(clause) + " clause");
        }
        item->ColumnNumber = number;
    }
}

}  // namespace

void TQueryPlanner::ResolveOrderBy(TDataQuery& query) {
    ResolveColumnItems(query, query.OrderByFields, "ORDER BY", false);
}

void TQueryPlanner::ResolveGroupBy(TDataQuery& query) {
    ResolveColumnItems(query, query.GroupByFields, "GROUP BY", true);
}

// DISTINCT compares whole rows, so one BLOB column anywhere in the select list is enough to refuse
// it.
void TQueryPlanner::ResolveDistinct(TDataQuery& query) {
    if (query.ResultFields.size() > kMaxResultColumns)
        RaiseSqlError("Maximum number of columns (1024) in DISTINCT clause exceeded");
    for (const auto& column : query.ResultFields) {
        if (column->ResultType == fldBlob) {
            RaiseSqlError("Invalid BLOB column '" + column->ResultName +
                          "' specified in DISTINCT clause");
        }
    }
}

// Describes the fields of the result table. A plain column copies its source field, which keeps
// the declared width and decimals; an aggregate or computed column is described from its checked
// type. The hidden counters follow all visible fields, so they don't shift the numbers already
// given to the result columns.
std::vector<TFieldDescriptor> TQueryPlanner::ResultDescriptors(TDataQuery& query) {
    TQueryPlan& plan = query.Plan;
    std::vector<TFieldDescriptor> fields;
    for (const auto& column : query.ResultFields) {
        TFieldDescriptor field;
        if (!column->Computed && column->Aggregate == akNone && column->SourceTable != nullptr) {
            field = column->SourceTable->Cursor->GetTableFieldDesc(
                static_cast<std::uint16_t>(column->SourceFieldNumber));
            // A row of an outer join holds NULL in any column: the result does not refuse it.
            field.Required = false;
        } else {
            field.FieldType = column->ResultType;
            field.SubType = column->ResultSubtype;
            // The declared size of a string leaves out its extra byte, so a ResultSize of 21 is
            // declared as 20. Byte fields keep their size, and other types get 0, since their
            // width follows from the type.
            field.Size = static_cast<std::uint8_t>(
                column->ResultType == fldString ? column->ResultSize - 1
                : (column->ResultType == fldBytes || column->ResultType == fldRawDeclared)
                    ? column->ResultSize
                    : 0);
            field.Decimals = column->ResultScale;
        }
        // The result stores numbers copied from the source, so the field becomes a plain integer
        // and doesn't number rows itself.
        if (field.FieldType == fldInteger && field.SubType == fldstAutoInc) field.SubType = 0;
        field.FieldNumber = static_cast<std::uint16_t>(column->ResultFieldNumber);
        field.FieldName = LastCharacters(column->ResultName, kMaxNameLength);
        field.Calculated = false;
        field.Hidden = false;
        // The offset copied from the source belongs to that table's record layout, which the
        // result doesn't share.
        field.Offset = 0;
        fields.push_back(field);
    }
    // Holds one entry per result column, 0 meaning no counter. With three columns of which the
    // second is an average, the counter becomes field 4, named "Sys__Avg__Count4", and the list
    // reads 0, 4, 0.
    plan.AvgCounterFields.assign(query.ResultFields.size(), 0);
    for (std::size_t i = 0; i < query.ResultFields.size(); ++i) {
        if (query.ResultFields[i]->Aggregate != akAvg) continue;
        TFieldDescriptor counter;
        counter.FieldNumber = static_cast<std::uint16_t>(fields.size() + 1);
        counter.FieldName = "Sys__Avg__Count" + std::to_string(counter.FieldNumber);
        counter.FieldType = fldInteger;
        counter.Hidden = true;
        plan.AvgCounterFields[i] = counter.FieldNumber;
        ++plan.HiddenColumnCount;
        fields.push_back(counter);
    }
    return fields;
}

// Grouping and DISTINCT order rows by their columns, so an ORDER BY that asks for exactly that
// order needs no sort of its own. This holds only for ascending, case-sensitive order. It compares
// column numbers, so the clauses must have been resolved before.
void TQueryPlanner::SetOrderBySatisfied(TDataQuery& query) {
    TQueryPlan& plan = query.Plan;
    plan.OrderBySatisfied = false;
    const TSelectOptions& options = query.Options;
    if (!options.HasOrderBy || options.OrderByNoCase) return;
    for (const auto& item : query.OrderByFields) {
        if (item->Descending) return;
    }
    std::vector<int> expected;
    if (options.HasGroupBy && !plan.OneRowAggregate) {
        for (const auto& item : query.GroupByFields) expected.push_back(item->ColumnNumber);
    } else if (options.Distinct) {
        for (std::size_t i = 1; i <= query.ResultFields.size(); ++i)
            expected.push_back(static_cast<int>(i));
    } else {
        return;
    }
    // The lists must agree in length as well as in order. After GROUP BY 2, 1 the order 2, 1 is
    // satisfied, while 1, 2 or 2 alone is not. DISTINCT counts as the order 1, 2, 3 and so on
    // through all columns.
    if (expected.size() != query.OrderByFields.size()) return;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (query.OrderByFields[i]->ColumnNumber != expected[i]) return;
    }
    plan.OrderBySatisfied = true;
}

namespace {

// A temporary result that cannot outgrow this goes into memory. On disk, each of the small
// lookups the program makes when a collection opens (its grid's columns, its add-ins) paid more
// for creating, opening and removing the result's files than for its rows.
constexpr double kSmallResultBytes = 1 << 20;

// The most a result can hold, from its sources as they are now: every combination of their
// records, each a whole row, and when the result carries a BLOB, every source's BLOB file per
// combination.
double ResultBytesBound(const TDataQuery& query, const std::vector<TFieldDescriptor>& fields) {
    // Each column is charged 264 bytes whatever its type, so the bound errs on the high side. With
    // two columns, tables of 100 and 19 records give 1900 * 528 = 1,003,200 bytes, which fits
    // under 1,048,576; 100 and 20 give 1,056,000, which does not.
    constexpr double kColumnBytes = 256 + 8;  // the widest fixed column and its null mark
    bool carriesBlobs = false;
    for (const TFieldDescriptor& field : fields) carriesBlobs |= field.FieldType == fldBlob;
    double rows = 1;
    double blobBytes = 0;
    for (const auto& source : query.SourceTables) {
        // Without an open cursor the record count is unknown. Infinity exceeds any limit, so the
        // result goes to disk.
        if (!source->IsOpen()) return std::numeric_limits<double>::infinity();
        // The product is kept as a double because the record counts of several joined tables can
        // multiply past the range of an integer. A negative count is taken as zero.
        rows *= std::max(source->Cursor->GetPhysicalRecordCount(), 0);
        TDataTable& table = *source->Cursor->Table();
        if (carriesBlobs && table.BlobFieldCount() > 0)
            blobBytes += static_cast<double>(table.BlobFile().GetFileSize());
    }
    return rows * (static_cast<double>(fields.size()) * kColumnBytes + blobBytes);
}

}  // namespace

// Picks the place of the result, creates its table and opens it. INTO MEMORY goes to the memory
// directory, and a name with a path to that folder; a bare name or no name goes to the session's
// private directory. Unnamed results get a generated name and are temporary.
void TQueryPlanner::CreateResultTable(TDataQuery& query) {
    TDataSession& session = query.Statement().Database().Session();
    const bool named = !query.TableName.empty();
    const bool inMemory = query.Options.IntoMemory;
    std::vector<TFieldDescriptor> fields = ResultDescriptors(query);
    // Only an unnamed result may be moved to memory by its size; where a name is given, the
    // statement decides the place. The field list must be read here, before it is moved into the
    // request.
    query.SmallResultInMemory =
        !named && !inMemory && ResultBytesBound(query, fields) <= kSmallResultBytes;
    TDataDirectory* directory;
    std::string table = query.TableName;
    if (inMemory) {
        directory = session.OpenDirectory("MEMORY", "");
        table = TableFilePart(query.TableName);
    } else if (named && IsPathName(query.TableName)) {
        const std::string folder = TableFolderPart(query.TableName);
        directory = session.OpenDirectory(folder, folder);
        table = TableFilePart(query.TableName);
    } else {
        const std::string folder = session.GetPrivateDir();
        directory = session.OpenDirectory(folder, folder);
    }
    // The old cursor is released before its directory reference is replaced, so it still has its
    // directory while it closes.
    query.resultCursor_.reset();
    query.targetDirectory_ = std::make_unique<TDirectoryReference>(directory);
    const bool resultInMemory = inMemory || query.SmallResultInMemory || directory->IsMemory();
    if (!named) table = directory->GetTempTableName(resultInMemory);
    query.resultCursor_ = std::make_unique<TDataCursor>(*directory);
    TDataCursor& cursor = *query.resultCursor_;
    cursor.SetTableName(table);
    cursor.SetExclusive(true);
    cursor.SetInMemory(resultInMemory);
    // An in-memory file created as temporary is dropped by the close that ends its creation: the
    // result takes the flag as it opens, which drops it at its last close.
    cursor.SetTemporary(!named && !resultInMemory);
    cursor.SetResultTable(true);
    SetOrderBySatisfied(query);
    TTableDefinitionRequest request;
    request.LanguageID = query.TableOptions.LanguageID;
    request.SortID = query.TableOptions.SortID;
    request.BlobBlockSize = query.TableOptions.BlobBlockSize;
    request.Description = query.TableOptions.Description;
    request.Encrypted = query.TableOptions.Encrypted;
    request.Password = query.TableOptions.Password;
    request.UserMajorVersion = query.TableOptions.UserMajorVersion;
    request.UserMinorVersion = query.TableOptions.UserMinorVersion;
    request.Fields = std::move(fields);
    // A single, empty index definition goes with AllowNoPrimaryIndex, so the result table is
    // created without a primary index.
    request.Indexes = {TIndexDefinition{}};
    request.AllowNoPrimaryIndex = true;
    cursor.CreateTable(request);
    cursor.SetTemporary(!named);
    // An encrypted result can be opened only if the session knows its password. It is lent for the
    // opening and taken back on success and on failure alike. A password the session already had
    // is left alone, since removing it would lock the program out of its other tables.
    const bool lend = request.Encrypted && !session.HasPassword(request.Password);
    if (lend) session.AddPassword(request.Password);
    try {
        cursor.Open();
    } catch (...) {
        if (lend) session.RemovePassword(request.Password);
        // The files of a table that could not be opened would outlive the statement.
        if (!named) directory->DeleteTable(table, cursor.InMemory());
        throw;
    }
    if (lend) session.RemovePassword(request.Password);
}

// An INSERT from a sub-select needs that sub-select to be prepared already: its live flag, column
// numbers and types are read here. Its RowsGoToInsert flag is set here too, and preparing the
// sub-select again would clear it.
void TQueryPlanner::PrepareDataChange(TDataQuery& query) {
    OpenSourceTables(query, true);
    TDataQuery& target = query;
    if (query.Kind == qkInsert) {
        TSourceTable& table = *query.SourceTables.front();
        table.Cursor->SetIndexNumber(0);
        if (query.InsertSelect != nullptr) {
            ValuesFromSubQuery(query);
            query.InsertSelect->Plan.RowsGoToInsert = RowsCanGoToInsert(query);
        }
    }
    // The values made from a sub-select must exist by now, because ResolveTargetColumns compares
    // their number with that of the target columns. DELETE has no target columns and skips this.
    if (query.Kind == qkInsert || query.Kind == qkUpdate) ResolveTargetColumns(target);
    ResolveColumnReferences(query);
    if (query.Condition) ExtractJoinConditions(query);
}

void TQueryPlanner::ValuesFromSubQuery(TDataQuery& query) {
    TDataQuery& select = *query.InsertSelect;
    // Replaces the values with one column reference per result column of the sub-select, in select
    // order. Clearing first keeps a second preparation from doubling the list. The types are
    // copied along because CheckUpdateValues leaves these values unchecked.
    query.UpdateValues.clear();
    for (const auto& column : select.ResultFields) {
        auto value = std::make_unique<TUpdateValue>(query);
        value->Text = column->ExpressionText.empty() ? column->ResultName : column->ExpressionText;
        ExpressionPtr reference(NewExpToken().release());
        reference->Kind = ekColumn;
        reference->ColumnName = column->ResultName;
        reference->TableName = column->Qualifier;
        // A live sub-select hands out the source table's own records, where a column sits at
        // its field number in that table, not at its place in the select list.
        reference->FieldNumber =
            select.Live ? column->SourceFieldNumber : column->ResultFieldNumber;
        reference->Type = column->ResultType;
        reference->Subtype = column->ResultSubtype;
        reference->Size = column->ResultSize;
        reference->Scale = column->ResultScale;
        reference->Text = value->Text;
        value->Expression = std::move(reference);
        query.UpdateValues.push_back(std::move(value));
    }
}

namespace {

bool SameTable(const TDataCursor& a, const TDataCursor& b) {
    const TDataTable& first = *a.Table();
    const TDataTable& second = *b.Table();
    // Two cursors on one table object need no further test. Separate table objects can still stand
    // for the same files, so the paths are compared after links and relative parts are resolved. A
    // table in memory is distinct from one on disk even if the paths agree.
    if (&first == &second) return true;
    std::error_code error;
    const auto firstPath = std::filesystem::weakly_canonical(first.FilePath(".DAT"), error);
    const auto secondPath = std::filesystem::weakly_canonical(second.FilePath(".DAT"), error);
    return first.InMemory() == second.InMemory() && firstPath == secondPath;
}

}  // namespace

// Rows in the order the walk finds them, each complete as it is found, and none read from the
// target: a result that must be sorted, grouped, cut or read again stays a table, and so does
// one whose source is the target, where the walk would meet the rows just written.
bool TQueryPlanner::RowsCanGoToInsert(const TDataQuery& insert) {
    const TDataQuery& select = *insert.InsertSelect;
    const TSelectOptions& options = select.Options;
    // A negative MaxRowCount means no limit, so a limit of 0 also keeps the result table. A live
    // select has no result table to avoid, and one with a table name must leave that table behind.
    if (select.Live || !select.TableName.empty() || options.Distinct || options.HasGroupBy ||
        options.HasHaving || options.HasOrderBy || select.Plan.OneRowAggregate ||
        select.Plan.AnyBlob || select.MaxRowCount >= 0)
        return false;
    const TDataCursor& target = *insert.SourceTables.front()->Cursor;
    return std::none_of(select.SourceTables.begin(), select.SourceTables.end(),
                        [&](const auto& table) { return SameTable(*table->Cursor, target); });
}

// Fills Targets so that entry i receives value i; CheckUpdateValues depends on this pairing. In an
// INSERT "*" stands for all fields in table order. The count is compared after that expansion, so
// a table of five fields needs five values.
void TQueryPlanner::ResolveTargetColumns(TDataQuery& query) {
    TQueryPlan& plan = query.Plan;
    TSourceTable& target = *query.SourceTables.front();
    plan.Targets.clear();
    for (const auto& column : query.UpdateFields) {
        if (column->ColumnName == "*" && query.Kind == qkInsert) {
            for (const TFieldDescriptor& field : target.Cursor->Table()->DataFile().Fields())
                plan.Targets.push_back({field});
            continue;
        }
        std::uint16_t number = 0;
        TSourceTable* table = FindSourceTable(query, column->Qualifier, column->ColumnName, number);
        // Finding the table isn't enough: the number starts at 0 and must have been set to a real
        // field, as it is used to fetch the field's description.
        if (table == nullptr || number == 0) {
            RaiseSqlError(
                InvalidColumnMessage(column->ColumnName, column->Qualifier, "table columns"));
        }
        plan.Targets.push_back({table->Cursor->GetTableFieldDesc(number)});
    }
    if (plan.Targets.size() != query.UpdateValues.size())
        RaiseSqlError("The number of values must match the number of table columns");
    for (const TTargetColumn& column : plan.Targets) {
        if (column.Field.FieldType == fldBlob) plan.AnyBlob = true;
    }
}

namespace {

bool IsDateTimeField(std::uint8_t type) {
    return type == fldDate || type == fldTime || type == fldTimestamp;
}

// A constant written for a column of another type: a date, time or timestamp text becomes that
// value now; any other constant must be one the column can take.
void CheckConstantValue(TExpToken& value, const TFieldDescriptor& field,
                        const TLanguageSettings& settings) {
    // Parameters are left out because their value may not be known yet, and NULL fits a column of
    // any type. A constant of the column's own type needs no conversion.
    if (value.Kind != ekConstant || value.IsParameter || value.IsNull || value.Type == fldUnknown ||
        value.Type == field.FieldType)
        return;
    if (IsDateTimeField(field.FieldType) && value.Type == fldString) {
        std::vector<std::uint8_t> buffer(value.String().begin(), value.String().end());
        // The conversion works in place, so the buffer must hold both the text with a closing zero
        // and the result of up to 8 bytes. A time such as "10:30" needs 6 bytes and gets 8; a
        // 19-character timestamp gets 20.
        buffer.resize(std::max<std::size_t>(buffer.size() + 1, sizeof(double)), 0);
        if (!StrToDateTimeValue(buffer, static_cast<FieldType>(field.FieldType), settings)) {
            RaiseSqlError("Date, time, or timestamp expression expected, instead found '" +
                          value.Text + "' in update values");
        }
        // A timestamp takes 8 bytes, a date or a time 4. The constant's storage is resized and
        // cleared before the copy, and its type changes with it, so the conversion is done once
        // and not for each row written.
        const std::int32_t size = field.FieldType == fldTimestamp ? 8 : 4;
        value.Type = field.FieldType;
        value.Subtype = 0;
        value.SetCapacity(size);
        value.ClearValue();
        std::memcpy(value.Data(), buffer.data(), static_cast<std::size_t>(size));
        value.Size = size;
        return;
    }
    // Uses the rule for an equality comparison: a constant that may be compared with the column
    // may also be written to it.
    if (!TypesCompatible(opEqual, field.FieldType, field.SubType, value.Subtype, value.Type)) {
        RaiseSqlError("Type mismatch between column '" + field.FieldName + "' and constant '" +
                      value.Text + "' in update values");
    }
}

}  // namespace

// Values of an INSERT from a sub-select are skipped, as they were typed from its result columns.
// For the rest, the expression check comes first, because CheckConstantValue needs the type it
// settles. Plan.Targets must be filled by then, since a value without a target gets no test
// against a column.
void TQueryPlanner::CheckUpdateValues(TDataQuery& query) {
    if (query.InsertSelect != nullptr) return;
    const TQueryLanguage language = LanguageOf(query);
    const TLanguageSettings& settings = LanguageSettings(language.Language, language.Sort);
    TQueryColumns columns(query);
    for (std::size_t i = 0; i < query.UpdateValues.size(); ++i) {
        TExpToken* value = query.UpdateValues[i]->Expression.get();
        if (value == nullptr) continue;
        CheckExpression(errSql, "", "update values", false, &columns, nullptr, *value, settings);
        if (i < query.Plan.Targets.size())
            CheckConstantValue(*value, query.Plan.Targets[i].Field, settings);
    }
}

// The cursor stays owned by the source table for a live result and by the query otherwise, so the
// caller must not delete it. Null is returned when the query is not live and has no result table,
// as with INSERT, UPDATE and DELETE.
TDataCursor* TDataQuery::ResultCursor() const {
    if (Live && Plan.DrivingTable != nullptr) return Plan.DrivingTable->Cursor.get();
    return resultCursor_.get();
}

}  // namespace koralind::sql

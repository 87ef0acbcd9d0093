/*
 * Builds the table of enumerators that scripts can use by name, each row pairing the enumerator's
 * spelling with its value as a 32-bit integer. A macro takes the scope and the enumerator, turns
 * the latter into both the text and the value, and passes them to one helper that does the
 * conversion. The table is built once and handed out as a view, so callers read it in place and
 * own nothing.
 */
#include "sql/script_bindings/component_constants.h"

#include "engine/cursor/data_cursor_events.h"
#include "engine/cursor/filter.h"
#include "engine/format/index_format.h"
#include "sql/dataset.h"
#include "sql/db_dataset.h"
#include "sql/params.h"
#include "sql/query.h"
#include "sql/restructure_defs.h"
#include "sql/session.h"
#include "sql/table_stream.h"

namespace koralind::sql::script_bindings {

namespace {

// Taking the enumeration as a template parameter lets one helper serve every row, whichever
// enumeration it comes from; the explicit cast would accept a scoped enumeration too.
template <class Enumeration>
constexpr TComponentConstant Constant(const char* name, Enumeration value) {
    return {name, static_cast<std::int32_t>(value)};
}

}  // namespace

// The name is the enumerator's own, so the two cannot drift apart.
#define KORALIND_CONSTANT(scope, enumerator) Constant(#enumerator, scope::enumerator)

std::span<const TComponentConstant> ComponentConstants() {
    // Static, because the returned span only points at the rows and would dangle if they lived on
    // the stack. As an example, KORALIND_CONSTANT(sql, fcUpperCase) becomes
    // Constant("fcUpperCase", sql::fcUpperCase) and yields the value 2, since fcNoChange is 0 and
    // fcLowerCase 1.
    static const TComponentConstant constants[] = {
        KORALIND_CONSTANT(sql, dbfOpened),
        KORALIND_CONSTANT(sql, dbfPrepared),
        KORALIND_CONSTANT(sql, dbfExecSQL),
        KORALIND_CONSTANT(sql, dbfTable),
        KORALIND_CONSTANT(sql, dbfFieldList),
        KORALIND_CONSTANT(sql, dbfIndexList),
        KORALIND_CONSTANT(sql, dbfStoredProc),
        KORALIND_CONSTANT(sql, dbfExecProc),
        KORALIND_CONSTANT(sql, dbfProcDesc),
        KORALIND_CONSTANT(TOSTRELDatabaseEvent, dbOpen),
        KORALIND_CONSTANT(TOSTRELDatabaseEvent, dbClose),
        KORALIND_CONSTANT(TOSTRELDatabaseEvent, dbAdd),
        KORALIND_CONSTANT(TOSTRELDatabaseEvent, dbRemove),
        KORALIND_CONSTANT(engine, foNone),
        KORALIND_CONSTANT(engine, foPartial),
        KORALIND_CONSTANT(engine, foFull),
        KORALIND_CONSTANT(TOSTRELDataSet, kiLookup),
        KORALIND_CONSTANT(TOSTRELDataSet, kiRangeStart),
        KORALIND_CONSTANT(TOSTRELDataSet, kiRangeEnd),
        KORALIND_CONSTANT(TOSTRELDataSet, kiCurRangeStart),
        KORALIND_CONSTANT(TOSTRELDataSet, kiCurRangeEnd),
        KORALIND_CONSTANT(TOSTRELDataSet, kiSave),
        KORALIND_CONSTANT(sql, fcNoChange),
        KORALIND_CONSTANT(sql, fcLowerCase),
        KORALIND_CONSTANT(sql, fcUpperCase),
        KORALIND_CONSTANT(engine, dlUnknown),
        KORALIND_CONSTANT(engine, dlKeyViolation),
        KORALIND_CONSTANT(engine, dlValidityCheckFail),
        KORALIND_CONSTANT(engine, dlFieldDeletion),
        KORALIND_CONSTANT(engine, dlFieldConversion),
        KORALIND_CONSTANT(engine, icNone),
        KORALIND_CONSTANT(engine, icDuplicateByte),
        KORALIND_CONSTANT(engine, icTrailingByte),
        KORALIND_CONSTANT(engine, icFull),
        KORALIND_CONSTANT(sql, ptUnknown),
        KORALIND_CONSTANT(sql, ptInput),
        KORALIND_CONSTANT(sql, ptOutput),
        KORALIND_CONSTANT(sql, ptInputOutput),
        KORALIND_CONSTANT(sql, ptResult),
        KORALIND_CONSTANT(sql, stUnknown),
        KORALIND_CONSTANT(sql, stSelect),
        KORALIND_CONSTANT(sql, stInsert),
        KORALIND_CONSTANT(sql, stUpdate),
        KORALIND_CONSTANT(sql, stDelete),
        KORALIND_CONSTANT(sql, stCreateTable),
        KORALIND_CONSTANT(sql, stCreateIndex),
        KORALIND_CONSTANT(sql, stAlterTable),
        KORALIND_CONSTANT(sql, stDropIndex),
        KORALIND_CONSTANT(sql, stDropTable),
        KORALIND_CONSTANT(sql, msRead),
        KORALIND_CONSTANT(sql, msWrite),
    };
    // The span takes its length from the array, so a new row needs no count adjusted.
    return constants;
}

#undef KORALIND_CONSTANT

}  // namespace koralind::sql::script_bindings

/*
 * Runs a SQL text as a data set: it turns the text into a prepared statement, binds parameter
 * values and hands the resulting cursor to the base data set. Outside loading, a change of the
 * text passes through SQLChanged, which drops the statement and, where markers are checked,
 * rescans them and carries values over by name. Opening and ExecSQL both go through OpenStatement:
 * prepare, fill unbound parameters from the master, bind, execute. The statement's life is tied to
 * prepared_ and the database flags; clearing the last flag releases it. A change of the master's
 * record reopens an active query.
 */
#include "sql/query.h"

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "platform/class_info_builder.h"
#include "platform/db/data_source.h"
#include "platform/db/database_error.h"
#include "platform/exception_handler.h"
#include "sql/database.h"
#include "sql/engine/query_statement.h"
#include "sql/params_binding.h"
#include "sql/query_param_scan.h"
#include "sql/session.h"
#include "sql/session_messages.h"

namespace koralind::sql {

using namespace platform::db;

namespace {

constexpr const char* SEmptySQLStatement = "No SQL statement available";

// Clears the flag however the work under it ends.
class TDBFlagScope {
public:
    TDBFlagScope(TOSTRELDBDataSet& dataSet, int flag) : dataSet_(dataSet), flag_(flag) {
        dataSet_.SetDBFlag(flag_, true);
    }
    ~TDBFlagScope() { dataSet_.SetDBFlag(flag_, false); }
    TDBFlagScope(const TDBFlagScope&) = delete;
    TDBFlagScope& operator=(const TDBFlagScope&) = delete;

private:
    TOSTRELDBDataSet& dataSet_;
    int flag_;
};

}  // namespace

TSQLStatementType StatementTypeOf(TQueryKind kind) {
    switch (kind) {
        case qkSelect:
            return stSelect;
        case qkInsert:
            return stInsert;
        case qkUpdate:
            return stUpdate;
        case qkDelete:
            return stDelete;
        case qkCreateTable:
            return stCreateTable;
        case qkCreateIndex:
            return stCreateIndex;
        case qkAlterTable:
            return stAlterTable;
        case qkDropIndex:
            return stDropIndex;
        case qkDropTable:
            return stDropTable;
        default:
            return stUnknown;
    }
}

// ---- the master link ----

void TOSTRELQueryDataLink::ActiveChanged() {
    if (query_.Active()) query_.RefreshParams();
}

void TOSTRELQueryDataLink::RecordChanged(TField* field) {
    // Null stands for the whole record; a change to one field does not rerun the query.
    if (field == nullptr && query_.Active()) query_.RefreshParams();
}

void TOSTRELQueryDataLink::CheckBrowseMode() {
    if (query_.Active()) query_.CheckBrowseMode();
}

// ---- construction ----

TOSTRELQuery::TOSTRELQuery(platform::TComponent* owner)
    : TOSTRELDBDataSet(owner), params_(std::make_unique<TOSTRELParams>()), dataLink_(*this) {
    sql_.OnChange = [this] { SQLChanged(); };
}

TOSTRELQuery::~TOSTRELQuery() {
    Destroying();
    // Here and not in the base destructor, because closing needs statement_ and the other members
    // of this class, which are gone by then.
    platform::RunCleanUp([this] { Disconnect(); });
    dataLink_.SetDataSource(nullptr);
}

const platform::TClassInfo& TOSTRELQuery::StaticClassInfo() {
    using Q = TOSTRELQuery;
    // Built once, on the first call. The SQL, SQLScript and Params setters ignore null, while
    // DataSource passes it on to unlink the master. The empty EngineVersion setter lets a stored
    // value be read and dropped.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<Q>("TOSTRELQuery", &TOSTRELDBDataSet::StaticClassInfo())
            .Object<TQueryLines>(
                "SQL", "TStrings",
                [](const Q& q) -> platform::TObject* { return &const_cast<Q&>(q).SQL(); },
                [](Q& q, TQueryLines* lines) {
                    if (lines != nullptr) q.SetSQL(lines->Text());
                })
            .Object<TQueryLines>(
                "SQLScript", "TStrings",
                [](const Q& q) -> platform::TObject* { return &const_cast<Q&>(q).SQLScript(); },
                [](Q& q, TQueryLines* lines) {
                    if (lines != nullptr) q.SetSQLScript(lines->Text());
                })
            .Object<TOSTRELParams>(
                "Params", "TOSTRELParams",
                [](const Q& q) -> platform::TObject* { return &const_cast<Q&>(q).Params(); },
                [](Q& q, TOSTRELParams* params) {
                    if (params != nullptr) q.SetParams(*params);
                })
            .Object<TDataSource>(
                "DataSource", "TDataSource",
                [](const Q& q) -> platform::TObject* { return q.DataSource(); },
                [](Q& q, TDataSource* source) { q.SetDataSource(source); })
            .Boolean("RequestLive", &Q::RequestLive, &Q::SetRequestLive)
            .Integer("MaxRowCount", &Q::MaxRowCount, &Q::SetMaxRowCount)
            .Boolean("ParamCheck", &Q::ParamCheck, &Q::SetParamCheck)
            .String(
                "EngineVersion", [](const Q&) { return EngineVersion(); },
                [](Q&, const std::string&) {})
            .Event("OnQueryProgress", "TQueryProgressEvent", &Q::OnQueryProgress)
            .Event("OnSaveProgress", "TProgressEvent", &Q::OnSaveProgress)
            .Event("OnScriptError", "TQueryScriptErrorEvent", &Q::OnScriptError)
            .Build();
    return info;
}

// ---- SQL text and parameters ----

void TOSTRELQuery::SetSQL(std::string_view text) {
    if (sql_.Text() == text) return;
    Disconnect();
    sql_.BeginUpdate();
    try {
        sql_.SetText(text);
    } catch (...) {
        sql_.EndUpdate();
        throw;
    }
    sql_.EndUpdate();
}

void TOSTRELQuery::SetSQLScript(std::string_view text) {
    if (sqlScript_.Text() != text) sqlScript_.SetText(text);
}

void TOSTRELQuery::SQLChanged() {
    text_ = sql_.Text();
    const platform::TComponentState state = ComponentState();
    // A stored form brings its parameters with it.
    if (state.Contains(platform::TComponentStateFlag::csLoading)) {
        // With no list to fill, the scan only yields the text for the engine and params_ stays as
        // it is.
        text_ = ScanSQLParams(text_, nullptr);
        return;
    }
    Disconnect();
    sqlBinary_.clear();
    // With ParamCheck off at run time, text_ stays as written and the parameter list is left
    // alone.
    if (paramCheck_ || state.Contains(platform::TComponentStateFlag::csDesigning)) {
        auto scanned = std::make_unique<TOSTRELParams>();
        text_ = ScanSQLParams(text_, scanned.get());
        // Going from markers A and B to B and C, B keeps its value, C starts without one and A is
        // dropped.
        scanned->AssignValues(*params_);
        params_ = std::move(scanned);
    }
    DataEvent(dePropertyChange);
}

void TOSTRELQuery::SetDataSource(TDataSource* source) {
    // Tested before linking: in a cycle, one refresh would lead back to itself.
    if (IsLinkedTo(source)) DatabaseError(SCircularDataLink, this);
    dataLink_.SetDataSource(source);
}

void TOSTRELQuery::SetMaxRowCount(std::int32_t value) {
    maxRowCount_ = value;
    if (statement_ != nullptr) statement_->SetMaxRowCount(value);
}

bool TOSTRELQuery::ResultIsLive() const {
    return statement_ != nullptr && statement_->ResultIsLive();
}

TSQLStatementType TOSTRELQuery::SQLStatementType() const {
    return statement_ != nullptr ? StatementTypeOf(statement_->StatementType()) : stUnknown;
}

// ---- prepare and unprepare ----

void TOSTRELQuery::SetPrepared(bool value) {
    if (value) {
        Prepare();
    } else {
        UnPrepare();
    }
}

// The flag goes up first, because the statement needs the database's handle. A failure takes it
// down again only if this call set it, so an earlier Prepare keeps its hold.
void TOSTRELQuery::Prepare() {
    const bool wasPrepared = DBFlag(dbfPrepared);
    SetDBFlag(dbfPrepared, true);
    try {
        SetPreparedState(true);
    } catch (...) {
        // A statement that does not prepare must not keep the database held.
        if (!wasPrepared) SetDBFlag(dbfPrepared, false);
        throw;
    }
}

void TOSTRELQuery::UnPrepare() {
    SetPreparedState(false);
    SetDBFlag(dbfPrepared, false);
}

void TOSTRELQuery::SetPreparedState(bool value) {
    // Comes before the comparison, so an open query raises even when the state would not change.
    if (Active()) DatabaseError(SDataSetOpen, this);
    if (prepared_ == value) return;
    if (value) {
        PrepareStatement();
    } else {
        statement_.reset();
    }
    prepared_ = value;
}

// The callbacks keep this query and a raw session pointer, so the statement must not outlive
// either.
std::unique_ptr<TQueryStatement> TOSTRELQuery::NewStatement(bool requestLive,
                                                            std::int32_t maxRowCount) {
    engine::TDataDirectory* directory = DBHandle();
    if (directory == nullptr) DatabaseError(SDatabaseClosed, this);
    auto statement = std::make_unique<TQueryStatement>(*directory);
    statement->SetRequestLive(requestLive);
    statement->SetMaxRowCount(maxRowCount);
    TOSTRELSession* session = &DBSession();
    statement->SetPasswordCallback([session] { return session->GetPassword(); });
    statement->SetProgressCallback(
        [this](std::int32_t current, std::uint16_t percent, bool& abort) {
            if (OnQueryProgress) OnQueryProgress(this, current, percent, abort);
        });
    return statement;
}

void TOSTRELQuery::PrepareStatement() {
    if (text_.size() < 2) DatabaseError(SEmptySQLStatement, this);
    // Kept in a local until Prepare succeeds, so a failure leaves statement_ as it was.
    std::unique_ptr<TQueryStatement> statement = NewStatement(requestLive_, maxRowCount_);
    std::size_t offset = 0;
    statement->Prepare(text_, offset);
    statement_ = std::move(statement);
}

// Clearing the last flag that is set also releases the statement, before the base class drops the
// flag. After ExecSQL on a prepared query, dbfPrepared is still set and the statement stays for
// the next run; with no other flag set, the statement goes. Clearing a flag that is not set skips
// this.
void TOSTRELQuery::SetDBFlag(int flag, bool value) {
    if (!value && DBFlag(flag)) {
        bool othersSet = false;
        for (int other = 0; other < kFlagCount; ++other) {
            if (other != flag && DBFlag(other)) othersSet = true;
        }
        if (!othersSet) SetPreparedState(false);
    }
    TOSTRELDBDataSet::SetDBFlag(flag, value);
}

// Close must come first: SetPreparedState raises on an open query.
void TOSTRELQuery::Disconnect() {
    Close();
    UnPrepare();
}

// ---- opening and running ----

engine::TDataCursor* TOSTRELQuery::CreateHandle() {
    return OpenStatement();
}

// Preparing does nothing when the statement is ready, so repeated runs only fetch master values,
// bind and execute. Master values must be in place before ExecuteStatement, which packs them.
engine::TDataCursor* TOSTRELQuery::OpenStatement() {
    if (sql_.Count() == 0) DatabaseError(SEmptySQLStatement, this);
    SetPreparedState(true);
    if (DataSource() != nullptr) SetParamsFromMaster();
    return ExecuteStatement();
}

engine::TDataCursor* TOSTRELQuery::ExecuteStatement() {
    if (params_->Count() > 0) BindParams();
    engine::TDataCursor* cursor = statement_->Execute();
    // Copied because ExecSQL may release the statement as soon as the run ends.
    rowsAffected_ = statement_->RowsAffected();
    executionTime_ = statement_->ExecutionTime();
    return cursor;
}

void TOSTRELQuery::BindParams() {
    const TParamBinding binding = BindParamList(*params_);
    engine::Check(statement_->SetParams(binding.Descriptors, binding.Values()));
}

void TOSTRELQuery::SetParamsFromMaster() {
    TDataSource* source = DataSource();
    if (source == nullptr || source->DataSet() == nullptr) return;
    TDataSet& master = *source->DataSet();
    master.FieldDefs().Update();
    for (std::size_t i = 0; i < params_->Count(); ++i) {
        TOSTRELParam& param = params_->Items(i);
        if (param.Bound()) continue;
        // AssignField sets Bound, which would make the next call skip this parameter as one given
        // by the program.
        param.AssignField(master.FieldByName(param.Name()));
        // The next master record supplies the value again.
        param.SetBound(false);
    }
}

// Reopening makes CreateHandle fetch the master's current values. Nothing happens without an
// active master, or while it is in dsSetKey, when its fields hold search values rather than a
// record. Controls are enabled again on both paths to balance the disabling.
void TOSTRELQuery::RefreshParams() {
    DisableControls();
    try {
        TDataSource* source = DataSource();
        TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
        if (master != nullptr && master->Active() && master->State() != dsSetKey) {
            Close();
            Open();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TOSTRELQuery::ExecSQL() {
    CheckInactive();
    // Held only for the run: when no other flag is set, its removal releases the statement. The
    // cursor from OpenStatement is not kept.
    TDBFlagScope running(*this, dbfExecSQL);
    OpenStatement();
}

void TOSTRELQuery::SaveToTable(const std::string& tableName) {
    // Without an open result there is nothing to copy, and the call returns silently.
    if (statement_ == nullptr || !Active() || Handle() == nullptr) return;
    Handle()->SetCopyProgressEvent([this](std::int32_t current, std::int32_t percent) {
        if (OnSaveProgress) OnSaveProgress(this, current, static_cast<std::uint16_t>(percent));
    });
    statement_->CopyResultToTable(tableName);
}

}  // namespace koralind::sql

#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/data_link.h"
#include "sql/db_dataset.h"
#include "sql/engine/query_kinds.h"
#include "sql/params.h"
#include "sql/query_lines.h"
#include "sql/table_events.h"

namespace koralind::sql {

class TOSTRELQuery;
class TQueryStatement;

// The public statement type of a prepared statement; numbered apart from the SQL layer's own
// kinds (StatementTypeOf maps them).
enum TSQLStatementType : std::uint8_t {
    stUnknown = 0,
    stSelect = 1,
    stInsert = 2,
    stUpdate = 3,
    stDelete = 4,
    stCreateTable = 5,
    stCreateIndex = 6,
    stAlterTable = 7,
    stDropIndex = 8,
    stDropTable = 9,
};

TSQLStatementType StatementTypeOf(TQueryKind kind);

// (sender, current record, percent done, abort): setting abort stops the statement.
using TQueryProgressHandler = std::function<void(platform::TObject* sender, std::int32_t current,
                                                 std::uint16_t percentDone, bool& abortQuery)>;
// A statement of ExecSQLScript failed; abortScript (preset true) ends the script.
using TQueryScriptErrorEvent =
    std::function<void(platform::TObject* sender, const std::exception& error, bool& abortScript)>;

// The link from a query to its master's data source: a new master record, or the master opened
// or closed, refreshes an open query with the master's values.
class TOSTRELQueryDataLink : public platform::db::TDataLink {
public:
    explicit TOSTRELQueryDataLink(TOSTRELQuery& query) : query_(query) {}

protected:
    void ActiveChanged() override;
    void RecordChanged(platform::db::TField* field) override;
    void CheckBrowseMode() override;

private:
    TOSTRELQuery& query_;
};

// The SQL query component: a SELECT opens as an ordinary dataset (live on its source table
// when RequestLive and the statement allow it), any statement runs through ExecSQL, and
// SQLScript runs statement by statement through ExecSQLScript.
//
// States: unprepared (no statement), prepared (parsed and planned, source tables open), open
// (prepared, holding the result cursor); orthogonally, running a script. The query holds its
// database while any database flag is set: dbfOpened while open, dbfPrepared after Prepare,
// dbfExecSQL during ExecSQL and ExecSQLScript. Clearing the last flag unprepares, so a query
// not explicitly prepared is prepared, run and unprepared by each ExecSQL; after Prepare it
// stays prepared. Any change of SQL disconnects (closes and unprepares).
class TOSTRELQuery : public TOSTRELDBDataSet {
public:
    explicit TOSTRELQuery(platform::TComponent* owner);
    ~TOSTRELQuery() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // ---- published properties ----
    TQueryLines& SQL() { return sql_; }
    // Disconnects and replaces the lines when the text differs.
    void SetSQL(std::string_view text);
    TQueryLines& SQLScript() { return sqlScript_; }
    void SetSQLScript(std::string_view text);
    TOSTRELParams& Params() { return *params_; }
    void SetParams(const TOSTRELParams& params) { params_->Assign(params); }
    platform::db::TDataSource* DataSource() const override { return dataLink_.DataSource(); }
    // "Circular datalinks are not allowed" when the source depends on this query.
    void SetDataSource(platform::db::TDataSource* source);
    bool RequestLive() const { return requestLive_; }
    void SetRequestLive(bool value) { requestLive_ = value; }
    std::int32_t MaxRowCount() const { return maxRowCount_; }
    void SetMaxRowCount(std::int32_t value);
    bool ParamCheck() const { return paramCheck_; }
    void SetParamCheck(bool value) { paramCheck_ = value; }
    static std::string EngineVersion() { return "2.08"; }

    TQueryProgressHandler OnQueryProgress;
    TProgressEvent OnSaveProgress;
    TQueryScriptErrorEvent OnScriptError;

    // ---- public properties ----
    bool Prepared() const { return prepared_; }
    void SetPrepared(bool value);
    std::size_t ParamCount() const { return params_->Count(); }
    bool ResultIsLive() const;
    TQueryStatement* StmtHandle() const { return statement_.get(); }
    // SQL as prepared: ":name" markers replaced by "?".
    const std::string& Text() const { return text_; }
    const std::vector<std::uint8_t>& SQLBinary() const { return sqlBinary_; }
    void SetSQLBinary(std::vector<std::uint8_t> value) { sqlBinary_ = std::move(value); }
    TSQLStatementType SQLStatementType() const;
    std::int32_t RowsAffected() const { return rowsAffected_; }
    double ExecutionTime() const { return executionTime_; }
    TSQLStatementType ScriptStatementType() const { return scriptStatementType_; }
    std::int32_t ScriptRowsAffected() const { return scriptRowsAffected_; }
    double ScriptExecutionTime() const { return scriptExecutionTime_; }
    bool ScriptIsRunning() const { return scriptIsRunning_; }

    // ---- methods ----
    void ExecSQL();
    // Runs every statement of SQLScript; a SELECT is only prepared. A failing statement goes to
    // OnScriptError; without a handler the script ends and the error is raised.
    void ExecSQLScript();
    void Prepare();
    void UnPrepare();
    TOSTRELParam& ParamByName(std::string_view name) { return params_->ParamByName(name); }
    // Copies the open result into a new table; nothing happens while closed.
    void SaveToTable(const std::string& tableName);

    // ---- dataset overrides ----
    engine::TDataCursor* CreateHandle() override;
    void Disconnect() override;
    void SetDBFlag(int flag, bool value) override;

private:
    friend class TOSTRELQueryDataLink;

    void SQLChanged();
    void SetPreparedState(bool value);
    void PrepareStatement();
    engine::TDataCursor* OpenStatement();
    engine::TDataCursor* ExecuteStatement();
    void BindParams();
    void SetParamsFromMaster();
    void RefreshParams();
    std::unique_ptr<TQueryStatement> NewStatement(bool requestLive, std::int32_t maxRowCount);
    // One statement of the script from position on; position moves past it.
    void RunScriptStatement(const std::string& script, std::size_t& position);

    std::unique_ptr<TQueryStatement> statement_;
    TQueryLines sql_;
    TQueryLines sqlScript_;
    bool prepared_ = false;
    std::unique_ptr<TOSTRELParams> params_;
    std::string text_;
    TOSTRELQueryDataLink dataLink_;
    bool requestLive_ = false;
    std::int32_t maxRowCount_ = -1;
    std::int32_t rowsAffected_ = 0;
    double executionTime_ = 0;
    std::vector<std::uint8_t> sqlBinary_;
    bool paramCheck_ = true;
    TSQLStatementType scriptStatementType_ = stUnknown;
    std::int32_t scriptRowsAffected_ = 0;
    double scriptExecutionTime_ = 0;
    bool scriptIsRunning_ = false;
};

}  // namespace koralind::sql

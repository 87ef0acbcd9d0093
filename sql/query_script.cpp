// ExecSQLScript: the statements of SQLScript one after the other, each prepared from where the
// last ended. A statement that fails goes to OnScriptError, whose AbortScript (preset true)
// ends the script. Without a handler the script ends and the error is raised afterwards, so a
// failing script never reports success. A statement that failed before its end was found is
// skipped up to the next ";" outside a literal, so the script never retries it.

#include <exception>

#include "engine/cursor/data_cursor.h"
#include "sql/engine/query_statement.h"
#include "sql/query.h"

namespace koralind::sql {

namespace {

// The offset just past the next ";" outside a string literal, or the end of the text.
std::size_t SkipStatement(const std::string& script, std::size_t position) {
    char quote = 0;
    for (std::size_t i = position; i < script.size(); ++i) {
        const char c = script[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            return i + 1;
        }
    }
    return script.size();
}

bool AtEnd(const std::string& script, std::size_t position) {
    return position >= script.size() || script[position] == '\0';
}

// Clears the script state and the flag however the script ends.
class TScriptRun {
public:
    TScriptRun(TOSTRELDBDataSet& query, bool& running) : query_(query), running_(running) {
        query_.SetDBFlag(dbfExecSQL, true);
        running_ = true;
    }
    ~TScriptRun() {
        running_ = false;
        query_.SetDBFlag(dbfExecSQL, false);
    }
    TScriptRun(const TScriptRun&) = delete;
    TScriptRun& operator=(const TScriptRun&) = delete;

private:
    TOSTRELDBDataSet& query_;
    bool& running_;
};

}  // namespace

void TOSTRELQuery::RunScriptStatement(const std::string& script, std::size_t& position) {
    std::unique_ptr<TQueryStatement> statement = NewStatement(true, -1);
    statement->Prepare(script, position);
    scriptStatementType_ = StatementTypeOf(statement->StatementType());
    if (scriptStatementType_ == stSelect) return;
    statement->Execute();
    scriptRowsAffected_ += statement->RowsAffected();
    scriptExecutionTime_ += statement->ExecutionTime();
}

void TOSTRELQuery::ExecSQLScript() {
    std::exception_ptr unhandled;
    {
        TScriptRun run(*this, scriptIsRunning_);
        const std::string script = sqlScript_.Text();
        std::size_t position = 0;
        scriptRowsAffected_ = 0;
        scriptExecutionTime_ = 0;
        scriptStatementType_ = stUnknown;
        while (!AtEnd(script, position)) {
            const std::size_t start = position;
            try {
                RunScriptStatement(script, position);
            } catch (const std::exception& error) {
                bool abortScript = true;
                if (OnScriptError) {
                    OnScriptError(this, error, abortScript);
                } else {
                    unhandled = std::current_exception();
                }
                if (abortScript) break;
                if (position == start) position = SkipStatement(script, position);
            }
        }
    }
    if (unhandled) std::rethrow_exception(unhandled);
}

}  // namespace koralind::sql

// A prepared SQLite statement for the benchmarks' reference side, finalised on every path.
// Header-only: each bench/ folder is a program of its own.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace koralind::bench {

// The message is that of the connection's latest failed call, so call this before using db again.
[[noreturn]] inline void FailSqlite(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

class TSqliteStatement {
public:
    TSqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
        // On failure SQLite leaves statement_ null, so there is nothing to finalise although the
        // destructor won't run. The SQL text itself becomes the start of the error message.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            FailSqlite(db, sql);
    }
    ~TSqliteStatement() { sqlite3_finalize(statement_); }
    // Two owners would finalise the same handle twice.
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // Parameters count from 1, while the columns read below count from 0.
    TSqliteStatement& Bind(int n, std::int64_t value) {
        sqlite3_bind_int64(statement_, n, value);
        return *this;
    }
    TSqliteStatement& Bind(int n, double value) {
        sqlite3_bind_double(statement_, n, value);
        return *this;
    }
    // The text must outlive the statement's next Step.
    TSqliteStatement& Bind(int n, std::string_view text) {
        sqlite3_bind_text(statement_, n, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        return *this;
    }
    // true while a row is there.
    bool Step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        // Anything but a row or the normal end, such as a constraint violation or a busy database,
        // throws.
        if (result != SQLITE_DONE) FailSqlite(db_, "step");
        return false;
    }
    void Reset() { sqlite3_reset(statement_); }
    std::int32_t Int(int column) const { return sqlite3_column_int(statement_, column); }
    double Real(int column) const { return sqlite3_column_double(statement_, column); }
    std::string_view Text(int column) const {
        // Fetch the text before its byte count, since fetching may convert the value. NULL gives
        // an empty view; any view is valid only until the next Step, Reset or finalisation.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return {text != nullptr ? text : "",
                static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
    }
    sqlite3_stmt* Handle() const { return statement_; }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace koralind::bench

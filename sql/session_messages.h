/*
 * Holds constants and no logic; as inline variables they have one definition however many source
 * files include them, and the session code raises the plain ones through DatabaseError and those
 * with a name through DatabaseErrorFmt.
 */
#pragma once

namespace koralind::sql {

// The texts of the session and database components' misuse errors. "%s" stands for a name.
inline constexpr const char* SSessionNameMissing = "Session name is missing.";
inline constexpr const char* SInvalidSessionName = "Session name %s is not valid.";
// Raised by RenameSession, which compares names without regard to case.
inline constexpr const char* SDuplicateSessionName = "Session name %s already exists.";
// Raised when an active session is renamed or switched to automatic naming.
inline constexpr const char* SSessionActive = "Cannot perform this operation on an active session.";
// Raised by SetSessionName while automatic naming is on, unless the session is renaming itself.
inline constexpr const char* SAutoSessionActive =
    "Cannot perform this operation on the active auto-session.";
// Raised when the owner already holds another session component.
inline constexpr const char* SAutoSessionExclusive =
    "The active auto-session can be the only active session.";
inline constexpr const char* SAutoSessionExists = "This auto-session already exists.";

inline constexpr const char* SDatabaseNameMissing = "Database name is missing.";
inline constexpr const char* SInvalidDatabaseName = "Database name %s is not valid.";
inline constexpr const char* SDuplicateDatabaseName = "Database name %s already exists.";
inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database.";
inline constexpr const char* SDatabaseClosed =
    "Cannot perform this operation on a closed database.";
inline constexpr const char* SActiveTransaction = "Database %s already has an active transaction.";
inline constexpr const char* SNoActiveTransaction = "Database %s has no active transaction.";
inline constexpr const char* SDatabaseHandleSet = "Database handle owned by a different session";

}  // namespace koralind::sql

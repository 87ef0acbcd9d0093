/*
 * Closes the host's tables on construction and reopens them on destruction.
 */
#include "app/backup/closed_tables.h"

#include <exception>

#include "collection/common/prompts.h"

namespace koralind::app::backup {

TClosedTables::TClosedTables(IBackupHost& host) : host_(host) {
    host_.CloseTables();
}

TClosedTables::~TClosedTables() {
    // An exception leaving a destructor would end the program.
    try {
        host_.ShowStatus(" ");
        host_.SetGauge(0);
        host_.ReopenSystemTables();
    } catch (const std::exception& error) {
        collection::ShowMessage(error.what());
    }
}

}  // namespace koralind::app::backup

// A second process for the editing tests: runs the editing workload on a table while the test
// process runs its own, then reads its records back.
//
//   editing_peer <folder> <table> <seed> <steps> <id base>
//
// Exit status 0 when every step and the read-back matched the workload's model; otherwise the
// fault goes to standard error and the status is 1.

#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/engine_globals.h"
#include "tests/peers/editing_workload.h"

using namespace koralind::engine;

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    InitializeEngine();
    int status = 0;
    try {
        TDataSession& session = *GetEngineSession();
        session.LockRetryCount = 100;
        session.LockWaitTime = 2;
        TDataDirectory* directory = session.OpenDirectory("peer", argv[1]);
        {
            TDataCursor cursor(*directory);
            cursor.SetTableName(argv[2]);
            cursor.Open();
            workload::EditingWorkload work(cursor, static_cast<std::uint32_t>(std::atoi(argv[3])),
                                           std::atoi(argv[5]));
            std::string fault;
            for (int step = 0; step < std::atoi(argv[4]) && fault.empty(); ++step)
                fault = work.Step();
            if (fault.empty()) fault = work.Verify();
            if (!fault.empty()) {
                std::cerr << fault << '\n';
                status = 1;
            }
        }
        session.CloseDirectory(directory);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        status = 1;
    }
    FinalizeEngine();
    return status;
}

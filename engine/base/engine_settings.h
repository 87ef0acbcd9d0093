#pragma once

#include <cstdint>

namespace koralind::engine {

// A scrambler seed pair: a low and a high byte that start the 16-bit scrambling counter.
struct ScramblerSeed {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
};

// Process-wide engine settings. The defaults are the built-in values that every build sharing
// table files must agree on; tests shorten the lock waits, and an installation may change the
// seeds (tables scrambled under other seeds then no longer read).
struct EngineSettings {
    // Structural locks (data header, index and BLOB readers and writers) are tried this many times,
    // this many milliseconds apart, before the operation gives up.
    int structuralLockAttempts = 8193;
    int structuralLockWaitMs = 3;
    // Record images, descriptors, index pages and BLOB blocks of scrambled tables.
    ScramblerSeed dataSeed{0x5A, 0xC3};
    // The password and description in the data header.
    ScramblerSeed textSeed{0x93, 0x2E};
    // The bytes of result rows a query may hold in memory, to sort them there and write them to
    // its result table at once; a larger result is written row by row and sorted in the file.
    std::int64_t resultRowsInMemoryBytes = std::int64_t{16} << 20;
    // A transaction that has taken more record locks than this on one shared table tries, once,
    // the table lock in their place: every further record lock is then free, while other users
    // see the table locked until the transaction ends. 0 keeps record locks whatever their number.
    int recordLocksBeforeTableLock = 64;
    // The bytes of BLOB blocks a transaction may hold in memory before the blocks it appended go
    // to the file ahead of the commit (under a rollback journal that cuts them off again).
    std::int64_t transactionBlobBytesInMemory = std::int64_t{2} << 20;
};

EngineSettings& CurrentEngineSettings();

}  // namespace koralind::engine

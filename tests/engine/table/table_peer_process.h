#pragma once

#include "tests/engine/io/peer_process.h"

namespace koralind::engine::test {

// The table peer program: opens tables through the engine and takes their locks on command.
class TablePeerProcess : public PeerProcess {
public:
    TablePeerProcess() : PeerProcess(KORALIND_TABLE_PEER) {}
};

}  // namespace koralind::engine::test

#pragma once

namespace koralind::sql {
class TOSTRELTable;
}

namespace koralind::engine {
class TDataTable;
}

namespace koralind::app {

// The thumbnail cache writes of a run of records committed together, as a transaction of the
// item table alone: one write-back instead of one per record. A run that fails is rolled back,
// which costs only rendering those thumbnails again at the next build. Nothing is batched while
// the table is already in a transaction (it is then the enclosing one's) or cannot take one.
class TCacheWriteBatch {
public:
    explicit TCacheWriteBatch(sql::TOSTRELTable& table);
    ~TCacheWriteBatch();
    TCacheWriteBatch(const TCacheWriteBatch&) = delete;
    TCacheWriteBatch& operator=(const TCacheWriteBatch&) = delete;

    void Commit();

private:
    engine::TDataTable* table_ = nullptr;  // while the batch is open
};

}  // namespace koralind::app

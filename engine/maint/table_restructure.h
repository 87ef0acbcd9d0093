#pragma once

// What the ways of restructuring a table share: the questions put to the data-lost callback,
// and the full rewrite.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_cursor_events.h"
#include "engine/data/data_file.h"
#include "engine/table/table_definition_check.h"

namespace koralind::engine {

// The data-lost callback over one run. The run goes on until the callback says to stop; once it
// has asked not to be asked again, every later loss is accepted without a question. Without a
// callback every loss is accepted.
class TDataLossQuestion {
public:
    // A copy: closing the cursor clears its callbacks.
    explicit TDataLossQuestion(TDataLostEvent event) : event_(std::move(event)) {}

    // Whether the run goes on after losing this.
    bool Accept(TDataLossCause cause, const std::string& context) {
        if (event_ && !stopAsking_ && continue_) event_(cause, context, continue_, stopAsking_);
        return continue_;
    }
    bool Stopped() const { return !continue_; }

private:
    TDataLostEvent event_;
    bool continue_ = true;
    bool stopAsking_ = false;
};

// Copies the stored record of the number into image; whether it is active. The restructure holds
// the table exclusively: a change reported on the way means the locks were broken.
bool ReadActiveRecord(TDataFile& file, std::int32_t number, std::vector<std::uint8_t>& image,
                      const std::string& table);

// Gives a table a new definition (TDataCursor::RestructureTable) on a closed cursor set to open
// it exclusively and writable, choosing the way that does the least for the whole change: every
// record rewritten into a new table, the changed indexes rebuilt in place, or descriptors only.
class TTableRestructure {
public:
    explicit TTableRestructure(TDataCursor& cursor);
    void Run(TTableDefinitionRequest& definition, bool noBackup);

private:
    enum class TRestructurePath { Rewrite, Indexes, Descriptors };
    TRestructurePath ChooseRestructurePath(const TTableDefinitionRequest& definition) const;
    bool IndexesChanged(const TTableDefinitionRequest& definition) const;
    // The descriptors-only way (data_cursor_restructure.cpp).
    void StoreFieldDescriptors(const TTableDefinitionRequest& definition);
    void StoreTableProperties(const TTableDefinitionRequest& definition);
    void RewriteDescriptors(const TTableDefinitionRequest& definition);
    // The index rebuild (table_restructure_indexes.cpp).
    void RebuildChangedIndexes(const TTableDefinitionRequest& definition, bool noBackup,
                               TDataLossQuestion& loss);
    std::vector<int> MarkChangedIndexes(const TTableDefinitionRequest& definition) const;
    std::vector<std::int32_t> FindKeyViolations(const TTableDefinitionRequest& definition,
                                                const std::vector<int>& filled,
                                                TDataLossQuestion& loss);
    void RestructureIndexSlots(const TTableDefinitionRequest& definition,
                               const std::vector<int>& marked);
    void FillMarkedIndexes(const std::vector<int>& filled,
                           const std::vector<std::int32_t>& leftOut);

    TDataCursor& cursor_;
};

// The open cursor's table written record by record into a new table of the checked definition
// in the work directory, which then replaces it (the cursor is closed for that). Fields are
// carried by number. A stopped run deletes the new table and leaves the old one untouched.
void RewriteTable(TDataCursor& cursor, const TTableDefinitionRequest& definition, bool noBackup,
                  TDataLossQuestion& loss);

}  // namespace koralind::engine

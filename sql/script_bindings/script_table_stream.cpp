/*
 * Lets a script use a table as a stream by forwarding to an inner stream on the table's cursor.
 * The data link drops that inner stream when the table closes; from then on transfers, Seek and
 * Size return 0 and Truncate does nothing, all without an error.
 */
#include "sql/script_bindings/script_table_stream.h"

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "sql/table.h"

namespace koralind::sql::script_bindings {

TScriptTableStream::TScriptTableStream(TOSTRELTable& table, TOSTRELTableStreamMode mode) {
    engine::TDataCursor* cursor = table.Handle();
    if (cursor == nullptr) platform::db::DatabaseError(platform::db::SDataSetClosed, &table);
    inner_ = std::make_unique<TOSTRELTableStream>(*cursor, mode);
    // Linked last: if making the inner stream throws, the table has no link to this object yet.
    source_.SetDataSet(&table);
    link_.SetDataSource(&source_);
}

TScriptTableStream::~TScriptTableStream() {
    // Reset before detaching, so an ActiveChanged raised by the detach finds the inner stream
    // already gone.
    inner_.reset();
    link_.SetDataSource(nullptr);
}

const platform::TClassInfo& TScriptTableStream::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TScriptTableStream>("TOSTRELTableStream",
                                                        &platform::TStream::StaticClassInfo())
            .Build();
    return info;
}

std::size_t TScriptTableStream::Read(void* buffer, std::size_t count) {
    return inner_ ? inner_->Read(buffer, count) : 0;
}

std::size_t TScriptTableStream::Write(const void* buffer, std::size_t count) {
    return inner_ ? inner_->Write(buffer, count) : 0;
}

std::size_t TScriptTableStream::Seek(std::int64_t offset, platform::TSeekOrigin origin) {
    return inner_ ? inner_->Seek(offset, origin) : 0;
}

std::size_t TScriptTableStream::Size() {
    return inner_ ? inner_->Size() : 0;
}

void TScriptTableStream::Truncate() {
    if (inner_) inner_->Truncate();
}

}  // namespace koralind::sql::script_bindings

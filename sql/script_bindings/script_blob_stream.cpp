/*
 * Offers a TOSTRELBlobStream to scripts as a platform stream, tied to the field's dataset through
 * a data source and a link. Read, Write, Seek and Truncate forward to the inner stream while there
 * is one. Without it the first three return 0 and Truncate does nothing.
 */
#include "sql/script_bindings/script_blob_stream.h"

#include "platform/class_info_builder.h"
#include "platform/db/field.h"

namespace koralind::sql::script_bindings {

TScriptBlobStream::TScriptBlobStream(platform::db::TField& field,
                                     platform::db::TBlobStreamMode mode)
    : inner_(std::make_unique<TOSTRELBlobStream>(field, mode)) {
    source_.SetDataSet(field.DataSet());
    link_.SetDataSource(&source_);
}

TScriptBlobStream::~TScriptBlobStream() {
    // Finish runs while the link is still attached; the link is then detached before the members,
    // source_ among them, are destroyed.
    Finish();
    link_.SetDataSource(nullptr);
}

const platform::TClassInfo& TScriptBlobStream::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TScriptBlobStream>("TOSTRELBlobStream",
                                                       &platform::TStream::StaticClassInfo())
            .Build();
    return info;
}

std::size_t TScriptBlobStream::Read(void* buffer, std::size_t count) {
    return inner_ ? inner_->Read(buffer, count) : 0;
}

std::size_t TScriptBlobStream::Write(const void* buffer, std::size_t count) {
    return inner_ ? inner_->Write(buffer, count) : 0;
}

std::size_t TScriptBlobStream::Seek(std::int64_t offset, platform::TSeekOrigin origin) {
    return inner_ ? inner_->Seek(offset, origin) : 0;
}

void TScriptBlobStream::Truncate() {
    if (inner_) inner_->Truncate();
}

}  // namespace koralind::sql::script_bindings

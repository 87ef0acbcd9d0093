#pragma once

#include <cstdint>
#include <memory>

#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/db/db_types.h"
#include "platform/stream.h"
#include "sql/blob_stream.h"

namespace koralind::sql::script_bindings {

// The BLOB stream a script makes (class TOSTRELBlobStream to scripts). The component's stream
// must be gone before its record is posted, cancelled or left and before its dataset closes,
// while a script lets go of its objects whenever it likes (a JavaScript one when its collector
// runs). So this stream holds the component's stream and watches the dataset through a data
// link: the dataset's check before it leaves the record, and its closing, finish the inner
// stream there and then. A finished stream moves nothing and cuts nothing.
class TScriptBlobStream : public platform::TStream {
public:
    TScriptBlobStream(platform::db::TField& field, platform::db::TBlobStreamMode mode);
    ~TScriptBlobStream() override;
    TScriptBlobStream(const TScriptBlobStream&) = delete;
    TScriptBlobStream& operator=(const TScriptBlobStream&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::size_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    void Truncate();
    bool Finished() const { return inner_ == nullptr; }

private:
    class TRecordLink : public platform::db::TDataLink {
    public:
        explicit TRecordLink(TScriptBlobStream& stream) : stream_(stream) {}

    protected:
        void ActiveChanged() override {
            if (!Active()) stream_.Finish();
        }
        void CheckBrowseMode() override { stream_.Finish(); }

    private:
        TScriptBlobStream& stream_;
    };

    void Finish() { inner_.reset(); }

    platform::db::TDataSource source_{nullptr};
    TRecordLink link_{*this};
    // Destroyed first, while the link still keeps the dataset in view.
    std::unique_ptr<TOSTRELBlobStream> inner_;
};

}  // namespace koralind::sql::script_bindings

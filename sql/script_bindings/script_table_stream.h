#pragma once

#include <cstdint>
#include <memory>

#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/stream.h"
#include "sql/table_stream.h"

namespace koralind::sql {
class TOSTRELTable;
}

namespace koralind::sql::script_bindings {

// The table stream a script makes (class TOSTRELTableStream to scripts). The component's stream
// works on the table's cursor, which closing the table frees, while a script lets go of its
// objects whenever it likes. So this stream holds the component's stream and watches the table
// through a data link: the table's closing finishes the inner stream first (an image written
// then replaces the table's contents, as letting go of the stream would). A finished stream
// moves nothing and cuts nothing.
class TScriptTableStream : public platform::TStream {
public:
    // The table must be open.
    TScriptTableStream(TOSTRELTable& table, TOSTRELTableStreamMode mode);
    ~TScriptTableStream() override;
    TScriptTableStream(const TScriptTableStream&) = delete;
    TScriptTableStream& operator=(const TScriptTableStream&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::size_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    std::size_t Size() override;
    void Truncate();
    bool Finished() const { return inner_ == nullptr; }

private:
    class TTableLink : public platform::db::TDataLink {
    public:
        explicit TTableLink(TScriptTableStream& stream) : stream_(stream) {}

    protected:
        void ActiveChanged() override {
            if (!Active()) stream_.inner_.reset();
        }

    private:
        TScriptTableStream& stream_;
    };

    platform::db::TDataSource source_{nullptr};
    TTableLink link_{*this};
    // Destroyed first, while the link still keeps the table in view.
    std::unique_ptr<TOSTRELTableStream> inner_;
};

}  // namespace koralind::sql::script_bindings

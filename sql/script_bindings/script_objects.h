#pragma once

// The objects scripts see where the components hand out things that are no script objects of
// their own: an engine exception and its entries, and the master link a script makes; the
// kinds of engine objects behind the components' handles; the records a script makes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/engine_error.h"
#include "platform/db/db_types.h"
#include "platform/free_notification.h"
#include "platform/object.h"
#include "sql/table.h"

namespace koralind::engine {
class TDataCursor;
}

namespace koralind::sql::script_bindings {

// One entry of an engine exception as scripts see it (class TOSTRELError).
class TEngineErrorEntry : public platform::TObject {
public:
    TEngineErrorEntry() = default;
    explicit TEngineErrorEntry(engine::TOSTRELError entry) : entry_(std::move(entry)) {}

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::uint16_t ErrorCode() const { return entry_.ErrorCode; }
    const std::string& Message() const { return entry_.Message; }

private:
    engine::TOSTRELError entry_;
};

// An engine exception as scripts see it (class EOSTRELEngineError): a copy of the exception with
// its entries, which it owns.
class TEngineErrorObject : public platform::TObject {
public:
    explicit TEngineErrorObject(const engine::EOSTRELEngineError& error);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t ErrorCount() const { return static_cast<std::int32_t>(entries_.size()); }
    // "List index out of bounds (%d)" outside the entries.
    TEngineErrorEntry& Errors(std::int32_t index) const;
    const engine::EOSTRELEngineError& Error() const { return error_; }

private:
    engine::EOSTRELEngineError error_;
    std::vector<std::unique_ptr<TEngineErrorEntry>> entries_;
};

// The kinds of engine objects behind the components' handles.
enum class THandleKind : std::uint8_t { hkSession, hkDirectory, hkCursor, hkStatement };

// The master link a script makes, under its component's name, so that the members registered
// for that name reach it. A script may keep it past its detail table: once the table is gone,
// the link passes nothing on to it.
class TScriptMasterDataLink final : public TOSTRELMasterDataLink {
public:
    explicit TScriptMasterDataLink(TOSTRELTable& detail);
    ~TScriptMasterDataLink() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool DetailAlive() const { return watch_->Alive; }

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(platform::db::TField* field) override;

private:
    struct TDetailWatch : platform::TFreeNotifyTarget {
        std::atomic<bool> Alive{true};
        void ObjectFreed(platform::TObject*) override { Alive = false; }
    };

    std::shared_ptr<TDetailWatch> watch_ = std::make_shared<TDetailWatch>();
    TOSTRELTable& detail_;
};

// The records a dataset keeps per key buffer and per record buffer, as scripts make them.
struct TKeyBufferRecord {
    bool Modified = false;
    std::int32_t FieldCount = 0;
};

struct TRecInfoRecord {
    std::int32_t RecordNumber = 0;
    platform::db::TBookmarkFlag BookmarkFlag = platform::db::bfCurrent;
};

}  // namespace koralind::sql::script_bindings

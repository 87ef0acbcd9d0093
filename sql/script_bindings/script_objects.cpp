/*
 * Gives scripts objects of their own for an engine exception, its entries and a master link. The
 * exception object copies the error and wraps its entries at construction, so Errors only hands
 * out references into a list it owns. The master link passes data events to its base class only
 * while a shared watch, told by free notification, reports the detail table alive.
 */
#include "sql/script_bindings/script_objects.h"

#include <string>

#include "platform/class_info_builder.h"
#include "platform/db/data_link.h"
#include "platform/db/database_error.h"

namespace koralind::sql::script_bindings {

const platform::TClassInfo& TEngineErrorEntry::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TEngineErrorEntry>("TOSTRELError",
                                                       &platform::TObject::StaticClassInfo())
            .Build();
    return info;
}

TEngineErrorObject::TEngineErrorObject(const engine::EOSTRELEngineError& error) : error_(error) {
    for (int i = 0; i < error.ErrorCount(); ++i) {
        entries_.push_back(std::make_unique<TEngineErrorEntry>(error.Errors(i)));
    }
}

const platform::TClassInfo& TEngineErrorObject::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TEngineErrorObject>("EOSTRELEngineError",
                                                        &platform::TObject::StaticClassInfo())
            .Build();
    return info;
}

TEngineErrorEntry& TEngineErrorObject::Errors(std::int32_t index) const {
    // With 2 entries, 0 and 1 pass while -1 and 2 raise. The sign is tested first, as the cast
    // below would turn -1 into a huge index.
    if (index < 0 || index >= ErrorCount()) {
        platform::db::DatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return *entries_[static_cast<std::size_t>(index)];
}

TScriptMasterDataLink::TScriptMasterDataLink(TOSTRELTable& detail)
    : TOSTRELMasterDataLink(detail), detail_(detail) {
    platform::TFreeNotifications::Add(detail, watch_);
}

TScriptMasterDataLink::~TScriptMasterDataLink() {
    // Once the table is freed, detail_ refers to a dead object, so it may be touched only while
    // the watch says alive. The freed table needs no deregistration.
    if (watch_->Alive) platform::TFreeNotifications::Remove(detail_, watch_.get());
}

void TScriptMasterDataLink::ActiveChanged() {
    if (DetailAlive()) TOSTRELMasterDataLink::ActiveChanged();
}

void TScriptMasterDataLink::CheckBrowseMode() {
    if (DetailAlive()) TOSTRELMasterDataLink::CheckBrowseMode();
}

void TScriptMasterDataLink::LayoutChanged() {
    if (DetailAlive()) TOSTRELMasterDataLink::LayoutChanged();
}

void TScriptMasterDataLink::RecordChanged(platform::db::TField* field) {
    if (DetailAlive()) TOSTRELMasterDataLink::RecordChanged(field);
}

const platform::TClassInfo& TScriptMasterDataLink::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TScriptMasterDataLink>(
            "TOSTRELMasterDataLink", &platform::db::TDataLink::StaticClassInfo())
            .Build();
    return info;
}

}  // namespace koralind::sql::script_bindings

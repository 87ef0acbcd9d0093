/*
 * Ties a component's event to a script routine and keeps that tie in step with the item's
 * settings. An item hooks the event once component, event name and routine are all set, and holds
 * the adapter weakly because the handler stored in the event owns it. Setters drop the old
 * binding, change the field, then try to bind again. A watch on the component lets the item forget
 * it when it is freed.
 */
#include "script/scripter/event_items.h"

#include <algorithm>

#include "platform/class_info_builder.h"
#include "platform/free_notification.h"
#include "platform/text_compare.h"
#include "script/scripter/scripter.h"

namespace koralind::script {

class TEventItem::TComponentWatch : public platform::TFreeNotifyTarget {
public:
    explicit TComponentWatch(TEventItem& item) : item_(item) {}
    void ObjectFreed(platform::TObject* object) override {
        if (object != item_.component_) return;
        // With the pointer cleared, Unlink and the destructor no longer touch the freed component.
        item_.component_ = nullptr;
        item_.adapter_.reset();
    }

private:
    TEventItem& item_;
};

TEventItem::TEventItem(TEventItems& collection)
    : collection_(collection), watch_(std::make_shared<TComponentWatch>(*this)) {}

TEventItem::~TEventItem() {
    // Unhooking needs component_ and event_ still set. The watch goes next, since it refers to
    // this item and must not be notified after the item is gone.
    Unlink();
    if (component_ != nullptr) platform::TFreeNotifications::Remove(*component_, watch_.get());
}

const platform::TClassInfo& TEventItem::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TEventItem>("TEventItem",
                                                &platform::TPersistent::StaticClassInfo())
            .Object<platform::TComponent>("Component", "TComponent", &TEventItem::Component,
                                          &TEventItem::SetComponent)
            .String("Event", &TEventItem::Event, &TEventItem::SetEvent)
            .String("ScriptMethod", &TEventItem::ScriptMethod, &TEventItem::SetScriptMethod)
            .Boolean("CallExisting", &TEventItem::CallExisting, &TEventItem::SetCallExisting)
            .Build();
    return info;
}

TQXScripter* TEventItem::Scripter() const {
    return &collection_.Scripter();
}

void TEventItem::Relink(const std::function<void()>& change) {
    // Unlink finds the property through the old component_ and event_; changing them first would
    // leave the old adapter in its event.
    Unlink();
    change();
    Link();
}

void TEventItem::SetComponent(platform::TComponent* component) {
    if (component == component_) return;
    Relink([&] {
        if (component_ != nullptr) platform::TFreeNotifications::Remove(*component_, watch_.get());
        component_ = component;
        if (component_ != nullptr) platform::TFreeNotifications::Add(*component_, watch_);
    });
}

void TEventItem::SetEvent(const std::string& event) {
    if (event == event_) return;
    Relink([&] { event_ = event; });
}

void TEventItem::SetScriptMethod(const std::string& routine) {
    if (routine == scriptMethod_) return;
    Relink([&] { scriptMethod_ = routine; });
}

void TEventItem::Link() {
    // Hooking again while linked would wrap the item's own adapter, so one event could run the
    // routine twice.
    if (Linked() || !Scripter()->CanLinkEvents()) return;
    if (component_ == nullptr || event_.empty() || scriptMethod_.empty()) return;
    TEventAdapterRef adapter = HookEventByName(*component_, event_, callExisting_, scriptMethod_,
                                               Scripter()->EventTarget());
    if (adapter == nullptr) return;
    adapter->Pin();
    adapter_ = adapter;
}

void TEventItem::Unlink() {
    // The lock keeps the adapter alive while UnhookAdapter takes it out of the event.
    TEventAdapterRef adapter = adapter_.lock();
    adapter_.reset();
    if (adapter == nullptr || component_ == nullptr) return;
    const platform::TPropInfo* property = component_->ClassInfo().FindProperty(event_);
    if (property != nullptr) UnhookAdapter(*component_, *property, *adapter);
}

TEventItems::~TEventItems() {
    Clear();
}

const platform::TClassInfo& TEventItems::StaticClassInfo() {
    static const platform::TClassInfo info("TEventItems", &platform::TPersistent::StaticClassInfo(),
                                           {});
    return info;
}

TEventItem& TEventItems::Add() {
    items_.push_back(std::make_unique<TEventItem>(*this));
    return *items_.back();
}

void TEventItems::Delete(std::size_t index) {
    // The local delays destruction until the slot is erased: deleting index 1 of three moves item
    // 2 to index 1 before the unhooking runs. A bad index throws.
    std::unique_ptr<TEventItem> item = std::move(items_.at(index));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TEventItems::Clear() {
    while (!items_.empty()) Delete(items_.size() - 1);
}

// Linked items are skipped, so repeated calls are harmless. If items 0 and 1 name the same event,
// 1 wraps 0 and its routine runs first.
void TEventItems::LinkAll() {
    for (auto& item : items_) item->Link();
}

void TEventItems::UnlinkAll() {
    for (auto& item : items_) item->Unlink();
}

}  // namespace koralind::script

#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/persistent.h"
#include "script/scripter/event_binding.h"

namespace koralind::script {

class TQXScripter;
class TEventItems;

// One row of a scripter's Events: a component's event bound to a script routine. The binding is
// made as soon as Component, Event and ScriptMethod are all set (outside loading and design), with
// the CallExisting value of that moment; a later CallExisting takes effect at the next link.
class TEventItem : public platform::TPersistent {
public:
    explicit TEventItem(TEventItems& collection);
    ~TEventItem() override;
    TEventItem(const TEventItem&) = delete;
    TEventItem& operator=(const TEventItem&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    platform::TComponent* Component() const { return component_; }
    void SetComponent(platform::TComponent* component);
    const std::string& Event() const { return event_; }
    void SetEvent(const std::string& event);
    const std::string& ScriptMethod() const { return scriptMethod_; }
    void SetScriptMethod(const std::string& routine);
    bool CallExisting() const { return callExisting_; }
    void SetCallExisting(bool callExisting) { callExisting_ = callExisting; }

    TQXScripter* Scripter() const;
    bool Linked() const { return !adapter_.expired(); }

    void Link();
    void Unlink();

private:
    // Hears of the component's destruction: the item forgets it (its events went with it).
    class TComponentWatch;

    void Relink(const std::function<void()>& change);

    TEventItems& collection_;
    platform::TComponent* component_ = nullptr;
    std::string event_;
    std::string scriptMethod_;
    bool callExisting_ = true;
    std::weak_ptr<TEventAdapter> adapter_;
    std::shared_ptr<TComponentWatch> watch_;
};

// The event bindings of one scripter, in collection order.
class TEventItems : public platform::TPersistent {
public:
    explicit TEventItems(TQXScripter& scripter) : scripter_(scripter) {}
    ~TEventItems() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TQXScripter& Scripter() const { return scripter_; }
    std::size_t Count() const { return items_.size(); }
    TEventItem* Items(std::size_t index) const { return items_.at(index).get(); }
    TEventItem& Add();
    // Unlinks and frees the item.
    void Delete(std::size_t index);
    void Clear();

    void LinkAll();
    void UnlinkAll();

private:
    TQXScripter& scripter_;
    std::vector<std::unique_ptr<TEventItem>> items_;
};

}  // namespace koralind::script

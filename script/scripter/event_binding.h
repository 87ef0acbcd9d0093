#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/class_info.h"
#include "platform/component.h"
#include "platform/variant.h"
#include "script/method_info.h"
#include "script/registry.h"

namespace koralind::script {

class TQXScripter;

// What a bound event calls: a routine-call operation (a scripter's or a runner's), the object it
// belongs to (compared when a walk removes one target's adapters), and a token that lives as long
// as that object: once it is gone the adapter skips the routine call instead of reaching freed
// memory.
struct TEventTarget {
    const void* Identity = nullptr;
    std::function<void(const std::string& name, TArgs args, platform::Variant& result)> Call;
    std::weak_ptr<const void> Alive;
};

// One bound event. The handler stored in the event property holds the adapter (so the adapter
// lives as long as the event holds it, and dies with its component); the adapter keeps the handler
// it replaced, to call it after the routine and to put it back when it is unbound.
class TEventAdapter {
public:
    TEventAdapter(std::string routineName, TEventTarget target, const TEventInfo& event,
                  std::any previous, bool callPrevious, platform::TObject* handlerObject);
    ~TEventAdapter();
    TEventAdapter(const TEventAdapter&) = delete;
    TEventAdapter& operator=(const TEventAdapter&) = delete;

    const std::string& RoutineName() const { return routineName_; }
    const TEventTarget& Target() const { return target_; }
    const TEventInfo& Event() const { return event_; }
    // Event items pin their adapters: walks without force leave them alone.
    bool Pinned() const { return pinned_; }
    void Pin() { pinned_ = true; }
    // Whether the handler replaced is called after the routine; fixed when the binding is made.
    bool CallPrevious() const { return callPrevious_; }
    const std::any& PreviousHandler() const { return previous_; }
    // The handler the adapter calls after the routine and restores when unbound; changed when an
    // adapter bound below this one is taken out.
    void SetPreviousHandler(std::any previous);
    // The slot the event's handler reads the previous handler from.
    const std::shared_ptr<std::any>& PreviousSlot() const { return previousSlot_; }
    platform::TObject* HandlerObject() const { return handlerObject_; }

    // Out of the registry: the handler, if still installed, only calls the previous one.
    void Free();
    bool Freed() const { return freed_; }

    // The event fired: the routine with the event's arguments (dispatch order).
    void Call(TArgs args, platform::Variant& result) const;

private:
    std::string routineName_;
    TEventTarget target_;
    const TEventInfo& event_;
    std::any previous_;
    std::shared_ptr<std::any> previousSlot_;
    bool callPrevious_;
    bool pinned_ = false;
    bool freed_ = false;
    platform::TObject* handlerObject_;
};

using TEventAdapterRef = std::shared_ptr<TEventAdapter>;

// The adapter that handler is, or null.
TEventAdapterRef AdapterOfHandler(const platform::TPropInfo& property, const std::any& handler);
// The adapter currently in the event, or null.
TEventAdapterRef CurrentAdapter(platform::TObject& instance, const platform::TPropInfo& property);

// Binds one event: the routine (or, for an empty name, the handler name recorded for the event,
// see RecordHandlerName) through target. Null when nothing is bound: no name, a property that is
// not an event, or an event type that is not registered. Binding a bound event wraps the older
// adapter.
TEventAdapterRef HookEvent(platform::TObject& instance, const platform::TPropInfo& property,
                           bool callExisting, const std::string& routineName,
                           const TEventTarget& target);
// The same for the published event of that name (without regard to case).
TEventAdapterRef HookEventByName(platform::TObject& instance, std::string_view propertyName,
                                 bool callExisting, const std::string& routineName,
                                 const TEventTarget& target);
// Takes out the adapter that is the event's handler (the outermost); a pinned one only with
// force.
void UnhookEvent(platform::TObject& instance, const platform::TPropInfo& property, bool force);
// Takes out that adapter wherever it stands in the event's chain; its neighbours are joined.
// False when it is not in the chain.
bool UnhookAdapter(platform::TObject& instance, const platform::TPropInfo& property,
                   const TEventAdapter& adapter);

// Hook-all-events on one component: every event with a recorded handler name.
void HookComponent(platform::TComponent& component, bool callExisting, const TEventTarget& target);
// Takes out that target's unpinned adapters of one component.
void UnhookComponent(platform::TComponent& component, const void* targetIdentity);
// Takes out every unpinned adapter of one component.
void RestoreEventHandlers(platform::TComponent& component);
// HookComponent with call-existing on and the scripter's routine call, for the component and
// everything it owns.
void HookAllEvents(platform::TComponent& component, TQXScripter& scripter);
// Takes out every adapter, pinned or not, of the component and everything it owns.
void UnhookAllEvents(platform::TComponent& component);
// The same walks over a tree with any target, and the undoing walk for one target.
void HookComponentTree(platform::TComponent& root, bool callExisting, const TEventTarget& target);
void UnhookComponentTree(platform::TComponent& root, const void* targetIdentity);

// The registry questions, asked of an event of an object.
bool IsEventCode(platform::TObject& instance, std::string_view eventName);
// Whether the adapter in the event replaced a handler.
bool GetOldEventCode(platform::TObject& instance, std::string_view eventName);
// Takes the adapter in the event out (pinned or not).
void FreeEventCode(platform::TObject& instance, std::string_view eventName);
// Live adapters (for tests of their lifetime).
std::size_t LiveAdapterCount();

// Handler names read from form files: a form file names the routine of each event; the name is
// what hook-all-events binds the event to. root is the module the form file made, which becomes
// the thread's current object while such an event runs. The entries go with their object.
void RecordHandlerName(platform::TObject& instance, const std::string& eventName,
                       const std::string& handlerName, platform::TObject* root);
// The recorded name, empty when none; root receives the recorded module.
std::string RecordedHandlerName(platform::TObject& instance, std::string_view eventName,
                                platform::TObject** root = nullptr);

}  // namespace koralind::script

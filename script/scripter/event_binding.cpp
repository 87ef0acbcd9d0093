/*
 * Routes the events of native objects to script routines and puts the former handlers back.
 * HookEvent wraps the property's current handler in a TEventAdapter and installs a new handler
 * that holds the adapter, so repeated hooks form a chain from the newest inward. The unhook
 * functions find an adapter by unpacking the installed handler and reinstate what it replaced.
 * Recorded handler names supply the routine when the caller gives none, so they must be recorded
 * before such a hook. Live adapters are tracked under the script global lock, recorded names under
 * a mutex of their own.
 */
#include "script/scripter/event_binding.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/free_notification.h"
#include "platform/mutex.h"
#include "platform/text_compare.h"
#include "script/object_bridge.h"
#include "script/scripter/scripter.h"

namespace koralind::script {

using platform::TPropInfo;
using platform::TTypeKind;
using platform::Variant;

namespace {

// Every live adapter.
std::set<const TEventAdapter*>& LiveAdapters() REQUIRES(ScriptGlobalLock()) {
    static std::set<const TEventAdapter*> adapters;
    return adapters;
}

// The target the event's handler holds: the adapter, so that the handler keeps it alive and
// AdapterOfHandler can find it again.
struct TAdapterCall {
    // Ownership runs inward: this handler owns its adapter, whose previous_ owns the handler
    // beneath, and so on down the chain.
    TEventAdapterRef adapter;
    void operator()(TArgs args, Variant& result) const { adapter->Call(args, result); }
};

// Puts the thread's current object back when an adapter's call ends.
class TCurrentObjectScope {
public:
    explicit TCurrentObjectScope(platform::TObject* object) : saved_(CurrentObject()) {
        // A null object is set too, so a call without one does not see the object of the call
        // around it.
        SetCurrentObject(object);
    }
    ~TCurrentObjectScope() { SetCurrentObject(saved_); }
    TCurrentObjectScope(const TCurrentObjectScope&) = delete;
    TCurrentObjectScope& operator=(const TCurrentObjectScope&) = delete;

private:
    platform::TObject* saved_;
};

// Answers non-null only for a method property with both accessors and a registered event type;
// callers rely on this to use GetHandler and SetHandler untested.
const TEventInfo* EventTypeOf(const TPropInfo& property) {
    if (property.Kind != TTypeKind::tkMethod || !property.GetHandler || !property.SetHandler) {
        return nullptr;
    }
    return FindEventType(property.TypeName);
}

std::vector<const TPropInfo*> EventProperties(const platform::TObject& instance) {
    std::vector<const TPropInfo*> events;
    for (const TPropInfo* property : instance.ClassInfo().Properties()) {
        if (property->Kind == TTypeKind::tkMethod) events.push_back(property);
    }
    return events;
}

// ---- Recorded handler names --------------------------------------------------------------------

struct THandlerName {
    std::string Event;
    std::string Handler;
    // Becomes the thread's current object while the handler's routine runs, by way of the adapter
    // HookEvent makes.
    platform::TObject* Root = nullptr;
};

// Holds at most one handler name for each pair of object and event.
class THandlerNames : public platform::TFreeNotifyTarget {
public:
    void Record(platform::TObject& instance, THandlerName entry) {
        {
            platform::MutexLock lock(mutex_);
            auto& list = names_[&instance];
            // Recording "onclick" after "OnClick" replaces the older entry, as the names differ
            // only in case.
            std::erase_if(list, [&](const THandlerName& e) {
                return platform::SameText(e.Event, entry.Event);
            });
            list.push_back(std::move(entry));
        }
        platform::TFreeNotifications::Add(instance, Self());
    }

    const THandlerName* Find(platform::TObject& instance, std::string_view event,
                             THandlerName& copy) {
        platform::MutexLock lock(mutex_);
        auto found = names_.find(&instance);
        if (found == names_.end()) return nullptr;
        for (const THandlerName& entry : found->second) {
            if (platform::SameText(entry.Event, event)) {
                // The caller gets a copy because another thread can change the list as soon as the
                // lock is gone.
                copy = entry;
                return &copy;
            }
        }
        return nullptr;
    }

    void ObjectFreed(platform::TObject* object) override {
        platform::MutexLock lock(mutex_);
        // A freed object can be a key, the root in entries of other objects, or both, so both
        // places are cleared.
        names_.erase(object);
        for (auto& [instance, list] : names_) {
            for (THandlerName& entry : list) {
                if (entry.Root == object) entry.Root = nullptr;
            }
        }
    }

    static std::shared_ptr<THandlerNames> Self() {
        static const std::shared_ptr<THandlerNames> names = std::make_shared<THandlerNames>();
        return names;
    }

private:
    platform::Mutex mutex_;
    std::map<platform::TObject*, std::vector<THandlerName>> names_ GUARDED_BY(mutex_);
};

void InstallHandler(platform::TObject& instance, const TPropInfo& property, std::any handler) {
    property.SetHandler(instance, handler);
}

}  // namespace

// ---- The adapter -------------------------------------------------------------------------------

TEventAdapter::TEventAdapter(std::string routineName, TEventTarget target, const TEventInfo& event,
                             std::any previous, bool callPrevious, platform::TObject* handlerObject)
    : routineName_(std::move(routineName)),
      target_(std::move(target)),
      event_(event),
      previous_(std::move(previous)),
      previousSlot_(std::make_shared<std::any>()),
      callPrevious_(callPrevious),
      handlerObject_(handlerObject) {
    // previous_ is kept in either case for unhooking; the slot, which the installed handler
    // shares, is filled only when the former handler is to be called as well.
    if (callPrevious_) *previousSlot_ = previous_;
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    LiveAdapters().insert(this);
}

TEventAdapter::~TEventAdapter() {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    LiveAdapters().erase(this);
}

void TEventAdapter::SetPreviousHandler(std::any previous) {
    previous_ = std::move(previous);
    *previousSlot_ = callPrevious_ ? previous_ : std::any();
}

void TEventAdapter::Free() {
    // Handlers copied elsewhere may keep the adapter alive; from here on Call does nothing and
    // AdapterOfHandler no longer returns it.
    freed_ = true;
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    LiveAdapters().erase(this);
}

void TEventAdapter::Call(TArgs args, Variant& result) const {
    // The event is dropped silently once the adapter is freed or the target is gone, and result
    // keeps what the caller put in it.
    if (freed_ || target_.Alive.expired() || !target_.Call) return;
    TCurrentObjectScope current(handlerObject_);
    target_.Call(routineName_, args, result);
}

// ---- Binding and unbinding ---------------------------------------------------------------------

TEventAdapterRef AdapterOfHandler(const TPropInfo& property, const std::any& handler) {
    const TEventInfo* event = EventTypeOf(property);
    if (event == nullptr || !event->TargetOf) return nullptr;
    const TScriptEventTarget* target = event->TargetOf(handler);
    if (target == nullptr) return nullptr;
    // The typed lookup gives null for any other callable, which is how foreign handlers are told
    // from adapters.
    const TAdapterCall* call = target->target<TAdapterCall>();
    if (call == nullptr || call->adapter->Freed()) return nullptr;
    return call->adapter;
}

TEventAdapterRef CurrentAdapter(platform::TObject& instance, const TPropInfo& property) {
    if (EventTypeOf(property) == nullptr) return nullptr;
    return AdapterOfHandler(property, property.GetHandler(instance));
}

TEventAdapterRef HookEvent(platform::TObject& instance, const TPropInfo& property,
                           bool callExisting, const std::string& routineName,
                           const TEventTarget& target) {
    const TEventInfo* event = EventTypeOf(property);
    if (event == nullptr || !event->MakeChainedHandler) return nullptr;
    std::any current = property.GetHandler(instance);
    THandlerName recorded;
    const THandlerName* named = THandlerNames::Self()->Find(instance, property.Name, recorded);
    // A name passed in wins over the recorded one. With routineName empty and "ButtonClick"
    // recorded, "ButtonClick" is used; with neither, the property stays untouched.
    std::string name = routineName.empty() && named != nullptr ? named->Handler : routineName;
    if (name.empty()) return nullptr;
    bool hasHandler = event->IsAssigned && event->IsAssigned(current);
    platform::TObject* handlerObject = named != nullptr ? named->Root : nullptr;
    auto adapter = std::make_shared<TEventAdapter>(name, target, *event, current,
                                                   callExisting && hasHandler, handlerObject);
    // The installed handler receives the slot itself, not its content, so a later
    // SetPreviousHandler reaches it without a new installation.
    InstallHandler(instance, property,
                   event->MakeChainedHandler(TAdapterCall{adapter}, adapter->PreviousSlot()));
    return adapter;
}

TEventAdapterRef HookEventByName(platform::TObject& instance, std::string_view propertyName,
                                 bool callExisting, const std::string& routineName,
                                 const TEventTarget& target) {
    const TPropInfo* property = instance.ClassInfo().FindProperty(propertyName);
    if (property == nullptr || property->Kind != TTypeKind::tkMethod) return nullptr;
    return HookEvent(instance, *property, callExisting, routineName, target);
}

// Takes off only the outermost adapter, so a property hooked twice still has its first hook
// afterwards. A pinned adapter stays unless force is set.
void UnhookEvent(platform::TObject& instance, const TPropInfo& property, bool force) {
    TEventAdapterRef adapter = CurrentAdapter(instance, property);
    if (adapter == nullptr || (adapter->Pinned() && !force)) return;
    // Replacing the handler may drop the last other reference to the adapter; the local one keeps
    // it alive for Free.
    InstallHandler(instance, property, adapter->PreviousHandler());
    adapter->Free();
}

// Removes one adapter wherever it sits in the chain, pinned or not, and answers false when it is
// not there. With three hooks stacked, removing the second links the third to the first and leaves
// the property unwritten; removing the third reinstalls the handler of the second.
bool UnhookAdapter(platform::TObject& instance, const TPropInfo& property,
                   const TEventAdapter& adapter) {
    TEventAdapterRef outer = CurrentAdapter(instance, property);
    if (outer == nullptr) return false;
    if (outer.get() == &adapter) {
        InstallHandler(instance, property, outer->PreviousHandler());
        outer->Free();
        return true;
    }
    // outer stays one step behind inner, because the link to mend is kept in the adapter above the
    // one found.
    for (TEventAdapterRef inner = AdapterOfHandler(property, outer->PreviousHandler());
         inner != nullptr;
         outer = inner, inner = AdapterOfHandler(property, inner->PreviousHandler())) {
        if (inner.get() == &adapter) {
            outer->SetPreviousHandler(inner->PreviousHandler());
            inner->Free();
            return true;
        }
    }
    return false;
}

void HookComponent(platform::TComponent& component, bool callExisting, const TEventTarget& target) {
    for (const TPropInfo* property : EventProperties(component)) {
        // The empty routine name limits this to events with a recorded handler name.
        HookEvent(component, *property, callExisting, std::string(), target);
    }
}

void UnhookComponent(platform::TComponent& component, const void* targetIdentity) {
    for (const TPropInfo* property : EventProperties(component)) {
        TEventAdapterRef adapter = CurrentAdapter(component, *property);
        if (adapter == nullptr) continue;
        if (targetIdentity != nullptr && adapter->Target().Identity != targetIdentity) continue;
        UnhookEvent(component, *property, false);
    }
}

void RestoreEventHandlers(platform::TComponent& component) {
    UnhookComponent(component, nullptr);
}

void HookComponentTree(platform::TComponent& root, bool callExisting, const TEventTarget& target) {
    HookComponent(root, callExisting, target);
    for (std::size_t i = 0; i < root.ComponentCount(); ++i) {
        HookComponentTree(*root.Components(i), callExisting, target);
    }
}

void UnhookComponentTree(platform::TComponent& root, const void* targetIdentity) {
    UnhookComponent(root, targetIdentity);
    for (std::size_t i = 0; i < root.ComponentCount(); ++i) {
        UnhookComponentTree(*root.Components(i), targetIdentity);
    }
}

void HookAllEvents(platform::TComponent& component, TQXScripter& scripter) {
    HookComponentTree(component, true, scripter.EventTarget());
}

void UnhookAllEvents(platform::TComponent& component) {
    for (const TPropInfo* property : EventProperties(component)) {
        // force must be true: UnhookEvent would otherwise leave a pinned adapter in place, and
        // this loop would never end.
        while (CurrentAdapter(component, *property) != nullptr) {
            UnhookEvent(component, *property, true);
        }
    }
    for (std::size_t i = 0; i < component.ComponentCount(); ++i) {
        UnhookAllEvents(*component.Components(i));
    }
}

// ---- Registry questions ------------------------------------------------------------------------

namespace {

const TPropInfo* EventProperty(platform::TObject& instance, std::string_view eventName) {
    const TPropInfo* property = instance.ClassInfo().FindProperty(eventName);
    return property != nullptr && property->Kind == TTypeKind::tkMethod ? property : nullptr;
}

}  // namespace

bool IsEventCode(platform::TObject& instance, std::string_view eventName) {
    const TPropInfo* property = EventProperty(instance, eventName);
    return property != nullptr && CurrentAdapter(instance, *property) != nullptr;
}

bool GetOldEventCode(platform::TObject& instance, std::string_view eventName) {
    const TPropInfo* property = EventProperty(instance, eventName);
    if (property == nullptr) return false;
    TEventAdapterRef adapter = CurrentAdapter(instance, *property);
    if (adapter == nullptr) return false;
    const TEventInfo& event = adapter->Event();
    // Asks about the handler directly beneath the outermost adapter, be it a native one or another
    // adapter's.
    return event.IsAssigned && event.IsAssigned(adapter->PreviousHandler());
}

void FreeEventCode(platform::TObject& instance, std::string_view eventName) {
    const TPropInfo* property = EventProperty(instance, eventName);
    // Removes one layer, pinned or not, whereas UnhookAllEvents strips the whole chain.
    if (property != nullptr) UnhookEvent(instance, *property, true);
}

std::size_t LiveAdapterCount() {
    TScriptGlobalLockGuard lock(ScriptGlobalLock());
    // Adapters already freed are not counted, even while a handler still holds them.
    return LiveAdapters().size();
}

void RecordHandlerName(platform::TObject& instance, const std::string& eventName,
                       const std::string& handlerName, platform::TObject* root) {
    THandlerNames::Self()->Record(instance, {eventName, handlerName, root});
    // Record watches only the instance; the root needs its own notification, or its stored pointer
    // would outlive it. When both are one object, Record has already subscribed.
    if (root != nullptr && root != &instance) {
        platform::TFreeNotifications::Add(*root, THandlerNames::Self());
    }
}

std::string RecordedHandlerName(platform::TObject& instance, std::string_view eventName,
                                platform::TObject** root) {
    THandlerName copy;
    const THandlerName* found = THandlerNames::Self()->Find(instance, eventName, copy);
    // root is written in both cases; null stands for no record, no root, or a root freed since.
    if (root != nullptr) *root = found != nullptr ? found->Root : nullptr;
    return found != nullptr ? found->Handler : std::string();
}

}  // namespace koralind::script

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/enum_set.h"
#include "platform/persistent.h"

namespace koralind::platform {

enum class TOperation { opInsert, opRemove };

// The platform's plain event: the sender only.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Component state flags, in the platform's ordinal order.
enum class TComponentStateFlag {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance,
};
using TComponentState = EnumSet<TComponentStateFlag>;

// Misuse of a component's name: "'%s' is not a valid component name", "A component named %s
// already exists".
class EComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A named part of an application with an owner. Ownership: an owner deletes the components it
// owns when it is deleted (the last inserted first); a component without owner belongs to
// whoever created it. Never hold an owned component in a smart pointer.
//
// Notification: whenever a component is inserted into or removed from an owner, the owner and
// every component it owns hear of it (Notification). A component that refers to one with
// another owner asks for FreeNotification and is told opRemove when that one is destroyed.
// Components answer opRemove by forgetting every reference to the component named.
//
// Destruction: TComponent's destructor runs after the derived parts are gone, so its calls to
// Notification reach only the base versions of a component being destroyed. A derived class
// that keeps references to others (a data source to its dataset, a dataset to its fields)
// drops them in its own destructor, after calling Destroying.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& Name() const { return name_; }
    // Empty, or an identifier not used by another component of the same owner (compared without
    // regard to case).
    virtual void SetName(const std::string& name);
    std::int32_t Tag() const { return tag_; }
    void SetTag(std::int32_t tag) { tag_ = tag; }

    TComponent* Owner() const { return owner_; }
    std::size_t ComponentCount() const { return components_.size(); }
    TComponent* Components(std::size_t index) const { return components_.at(index); }
    // The position among its owner's components; -1 without owner.
    std::ptrdiff_t ComponentIndex() const;
    // The owned component of that name (without regard to case), or nullptr.
    TComponent* FindComponent(std::string_view name) const;

    // Takes component over from its previous owner, if any.
    void InsertComponent(TComponent* component);
    // The component no longer has an owner; its caller owns it now.
    void RemoveComponent(TComponent* component);
    // Deletes every owned component, the last first.
    void DestroyComponents();

    // Both components hear of the other's destruction.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    TComponentState ComponentState() const { return state_; }
    // Marks this component and everything it owns as being destroyed.
    void Destroying();
    void SetDesigning(bool designing);
    // Loading from a stored form: between the two calls csLoading and csReading are set, and
    // Loaded runs at the end.
    void BeginLoading();
    void EndLoading();

protected:
    // opRemove: forget every reference to component. Overrides call this version too.
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void Loaded();
    // Raises EComponentError when newName is taken by another owned component.
    virtual void ValidateRename(TComponent* component, std::string_view currentName,
                                std::string_view newName) const;

private:
    void NotifyAll(TComponent* component, TOperation operation);
    void AddFreeNotify(TComponent* component);
    void DropFreeNotify(TComponent* component);

    std::string name_;
    std::int32_t tag_ = 0;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    // Components to tell when this one is destroyed; always mutual.
    std::vector<TComponent*> freeNotifies_;
    TComponentState state_;
};

}  // namespace koralind::platform

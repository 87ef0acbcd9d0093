/*
 * Keeps a tree of owners and owned components, and beside it mutual links between components that
 * must hear of each other's destruction. Insertion and removal are announced through Notification,
 * which runs on the owner and passes down through everything it owns. The lists hold plain
 * pointers, so a component has to leave them before its memory goes; the destructor does this for
 * links, children and owner, in that order.
 */
#include "platform/component.h"

#include <algorithm>

#include "platform/class_info_builder.h"
#include "platform/text_compare.h"

namespace koralind::platform {
namespace {

void Erase(std::vector<TComponent*>& list, TComponent* component) {
    list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
    // The derived part of this component is not constructed yet, so whoever hears of the insertion
    // may use it only as a TComponent.
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // The entry and its back link go before the call, because the handler may change these lists
    // itself; the loop looks at the list afresh each round.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        other->DropFreeNotify(this);
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    // A component released earlier, as DestroyComponents does, has no owner here and is not
    // announced again.
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

const TClassInfo& TComponent::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TComponent>("TComponent", &TPersistent::StaticClassInfo())
            .String("Name", &TComponent::Name, &TComponent::SetName)
            .Integer("Tag", &TComponent::Tag, &TComponent::SetTag)
            .Build();
    return info;
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name)) {
        throw EComponentError("'" + name + "' is not a valid component name");
    }
    // A change of letter case alone passes, since ValidateRename compares with SameText.
    if (owner_ != nullptr) owner_->ValidateRename(this, name_, name);
    name_ = name;
}

std::ptrdiff_t TComponent::ComponentIndex() const {
    if (owner_ == nullptr) return -1;
    const auto& siblings = owner_->components_;
    return std::find(siblings.begin(), siblings.end(), this) - siblings.begin();
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_) {
        if (SameText(c->name_, name)) return c;
    }
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (component->owner_ == this) return;
    // The check comes before any change, so a name clash leaves the component with its previous
    // owner. The empty current name makes every non-empty name be looked up.
    ValidateRename(component, "", component->name_);
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component->owner_ != this) return;
    // Announced while the component is still listed and owned, so it hears of its own removal too.
    Notification(component, TOperation::opRemove);
    Erase(components_, component);
    component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* component = components_.back();
        // Removing first clears owner_, so the destructor run by delete does not call back into
        // this list.
        RemoveComponent(component);
        delete component;
    }
}

void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) return;
    AddFreeNotify(component);
    // The link is entered on both sides because either component may be destroyed first.
    component->AddFreeNotify(this);
    state_.Include(TComponentStateFlag::csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr) return;
    DropFreeNotify(component);
    component->DropFreeNotify(this);
}

void TComponent::Destroying() {
    // Stops a second walk through a subtree that is already marked.
    if (state_.Contains(TComponentStateFlag::csDestroying)) return;
    state_.Include(TComponentStateFlag::csDestroying);
    for (TComponent* c : components_) c->Destroying();
}

void TComponent::SetDesigning(bool designing) {
    if (designing) {
        state_.Include(TComponentStateFlag::csDesigning);
    } else {
        state_.Exclude(TComponentStateFlag::csDesigning);
    }
}

void TComponent::BeginLoading() {
    state_.Include(TComponentStateFlag::csLoading).Include(TComponentStateFlag::csReading);
}

void TComponent::EndLoading() {
    // Loaded runs with csReading cleared but csLoading still set; the base version clears the
    // latter.
    state_.Exclude(TComponentStateFlag::csReading);
    Loaded();
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component != nullptr) {
        // Cuts the link on both sides even if the component only changes owner, so a component
        // that still needs it must call FreeNotification again.
        RemoveFreeNotification(component);
    }
    NotifyAll(component, operation);
}

void TComponent::Loaded() {
    state_.Exclude(TComponentStateFlag::csLoading);
}

void TComponent::ValidateRename(TComponent* component, std::string_view currentName,
                                std::string_view newName) const {
    if (newName.empty() || SameText(currentName, newName)) return;
    const TComponent* other = FindComponent(newName);
    if (other != nullptr && other != component) {
        throw EComponentError("A component named " + std::string(newName) + " already exists");
    }
}

void TComponent::NotifyAll(TComponent* component, TOperation operation) {
    // A handler may remove components; those gone by then are not told.
    const std::vector<TComponent*> snapshot = components_;
    for (TComponent* c : snapshot) {
        // Only addresses are compared, so a component deleted meanwhile is not touched.
        if (std::find(components_.begin(), components_.end(), c) != components_.end()) {
            c->Notification(component, operation);
        }
    }
}

void TComponent::AddFreeNotify(TComponent* component) {
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
        freeNotifies_.push_back(component);
    }
}

void TComponent::DropFreeNotify(TComponent* component) {
    Erase(freeNotifies_, component);
}

}  // namespace koralind::platform

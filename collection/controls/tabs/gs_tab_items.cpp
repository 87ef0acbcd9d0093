/*
 * Keeps the list of captions and objects and adjusts the owner's tabIndex_ directly, without going
 * through SetTabIndex, so CanChange is not asked. Methods check their indexes before changing
 * anything, then edit the list, correct the selection and call TabsChanged. The order matters,
 * because the owner reads this same list when it reacts.
 */
#include "collection/controls/tabs/gs_tab_items.h"

#include <algorithm>

#include "collection/controls/common/list_error.h"
#include "collection/controls/tabs/gs_custom_tabs.h"

namespace koralind::collection {

void TGSTabItems::CheckIndex(int index, std::size_t limit) const {
    if (index < 0 || static_cast<std::size_t>(index) >= limit) throw EListError(index);
}

// The reference points into the list and must not be kept across a change to it.
const std::string& TGSTabItems::Strings(int index) const {
    CheckIndex(index, items_.size());
    return items_[static_cast<std::size_t>(index)].Caption;
}

platform::TObject* TGSTabItems::Objects(int index) const {
    CheckIndex(index, items_.size());
    return items_[static_cast<std::size_t>(index)].Object;
}

// A null object finds the first tab that was added without one.
int TGSTabItems::IndexOfObject(const platform::TObject* object) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].Object == object) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> TGSTabItems::Captions() const {
    std::vector<std::string> captions;
    captions.reserve(items_.size());
    for (const TItem& item : items_) captions.push_back(item.Caption);
    return captions;
}

void TGSTabItems::Put(int index, const std::string& caption) {
    CheckIndex(index, items_.size());
    items_[static_cast<std::size_t>(index)].Caption = caption;
    owner_.TabsChanged(-1);
}

int TGSTabItems::Add(const std::string& caption, platform::TObject* object) {
    items_.push_back({caption, object});
    owner_.TabsChanged(1);
    return static_cast<int>(items_.size()) - 1;
}

void TGSTabItems::Insert(int index, const std::string& caption, platform::TObject* object) {
    // The limit is one higher than elsewhere, so with 3 tabs index 3 is valid and appends.
    CheckIndex(index, items_.size() + 1);
    items_.insert(items_.begin() + index, {caption, object});
    if (owner_.tabIndex_ >= index) ++owner_.tabIndex_;
    owner_.TabsChanged(1);
}

// With tab 2 selected, deleting tab 0 or tab 2 gives selection 1. Deleting the selected tab 0
// would give -1, which the clamp raises to 0 while tabs remain. When none was selected, none is
// selected afterwards.
void TGSTabItems::Delete(int index) {
    CheckIndex(index, items_.size());
    const int selected = owner_.tabIndex_;
    items_.erase(items_.begin() + index);
    int newIndex = selected >= index ? selected - 1 : selected;
    const int count = static_cast<int>(items_.size());
    if (count == 0) {
        newIndex = -1;
    } else if (selected >= 0) {
        newIndex = std::clamp(newIndex, 0, count - 1);
    }
    owner_.tabIndex_ = newIndex;
    owner_.TabsChanged(0);
    // Click runs only when the selected tab itself went, and after tabIndex_ is updated, so a
    // handler sees the new selection.
    if (index == selected) owner_.Click();
    owner_.RefreshAutoMove();
}

void TGSTabItems::Clear() {
    items_.clear();
    owner_.tabIndex_ = -1;
    owner_.RefreshAutoMove();
    owner_.TabsChanged(0);
}

void TGSTabItems::AddStrings(const std::vector<std::string>& captions) {
    for (const std::string& caption : captions) items_.push_back({caption, nullptr});
    owner_.TabsChanged(-1);
}

// The selected index keeps its number and so names the other tab if one of the two was selected;
// following up is left to the caller.
void TGSTabItems::Exchange(int a, int b) {
    CheckIndex(a, items_.size());
    CheckIndex(b, items_.size());
    std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
}

// The target is the position in the finished list: moving 0 to 2 in A B C D gives B C A D. Tabs
// between the two places shift by one, so a selected C goes from 2 to 1, while a selected D stays
// at 3.
void TGSTabItems::Move(int from, int to) {
    CheckIndex(from, items_.size());
    CheckIndex(to, items_.size());
    if (from == to) return;
    const TItem item = items_[static_cast<std::size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
    int& selected = owner_.tabIndex_;
    if (selected == from) {
        selected = to;
    } else if (from < selected && selected <= to) {
        --selected;
    } else if (to <= selected && selected < from) {
        ++selected;
    }
    owner_.TabsChanged(-1);
}

}  // namespace koralind::collection

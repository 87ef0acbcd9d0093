#pragma once

// What the field and the index definition lists of a dataset share: definitions owned in order,
// found by name without regard to case, and the update bracket that holds back the change
// notice to the dataset (DefChanged), which marks the list as edited.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/persistent.h"

namespace koralind::platform::db {

class TDataSet;

namespace def_list_detail {
[[noreturn]] void RaiseIndexOutOfRange(TDataSet* dataSet);
[[noreturn]] void RaiseNotFound(std::string_view pattern, std::string_view name, TDataSet* dataSet);
bool SameName(std::string_view a, std::string_view b);
void NotifyDefChanged(TDataSet* dataSet, TPersistent* list);
}  // namespace def_list_detail

// Def is constructed with a pointer to the list that owns it, of type List (the derived list).
template <typename Def, typename List>
class TDefList : public TPersistent {
public:
    explicit TDefList(TDataSet* dataSet) : dataSet_(dataSet) {}
    TDefList(const TDefList&) = delete;
    TDefList& operator=(const TDefList&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    std::size_t Count() const { return items_.size(); }
    Def& Items(std::size_t index) const {
        if (index >= items_.size()) def_list_detail::RaiseIndexOutOfRange(dataSet_);
        return *items_[index];
    }
    Def& operator[](std::size_t index) const { return Items(index); }

    void Delete(std::size_t index) {
        if (index >= items_.size()) def_list_detail::RaiseIndexOutOfRange(dataSet_);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        Changed();
    }
    void Clear() {
        items_.clear();
        Changed();
    }
    // Position of the definition of that name (without regard to case); -1 when none.
    std::ptrdiff_t IndexOf(std::string_view name) const {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (def_list_detail::SameName(items_[i]->Name(), name))
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }

    bool Updated() const { return updated_; }
    void SetUpdated(bool updated) { updated_ = updated; }
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() {
        if (updateCount_ > 0) --updateCount_;
    }

protected:
    // The definition of that name; raises the pattern with the name when there is none.
    Def& FindNamed(std::string_view name, std::string_view notFoundPattern) const {
        const std::ptrdiff_t i = IndexOf(name);
        if (i < 0) def_list_detail::RaiseNotFound(notFoundPattern, name, dataSet_);
        return *items_[static_cast<std::size_t>(i)];
    }
    Def& AppendDef() {
        items_.push_back(std::make_unique<Def>(static_cast<List*>(this)));
        return *items_.back();
    }
    // Replaces the definitions with copies of the other list's, each added by addDef.
    template <typename AddDef>
    void AssignDefs(const TDefList& other, AddDef addDef) {
        if (&other == this) return;
        BeginUpdate();
        items_.clear();
        for (const auto& def : other.items_) addDef().Assign(*def);
        EndUpdate();
        Changed();
    }
    void Changed() {
        if (updateCount_ != 0) return;
        // Definitions edited by the program are what it wants; reading them from the dataset
        // would undo the edit.
        updated_ = true;
        def_list_detail::NotifyDefChanged(dataSet_, this);
    }

    TDataSet* dataSet_;
    std::vector<std::unique_ptr<Def>> items_;

private:
    bool updated_ = false;
    int updateCount_ = 0;
};

}  // namespace koralind::platform::db

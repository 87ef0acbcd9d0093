#pragma once

#include <functional>

#include "platform/db/data_link.h"
#include "platform/db/data_source.h"

namespace koralind::app {

// The grid's link to its data source: it tells when the dataset opened or closed, when its
// records may have changed (a post, a cancel, a delete, a refresh, a new filter: OnChanged,
// with recordsEdited true when an edit or insert has just ended), when it only moved
// (OnScrolled), and when it is about to leave or delete its current record (OnLeaving). Nothing
// is told while the data source is destroyed with its owner.
class TGridDataLink : public platform::db::TDataLink {
public:
    std::function<void(bool recordsEdited)> OnChanged;
    std::function<void()> OnScrolled;
    std::function<void()> OnLeaving;

protected:
    void ActiveChanged() override { Changed(); }
    void CheckBrowseMode() override {
        if (OnLeaving && !SourceDestroying()) OnLeaving();
    }
    void DataSetChanged() override { Changed(); }
    void DataSetScrolled(std::ptrdiff_t) override {
        if (OnScrolled && !SourceDestroying()) OnScrolled();
    }
    void LayoutChanged() override { Changed(); }
    void EditingChanged() override {
        if (wasEditing_ && !Editing()) editEnded_ = true;
        wasEditing_ = Editing();
    }
    void RecordChanged(platform::db::TField*) override {}

private:
    bool SourceDestroying() const {
        return DataSource() != nullptr &&
               DataSource()->ComponentState().Contains(platform::TComponentStateFlag::csDestroying);
    }
    void Changed() {
        const bool edited = editEnded_;
        editEnded_ = false;
        if (OnChanged && !SourceDestroying()) OnChanged(edited);
    }

    bool wasEditing_ = false;
    bool editEnded_ = false;
};

}  // namespace koralind::app

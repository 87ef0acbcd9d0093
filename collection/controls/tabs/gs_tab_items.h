#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/object.h"

namespace koralind::collection {

class TGSCustomTabs;

// The captions of a tab control's tabs, each with an object (for a page control its page). On top
// of a list of strings it keeps the control's selection in step: inserting before the selected
// tab moves the selection with it, deleting the selected tab selects the one before it and runs
// the control's OnClick, clearing selects none; every change repaints the control.
class TGSTabItems {
public:
    explicit TGSTabItems(TGSCustomTabs& owner) : owner_(owner) {}
    TGSTabItems(const TGSTabItems&) = delete;
    TGSTabItems& operator=(const TGSTabItems&) = delete;

    std::size_t Count() const { return items_.size(); }
    // "List index out of bounds (%d)" outside the list.
    const std::string& Strings(int index) const;
    platform::TObject* Objects(int index) const;
    // The index of the tab holding object; -1 when none does.
    int IndexOfObject(const platform::TObject* object) const;
    std::vector<std::string> Captions() const;

    void Put(int index, const std::string& caption);
    int Add(const std::string& caption, platform::TObject* object = nullptr);
    void Insert(int index, const std::string& caption, platform::TObject* object = nullptr);
    void Delete(int index);
    void Clear();
    // Adds every caption, repainting once.
    void AddStrings(const std::vector<std::string>& captions);
    // Swaps two tabs, captions and objects, and nothing else.
    void Exchange(int a, int b);
    // Moves a tab to another position; the selected tab stays selected.
    void Move(int from, int to);

private:
    struct TItem {
        std::string Caption;
        platform::TObject* Object;
    };
    void CheckIndex(int index, std::size_t limit) const;

    TGSCustomTabs& owner_;
    std::vector<TItem> items_;
};

}  // namespace koralind::collection

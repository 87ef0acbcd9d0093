#pragma once

#include <QListWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "collection/controls/data_aware/db_control.h"
#include "collection/controls/lists/list_data_store.h"

namespace koralind::collection {

// The check list of a list field: the values of one pick list (picklistchoices, read once) as
// check boxes, the checked ones kept in listdata under the record's collection id, the control's
// Name and the record's item id. A stored value the pick list lacks shows as a further, checked
// item (compared without regard to case). Toggling a box puts the record into edit; leaving the
// control marks it changed; the post writes the checked values again as a whole and marks the
// record modified since publishing. A record without item id shows no marks.
class TdbCheckListbox : public QListWidget, public TDBControl {
    Q_OBJECT

public:
    explicit TdbCheckListbox(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    sql::TOSTRELDatabase* Connection() const { return store_.Connection(); }
    void SetConnection(sql::TOSTRELDatabase* connection) { store_.SetConnection(connection); }
    std::int32_t CID() const { return cid_; }
    void SetCID(std::int32_t cid) { cid_ = cid; }
    const std::string& ListName() const { return listName_; }
    // With a dataset linked, the choices are read at once.
    void SetListName(const std::string& name);
    bool ChoicesLoaded() const { return choicesLoaded_; }

    std::vector<std::string> Choices() const;
    std::vector<std::string> CheckedValues() const;
    // Toggles an item as the user does.
    void ToggleItem(int index);

    void LoadChoices();
    void LoadChecks();
    // A box was toggled: the record goes into edit and the change is marked.
    void ClickCheck();

    // Runs after a toggle; it holds ClickCheck until a script binding wraps it.
    platform::TNotifyEvent OnClickCheck;

protected:
    void DataChange() override;
    void UpdateData() override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SaveChecks(const TListDataKey& key, const std::vector<std::string>& checked);
    void AddItem(const std::string& text);
    void SetAllChecks(const std::vector<std::string>& checked);

    TListDataStore store_;
    std::int32_t cid_ = 0;
    std::string listName_;
    bool choicesLoaded_ = false;
    bool clicking_ = false;
    bool settingChecks_ = false;
};

}  // namespace koralind::collection

/*
 * Shows pick list values as check boxes and stores the checked ones for each record. A record
 * change runs LoadChecks, which reads the choices on first use and then the record's stored
 * values. A toggle passes through itemChanged and OnClickCheck to ClickCheck, and UpdateData later
 * hands the checked texts to SaveChecks. Two flags keep these paths apart: settingChecks_ silences
 * itemChanged while code sets boxes, and clicking_ stops a reload while a toggle asks for edit
 * state.
 */
#include "collection/controls/lists/db_check_listbox.h"

#include <algorithm>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"
#include "platform/text_compare.h"

namespace koralind::collection {
namespace {

bool ContainsText(const std::vector<std::string>& texts, const std::string& text) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& other) { return platform::SameText(other, text); });
}

}  // namespace

TdbCheckListbox::TdbCheckListbox(platform::TComponent* owner, QWidget* parent)
    : QListWidget(parent), TDBControl(owner, *this), store_(*this) {
    ForwardInputEvents(*viewport());
    OnClickCheck = [this](platform::TObject*) { ClickCheck(); };
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
        // itemChanged does not tell a user's click from a change made by code, so the flag has to.
        if (settingChecks_ || Loading()) return;
        if (OnClickCheck) OnClickCheck(this);
    });
}

const platform::TClassInfo& TdbCheckListbox::StaticClassInfo() {
    using C = TdbCheckListbox;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<C>("TdbCheckListbox", &TDBControl::StaticClassInfo())
            .Object<sql::TOSTRELDatabase>("Connection", "TOSTRELDatabase", &C::Connection,
                                          &C::SetConnection)
            .Integer("CID", &C::CID, &C::SetCID)
            .String("listname", &C::ListName, &C::SetListName)
            .Boolean("ChoicesLoaded", &C::ChoicesLoaded)
            .Event("OnClickCheck", "TNotifyEvent", &C::OnClickCheck)
            .Build();
    return info;
}

void TdbCheckListbox::SetListName(const std::string& name) {
    listName_ = name;
    if (DataLink().DataSet() != nullptr && DataLink().Active()) LoadChoices();
}

std::vector<std::string> TdbCheckListbox::Choices() const {
    std::vector<std::string> choices;
    for (int i = 0; i < count(); ++i) choices.push_back(ToStdString(item(i)->text()));
    return choices;
}

std::vector<std::string> TdbCheckListbox::CheckedValues() const {
    std::vector<std::string> checked;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->checkState() == Qt::Checked) checked.push_back(ToStdString(item(i)->text()));
    }
    return checked;
}

void TdbCheckListbox::ToggleItem(int index) {
    QListWidgetItem* toggled = item(index);
    // item() returns null for an index outside the list, which makes such a call do nothing.
    if (toggled == nullptr) return;
    // Setting the state emits itemChanged, so this takes the same path as a mouse click.
    toggled->setCheckState(toggled->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Setting the flags and the check state of an inserted item emits itemChanged, so callers must
// have settingChecks_ set.
void TdbCheckListbox::AddItem(const std::string& text) {
    auto* added = new QListWidgetItem(ToQString(text), this);
    added->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    added->setCheckState(Qt::Unchecked);
}

void TdbCheckListbox::SetAllChecks(const std::vector<std::string>& checked) {
    settingChecks_ = true;
    for (int i = 0; i < count(); ++i) {
        const bool on = ContainsText(checked, ToStdString(item(i)->text()));
        item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // The flag is not counted: this clears it for a caller as well. LoadChecks therefore finishes
    // its own guarded section before calling here.
    settingChecks_ = false;
}

void TdbCheckListbox::LoadChoices() {
    settingChecks_ = true;
    clear();
    settingChecks_ = false;
    TListDataKey key;
    const std::int32_t cid = store_.CurrentCID();
    if (cid != 0 && store_.CurrentKey(Name(), key)) {
        auto query = store_.Query(LoadChoicesSql(cid, listName_));
        query->Open();
        settingChecks_ = true;
        for (query->First(); !query->Eof(); query->Next()) AddItem(query->Fields()[0]->AsString());
        settingChecks_ = false;
    }
    choicesLoaded_ = true;
}

void TdbCheckListbox::DataChange() {
    LoadChecks();
}

void TdbCheckListbox::LoadChecks() {
    if (!choicesLoaded_) LoadChoices();
    // ClickCheck is waiting for edit state; reading the stored values now would undo the user's
    // toggle.
    if (clicking_) return;
    TListDataKey key;
    if (!store_.CurrentKey(Name(), key)) {
        // A record without item id has no checked values; the last record's must not show.
        SetAllChecks({});
        return;
    }
    auto query = store_.Query(LoadChecksSql(key));
    query->Open();
    std::vector<std::string> stored;
    for (query->First(); !query->Eof(); query->Next()) stored.push_back(query->Fields()[0]->AsString());
    const std::vector<std::string> choices = Choices();
    settingChecks_ = true;
    for (const std::string& value : stored) {
        // With choices "red" and "Green" and stored values "Red" and "blue", only "blue" is added;
        // SetAllChecks then checks "red" and "blue" and leaves "Green" unchecked.
        if (!ContainsText(choices, value)) AddItem(value);
    }
    settingChecks_ = false;
    SetAllChecks(stored);
}

void TdbCheckListbox::ClickCheck() {
    clicking_ = true;
    // The marks are read before editing is asked for, as they already include the new toggle.
    const std::vector<std::string> checked = CheckedValues();
    const bool editing = EnsureEditing();
    // The flag must be down before the refusal branch, or LoadChecks would return early and leave
    // the refused toggle showing.
    clicking_ = false;
    if (!editing) {
        LoadChecks();
        return;
    }
    SetAllChecks(checked);
    MarkModified();
}

void TdbCheckListbox::focusOutEvent(QFocusEvent* event) {
    MarkModified();
    QListWidget::focusOutEvent(event);
}

void TdbCheckListbox::UpdateData() {
    EnsureEditing();
    store_.MarkModifiedSincePublish();
    const std::vector<std::string> checked = CheckedValues();
    // The checked texts are captured by value, so the save does not depend on what the boxes show
    // when the callback runs.
    store_.WriteForRecord(
        Name(), [this, checked](const TListDataKey& key) { SaveChecks(key, checked); },
        [this] { LoadChecks(); });
}

void TdbCheckListbox::SaveChecks(const TListDataKey& key, const std::vector<std::string>& checked) {
    // Old rows go first, so unchecked values disappear without being looked up. With A and B
    // stored and B and C checked, both rows are deleted, then B and C inserted; with nothing
    // checked, only the delete runs.
    store_.Query(DeleteRowsSql(key))->ExecSQL();
    auto insert = store_.Query(InsertCheckSql(key));
    for (const std::string& value : checked) {
        insert->ParamByName("column1").SetAsString(value);
        insert->ExecSQL();
    }
}

}  // namespace koralind::collection

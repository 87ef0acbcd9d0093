/*
 * Builds a row of ten tool buttons that move through and edit a dataset. A click goes through
 * BtnClick, which calls the matching dataset method between the BeforeAction and OnNavClick
 * events. In the other direction, the data link reports changes of the dataset to UpdateButtons,
 * which works out afresh which buttons are enabled. The numeric value of TNavigateBtn ties a
 * button to its look and to its place in buttons_.
 */
#include "collection/controls/data_aware/db_navigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "collection/common/message_seam.h"
#include "platform/class_info_builder.h"
#include "platform/db/dataset.h"

namespace koralind::collection {
namespace {

using platform::db::TDataSet;

// The buttons show just the icon; Hint becomes the tooltip and Caption the name given to assistive
// tools.
struct TButtonLook {
    const char* Caption;
    const char* Hint;
    QStyle::StandardPixmap Icon;
};

// In the order of TNavigateBtn.
constexpr std::array<TButtonLook, 10> kLooks = {{
    {"First", "First record", QStyle::SP_MediaSkipBackward},
    {"Prior", "Prior record", QStyle::SP_MediaSeekBackward},
    {"Next", "Next record", QStyle::SP_MediaSeekForward},
    {"Last", "Last record", QStyle::SP_MediaSkipForward},
    {"Insert", "Insert record", QStyle::SP_FileDialogNewFolder},
    {"Delete", "Delete record", QStyle::SP_TrashIcon},
    {"Edit", "Edit record", QStyle::SP_FileDialogDetailedView},
    {"Post", "Post edit", QStyle::SP_DialogApplyButton},
    {"Cancel", "Cancel edit", QStyle::SP_DialogCancelButton},
    {"Refresh", "Refresh data", QStyle::SP_BrowserReload},
}};

}  // namespace

// The three link events lead to the same full recalculation, so no handler needs to know what
// changed.
void TNavigatorDataLink::ActiveChanged() {
    navigator_.UpdateButtons();
}

void TNavigatorDataLink::EditingChanged() {
    navigator_.UpdateButtons();
}

void TNavigatorDataLink::DataSetChanged() {
    navigator_.UpdateButtons();
}

TDBNavigator::TDBNavigator(platform::TComponent* owner, QWidget* parent)
    : QWidget(parent), TControl(owner, *this), link_(*this) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setIcon(style()->standardIcon(kLooks[i].Icon));
        button->setToolTip(QString::fromLatin1(kLooks[i].Hint));
        button->setAccessibleName(QString::fromLatin1(kLooks[i].Caption));
        // The loop index serves as the enum value as well, so index 5 is Delete in kLooks, in
        // buttons_ and in the switch of BtnClick. A new button needs the same position in each.
        const auto kind = static_cast<TNavigateBtn>(i);
        connect(button, &QToolButton::clicked, this, [this, kind] { BtnClick(kind); });
        layout->addWidget(button);
        buttons_[i] = button;
        visibleButtons_.Include(kind);
    }
    SetClickOnRelease(false);
    // No data source is set yet, so this disables the whole row.
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
    // Link events end in UpdateButtons, which touches the buttons, so the link is detached while
    // they still exist; the QWidget base deletes them later.
    link_.SetDataSource(nullptr);
}

const platform::TClassInfo& TDBNavigator::StaticClassInfo() {
    using N = TDBNavigator;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<N>("TDBNavigator", &TControl::StaticClassInfo())
            .Object<platform::db::TDataSource>("DataSource", "TDataSource", &N::DataSource,
                                               &N::SetDataSource)
            .Set<TButtonSet>("VisibleButtons", "TButtonSet", &N::VisibleButtons,
                             &N::SetVisibleButtons)
            .Boolean("ConfirmDelete", &N::ConfirmDelete, &N::SetConfirmDelete)
            .Event("BeforeAction", "TNavClickEvent", &N::BeforeAction)
            .Event("OnClick", "TNavClickEvent", &N::OnNavClick)
            .Build();
    return info;
}

void TDBNavigator::SetDataSource(platform::db::TDataSource* source) {
    link_.SetDataSource(source);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(TButtonSet buttons) {
    visibleButtons_ = buttons;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // Visibility is separate from the enabled state, which UpdateButtons keeps current for
        // hidden buttons too.
        buttons_[i]->setVisible(buttons.Contains(static_cast<TNavigateBtn>(i)));
    }
}

QToolButton& TDBNavigator::Button(TNavigateBtn button) const {
    // at() throws std::out_of_range for a value outside the ten buttons.
    return *buttons_.at(static_cast<std::size_t>(button));
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    TDataSet* dataSet = link_.DataSet();
    // Without an active dataset a click does nothing, and neither event runs.
    if (dataSet == nullptr || !link_.Active()) return;
    // Runs before the delete question is asked. An exception from here or from the dataset call
    // leaves BtnClick at once, so OnNavClick is then skipped.
    if (BeforeAction) BeforeAction(this, button);
    switch (button) {
        case TNavigateBtn::nbFirst: dataSet->First(); break;
        case TNavigateBtn::nbPrior: dataSet->Prior(); break;
        case TNavigateBtn::nbNext: dataSet->Next(); break;
        case TNavigateBtn::nbLast: dataSet->Last(); break;
        case TNavigateBtn::nbInsert: dataSet->Insert(); break;
        case TNavigateBtn::nbDelete:
            if (!confirmDelete_ || Confirm("Delete record?")) dataSet->Delete();
            break;
        case TNavigateBtn::nbEdit: dataSet->Edit(); break;
        case TNavigateBtn::nbPost: dataSet->Post(); break;
        case TNavigateBtn::nbCancel: dataSet->Cancel(); break;
        case TNavigateBtn::nbRefresh: dataSet->Refresh(); break;
    }
    // Runs after a declined delete as well, so a handler cannot take it as proof that the record
    // is gone.
    if (OnNavClick) OnNavClick(this, button);
}

void TDBNavigator::UpdateButtons() {
    const TDataSet* dataSet = link_.DataSet();
    // The later flags start from active, so the dataset pointer is not touched when it is null.
    const bool active = dataSet != nullptr && link_.Active();
    const bool editing = active && link_.Editing();
    const bool canModify = active && dataSet->CanModify();
    // Moving is off during an edit. For a modifiable, non-empty dataset that is browsing with Bof
    // true and Eof false, First and Prior are off while Next, Last, Insert, Delete, Edit and
    // Refresh are on; once editing starts, only Post and Cancel stay on.
    const bool upEnabled = active && !dataSet->Bof() && !editing;
    const bool downEnabled = active && !dataSet->Eof() && !editing;
    const auto enable = [this](TNavigateBtn button, bool enabled) {
        Button(button).setEnabled(enabled);
    };
    enable(TNavigateBtn::nbFirst, upEnabled);
    enable(TNavigateBtn::nbPrior, upEnabled);
    enable(TNavigateBtn::nbNext, downEnabled);
    enable(TNavigateBtn::nbLast, downEnabled);
    enable(TNavigateBtn::nbInsert, canModify && !editing);
    // An empty dataset has nothing to delete or edit, but Insert stays available.
    enable(TNavigateBtn::nbDelete, canModify && !editing && !dataSet->IsEmpty());
    enable(TNavigateBtn::nbEdit, canModify && !editing && !dataSet->IsEmpty());
    enable(TNavigateBtn::nbPost, canModify && editing);
    enable(TNavigateBtn::nbCancel, canModify && editing);
    enable(TNavigateBtn::nbRefresh, active && !editing);
}

}  // namespace koralind::collection

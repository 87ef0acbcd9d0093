// Pages and groups of a build, and the placing of each field control with its caption label in
// its group's columns (the arithmetic is page_layout.h's).

#include <QApplication>
#include <QBoxLayout>

#include "collection/controls/common/html_label.h"
#include "collection/pages/koralind.h"
#include "collection/pages/page_layout.h"
#include "collection/pages/pick_lists.h"
#include "platform/db/dataset.h"

namespace koralind::collection {
namespace {

// The template's border style of text and money edits that draws none (the others draw the
// edit's frame).
constexpr int kNoBorder = 8;

// Space kept under the lowest field of a group.
constexpr int kGroupBottomMargin = 6;

// The kind that decides how a child of a group is re-flowed; only the tall kinds matter.
std::optional<TFieldKind> StretchKindOf(const TControl& control) {
    if (dynamic_cast<const TCollectionPicture*>(&control)) return TFieldKind::Picture;
    if (dynamic_cast<const TCollectionColumnEdit*>(&control)) return TFieldKind::ColumnList;
    if (dynamic_cast<const TCollectionChecklist*>(&control)) return TFieldKind::CheckList;
    if (dynamic_cast<const TCollectionRadioGroup*>(&control)) return TFieldKind::RadioGroup;
    if (dynamic_cast<const TCollectionMemo*>(&control)) return TFieldKind::Memo;
    return std::nullopt;
}

// The group's controls in their stacking order: caption labels first, then the field controls,
// each in the order they were made.
std::vector<TControl*> ChildrenOf(const TGroupPanel& group) {
    std::vector<TControl*> labels;
    std::vector<TControl*> fields;
    for (std::size_t i = 0; i < group.ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(group.Components(i));
        if (control == nullptr) continue;
        (dynamic_cast<THTMLabel*>(control) != nullptr ? labels : fields).push_back(control);
    }
    labels.insert(labels.end(), fields.begin(), fields.end());
    return labels;
}

bool InColumns(int column) {
    return column >= 1 && column <= 3;
}

}  // namespace

TGSPage* TKoralind::AddPage(const std::string& name) {
    auto* page = new TGSPage(pageControl_);
    page->SetPages(pageControl_);
    page->SetName(name);
    QWidget* content = page->Content();
    content->setObjectName(QString::fromStdString("pnl" + name));
    // Below its groups the page shows the window's colour, not the page control's (which its
    // children would inherit).
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    content->setPalette(palette);
    content->setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addStretch(1);
    return page;
}

TGroupPanel* TKoralind::AddGroup(const std::string&, int height, int columns) {
    QWidget* content = currentPage_->Content();
    auto* panel = new TGroupPanel(currentPage_, content);
    panel->SetFullHeight(height);
    panel->SetTag(columns);
    panel->resize(std::max(content->width(), currentPage_->viewport()->width()), panel->height());
    panel->OnResize = [this](platform::TObject* sender) { GroupResize(sender); };
    auto* stack = static_cast<QVBoxLayout*>(content->layout());
    stack->insertWidget(stack->count() - 1, panel);
    currentGroup_ = panel;
    return panel;
}

std::int32_t TKoralind::ColumnOf(const TControl& control) const {
    return control.Tag();
}

void TKoralind::Place(TControl& control, TDBControl& data, TFieldKind kind, int column,
                      const std::string& dataField, const std::string& caption,
                      const std::function<void(THTMLabel* label)>& kindSettings) {
    const int groupWidth = currentGroup_->width();
    const int width = FieldWidth(groupWidth, groupColumns_);
    THTMLabel* label = nullptr;
    if (kind != TFieldKind::Checkbox) {
        label = new THTMLabel(currentGroup_, currentGroup_);
        label->SetWidth(width);
        label->SetTag(column);
    }
    control.SetWidth(width);
    control.SetTag(column);
    kindSettings(label);
    data.SetDataSource(dataSource_);
    platform::db::TDataSet* dataSet = dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
    if (!dataField.empty() && dataSet != nullptr && dataSet->FindField(dataField) != nullptr) {
        data.SetDataField(dataField);
    }

    const int top = InColumns(column) ? columnTop_[column - 1] : 0;
    const TFieldPlacement placement =
        PlaceField(kind, groupWidth, groupColumns_, column, top,
                   label != nullptr ? label->Height() : 0, control.Height());
    if (placement.ControlTop) {
        if (label != nullptr) label->SetTop(*placement.LabelTop);
        control.SetTop(*placement.ControlTop);
        columnTop_[column - 1] = placement.NextColumnTop;
    }
    control.SetLeft(placement.ControlLeft);
    if (label == nullptr) return;
    label->SetLeft(placement.LabelLeft);
    // A radio group draws its caption itself.
    if (kind != TFieldKind::RadioGroup) label->SetHTMLText(caption);
}

void TKoralind::PlaceEdit(TCollectionEdit& control) {
    Place(control, control, TFieldKind::Text, control.Column, control.FieldName,
          control.FieldCaption, [&](THTMLabel* label) {
              control.setFrame(editBorderStyle_ != kNoBorder);
              control.Button1().SetVisible(!control.ListName.empty());
              label->SetFocusControl(&control);
          });
    control.setText(QString());
}

void TKoralind::PlaceMoneyEdit(TCollectionMoneyEdit& control) {
    control.SetHeight(control.sizeHint().height());
    Place(control, control, TFieldKind::Money, control.Column, control.FieldName,
          control.FieldCaption, [&](THTMLabel* label) {
              control.setFrame(editBorderStyle_ != kNoBorder);
              label->SetFocusControl(&control);
          });
    control.setText(QString());
}

void TKoralind::PlaceRadioGroup(TCollectionRadioGroup& control) {
    Place(control, control, TFieldKind::RadioGroup, control.Column, control.FieldName,
          control.FieldCaption, [&](THTMLabel*) {
              control.SetText(control.FieldCaption);
              control.SetHeight(editHeight_);
              control.lower();
              if (connection_ == nullptr) return;
              for (const std::string& choice :
                   ReadPickListChoices(*connection_, collection_, control.ListName, false)) {
                  control.AddItem(choice);
              }
          });
}

void TKoralind::PlaceMemo(TCollectionMemo& control) {
    Place(control, control, TFieldKind::Memo, control.Column, control.FieldName,
          control.FieldCaption, [&](THTMLabel* label) {
              if (control.FieldCaption.empty()) label->SetHeight(0);
              control.SetHeight(editHeight_);
          });
    control.setPlainText(QString());
}

void TKoralind::PlaceDateEdit(TCollectionDateEdit& control) {
    control.SetHeight(control.sizeHint().height());
    // A new date edit shows no date until its field is bound; setting the editor after binding
    // would overwrite the record it shows.
    Place(control, control, TFieldKind::Date, control.Column, control.FieldName,
          control.FieldCaption, [&](THTMLabel*) { control.SetName(control.FieldName); });
}

void TKoralind::PlaceUpDown(TCollectionUpDown& control) {
    control.SetHeight(control.sizeHint().height());
    Place(control, control, TFieldKind::UpDown, control.Column, control.FieldName,
          control.FieldCaption, [&](THTMLabel*) { control.SetName(control.FieldName); });
}

void TKoralind::PlaceLinkEdit(TCollectionURLEdit& control) {
    control.SetHeight(control.sizeHint().height());
    Place(control, control, TFieldKind::Link, control.Column, control.FieldName,
          control.FieldCaption, [&](THTMLabel*) { control.SetName(control.FieldName); });
    control.setText(QString());
}

void TKoralind::PlaceCheckbox(TCollectionCheckbox& control) {
    control.SetHeight(control.sizeHint().height());
    Place(control, control, TFieldKind::Checkbox, control.Column, control.FieldName,
          control.FieldCaption, [](THTMLabel*) {});
}

void TKoralind::PlaceColumnList(TCollectionColumnEdit& control) {
    Place(control, control, TFieldKind::ColumnList, control.Column, "itemid", control.FieldCaption,
          [](THTMLabel*) {});
}

void TKoralind::PlaceCheckList(TCollectionChecklist& control) {
    Place(control, control, TFieldKind::CheckList, control.Column, "itemid", control.FieldCaption,
          [](THTMLabel*) {});
}

void TKoralind::PlacePicture(TCollectionPicture& control) {
    Place(control, control, TFieldKind::Picture, control.Column, control.FieldName,
          control.FieldCaption, [&](THTMLabel*) {
              control.SetHeight(editHeight_);
              control.SetStretch(true);
              control.SetCenter(true);
          });
}

// Heights are taken from the group's expanded height, so that collapsing a group (which resizes
// it to its caption bar) leaves its tall fields as they were.
void TKoralind::GroupResize(platform::TObject* sender) {
    auto* group = dynamic_cast<TGroupPanel*>(sender);
    if (group == nullptr || group->Tag() == 0) return;
    const int width = ResizedFieldWidth(group->width(), group->Tag());
    const std::vector<TControl*> children = ChildrenOf(*group);
    std::array<int, 3> columnChildren{};
    for (const TControl* child : children) {
        if (InColumns(ColumnOf(*child))) ++columnChildren[ColumnOf(*child) - 1];
    }
    const int firstHeight = children.empty() ? 0 : children.front()->Height();
    for (TControl* child : children) {
        const int column = ColumnOf(*child);
        child->SetLeft(ResizedLeft(column, width));
        const std::optional<TFieldKind> kind = StretchKindOf(*child);
        if (!kind) continue;
        const int count = InColumns(column) ? columnChildren[column - 1] : 0;
        if (const auto height = ResizedHeight(*kind, count, group->FullHeight(), firstHeight)) {
            child->SetHeight(*height);
        }
    }
    for (TControl* child : children) child->SetWidth(width);
}

// Templates are laid out for smaller fonts than a desktop may use. A radio group cannot scroll,
// so the group grows until each shows all its choices (a stretched one grows with the group),
// and until its lowest field is inside.
void TKoralind::FitGroupToFields(TGroupPanel& group) {
    int shortfall = 0;
    for (const TControl* child : ChildrenOf(group)) {
        if (const auto* radio = dynamic_cast<const TCollectionRadioGroup*>(child)) {
            shortfall = std::max(shortfall, radio->minimumSizeHint().height() - radio->height());
        }
    }
    if (shortfall > 0) {
        group.SetFullHeight(group.FullHeight() + shortfall);
        GroupResize(&group);
    }
    int bottom = 0;
    for (const TControl* child : ChildrenOf(group)) {
        bottom = std::max(bottom, child->Top() + child->Height());
    }
    const int needed = bottom + kGroupBottomMargin + 2 * group.frameWidth();
    if (needed > group.FullHeight()) group.SetFullHeight(needed);
}

void TKoralind::AddPickListChoice(platform::TObject* sender) {
    auto* edit = dynamic_cast<TCollectionEdit*>(sender);
    if (edit == nullptr || edit->ListName.empty() || !useDatabase_ || connection_ == nullptr) {
        return;
    }
    collection::AddPickListChoice(*connection_, collection_, edit->ListName, edit->Text());
}

void TKoralind::FillPickListDropDown(platform::TObject* sender) {
    auto* button = dynamic_cast<TEditButton*>(sender);
    if (button == nullptr || connection_ == nullptr) return;
    auto* edit = dynamic_cast<TCollectionEdit*>(&button->Edit());
    if (edit == nullptr) return;
    edit->PopupItems() = ReadPickListChoices(*connection_, collection_, edit->ListName, true);
    edit->DropDown();
}

}  // namespace koralind::collection

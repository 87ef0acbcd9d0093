#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "collection/controls/common/control.h"
#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/enum_set.h"

class QToolButton;

namespace koralind::collection {

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost,
                          nbCancel, nbRefresh };
using TButtonSet = platform::EnumSet<TNavigateBtn>;
using TNavClickEvent = std::function<void(platform::TObject* sender, TNavigateBtn button)>;

class TDBNavigator;

// The navigator's link: any change of the dataset's state or position updates the buttons.
class TNavigatorDataLink : public platform::db::TDataLink {
public:
    explicit TNavigatorDataLink(TDBNavigator& navigator) : navigator_(navigator) {}

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void DataSetChanged() override;

private:
    TDBNavigator& navigator_;
};

// The data navigator: buttons that move through the records of a data source and insert, delete,
// edit, post, cancel and refresh. A button is enabled only where its action can do something
// (First and Prior not at the start, Post and Cancel only while editing, ...). Delete asks
// "Delete record?" first when ConfirmDelete is on. BeforeAction runs before and OnClick after a
// button's action.
class TDBNavigator : public QWidget, public TControl {
    Q_OBJECT

public:
    explicit TDBNavigator(platform::TComponent* owner, QWidget* parent = nullptr);
    ~TDBNavigator() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    platform::db::TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(platform::db::TDataSource* source);
    TButtonSet VisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(TButtonSet buttons);
    bool ConfirmDelete() const { return confirmDelete_; }
    void SetConfirmDelete(bool confirm) { confirmDelete_ = confirm; }
    QToolButton& Button(TNavigateBtn button) const;
    // Does what a press of the button does.
    void BtnClick(TNavigateBtn button);

    TNavClickEvent BeforeAction;
    TNavClickEvent OnNavClick;

private:
    friend class TNavigatorDataLink;
    void UpdateButtons();

    TNavigatorDataLink link_;
    TButtonSet visibleButtons_;
    bool confirmDelete_ = true;
    std::array<QToolButton*, 10> buttons_{};
};

}  // namespace koralind::collection

#pragma once

#include <cstdint>
#include <string>

#include "collection/controls/data_aware/db_money_edit.h"
#include "collection/controls/data_aware/db_radio_group.h"
#include "collection/controls/data_aware/dx_db_check_edit.h"
#include "collection/controls/data_aware/dx_db_date_edit.h"
#include "collection/controls/data_aware/dx_db_memo.h"
#include "collection/controls/data_aware/dx_db_spin_edit.h"
#include "collection/controls/data_aware/qx_db_edit.h"
#include "collection/controls/lists/db_check_listbox.h"
#include "collection/controls/lists/db_five_column_list.h"
#include "collection/controls/lists/db_link_edit.h"
#include "collection/controls/picture/db_image_aspect.h"

namespace koralind::collection {

// The field controls the page builder makes for a template's Edit elements: the data-aware
// controls, each carrying what the template says about its field and changing no behaviour.
//   Column        the group column the control goes to (1 to 3)
//   Group         kept for scripts; nothing fills it
//   FieldCaption  the decoded Caption shown beside the control
//   FieldName     the item-table column the control edits
//   ButtonScript  the script routine of the glyph button (ButtonClickEvent)
//   changescript  the script routine of the change event (ChangeEvent); the binding itself is
//                 the scripter's
//   ListName      the pick list of the drop-down or of the choices
// All are published, except the memo's and the picture's changescript.

// The caption the user sees beside a control, else its field's name.
inline std::string CaptionOrFieldName(const std::string& caption, const TDBControl& control) {
    return caption.empty() ? control.TDBControl::FieldTitle() : caption;
}

class TCollectionEdit : public TQXDBEdit {
    Q_OBJECT

public:
    explicit TCollectionEdit(platform::TComponent* owner, QWidget* parent = nullptr)
        : TQXDBEdit(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    // Messages about what was typed name the field by its caption.
    std::string FieldTitle() const override { return CaptionOrFieldName(FieldCaption, *this); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string ButtonScript;
    std::string changescript;
    std::string ListName;
};

class TCollectionMoneyEdit : public TDBMoneyEdit {
    Q_OBJECT

public:
    explicit TCollectionMoneyEdit(platform::TComponent* owner, QWidget* parent = nullptr)
        : TDBMoneyEdit(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    // Messages about what was typed name the field by its caption.
    std::string FieldTitle() const override { return CaptionOrFieldName(FieldCaption, *this); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string changescript;
};

class TCollectionRadioGroup : public TDBRadioGroup {
    Q_OBJECT

public:
    explicit TCollectionRadioGroup(platform::TComponent* owner, QWidget* parent = nullptr)
        : TDBRadioGroup(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string changescript;
    std::string ListName;
};

class TCollectionCheckbox : public TdxDBCheckEdit {
    Q_OBJECT

public:
    explicit TCollectionCheckbox(platform::TComponent* owner, QWidget* parent = nullptr)
        : TdxDBCheckEdit(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string changescript;
};

class TCollectionUpDown : public TdxDBSpinEdit {
    Q_OBJECT

public:
    explicit TCollectionUpDown(platform::TComponent* owner, QWidget* parent = nullptr)
        : TdxDBSpinEdit(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string changescript;
};

class TCollectionDateEdit : public TdxDBDateEdit {
    Q_OBJECT

public:
    explicit TCollectionDateEdit(platform::TComponent* owner, QWidget* parent = nullptr)
        : TdxDBDateEdit(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    // Messages about what was typed name the field by its caption.
    std::string FieldTitle() const override { return CaptionOrFieldName(FieldCaption, *this); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string changescript;
};

// A web address (isURL) or a linked file.
class TCollectionURLEdit : public TDBLinkEdit {
    Q_OBJECT

public:
    explicit TCollectionURLEdit(platform::TComponent* owner, QWidget* parent = nullptr)
        : TDBLinkEdit(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string changescript;
};

// A column list (and the page builder's stand-in for a sub-collection).
class TCollectionColumnEdit : public TdbFiveColumnList {
    Q_OBJECT

public:
    explicit TCollectionColumnEdit(platform::TComponent* owner, QWidget* parent = nullptr)
        : TdbFiveColumnList(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string changescript;
};

// A check list keeps its values in listdata, not in a column: it has no FieldName.
class TCollectionChecklist : public TdbCheckListbox {
    Q_OBJECT

public:
    explicit TCollectionChecklist(platform::TComponent* owner, QWidget* parent = nullptr)
        : TdbCheckListbox(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string changescript;
};

class TCollectionMemo : public TdxDBMemo {
    Q_OBJECT

public:
    explicit TCollectionMemo(platform::TComponent* owner, QWidget* parent = nullptr)
        : TdxDBMemo(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    // Messages about what was typed name the field by its caption.
    std::string FieldTitle() const override { return CaptionOrFieldName(FieldCaption, *this); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string changescript;
};

class TCollectionPicture : public TDBImageAspect {
    Q_OBJECT

public:
    explicit TCollectionPicture(platform::TComponent* owner, QWidget* parent = nullptr)
        : TDBImageAspect(owner, parent) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Group;
    std::string FieldCaption;
    std::string FieldName;
    std::string changescript;
};

}  // namespace koralind::collection

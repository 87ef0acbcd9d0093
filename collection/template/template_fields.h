#pragma once

#include <cstdint>
#include <string>

#include "collection/common/system_colors.h"
#include "platform/component.h"

namespace koralind::collection {

// The field-like parts of a template in memory: the columns of the item table (tcmField), one
// class per kind of Edit element, the reports and the toolbar buttons. Like the other template
// objects (template_objects.h) they only carry published data; pictures are the bytes of a bitmap
// file, empty for none.

class tcmFieldClass : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string ComponentName;
    std::string ChangeEvent;
    std::int32_t BorderStyle = 0;
    TColor Color = 0;
};

// A Field of a Table: one column of the item table.
class tcmField : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string FieldName;
    // As the template writes it.
    std::string FieldType;
    std::int32_t Length = 0;
    std::int32_t ColumnWidth = 0;
    std::string ColumnCaption;
    std::int32_t GroupIndex = -1;
    std::int32_t ColumnIndex = -1;
};

// Edit kind text.
class tcmedit : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::string Field;
    std::string ButtonClickEvent;
    std::string ButtonPicture;
    std::string ListName;
    std::string Format;
};

// Edit kinds checkbox, updown, url and linkedfile: a column, a caption and a field.
class tcmCheckbox : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::string Field;
};

class tcmUpDown : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::string Field;
};

class tcmURLEdit : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::string Field;
};

class tcmFileLinkEdit : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::string Field;
};

// Edit kinds picture and memo: tall controls.
class tcmPicture : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::string Field;
    std::int32_t Height = 0;
};

class tcmMemo : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::string Field;
    std::int32_t Height = 0;
};

// Edit kinds money and date: with a display format.
class tcmMoney : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::string Field;
    std::string Format;
};

class tcmDate : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::string Field;
    std::string Format;
};

// Edit kind checklist: the values of a pick list to check.
class tcmCheckList : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::int32_t Height = 0;
    std::string ListName;
};

class tcmRadioGroup : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::int32_t Height = 0;
    std::string ListName;
    std::string Field;
};

// Edit kind columnlist: rows of up to five texts; an empty caption means no such column.
class tcmColumnList : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Caption;
    std::int32_t Height = 0;
    std::string Column1;
    std::string Column2;
    std::string Column3;
    std::string Column4;
    std::string Column5;
};

class tcmSubCollection : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t Column = 0;
    std::string Collection;
    std::int32_t Height = 0;
    std::string Caption;
};

class tcmReport : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string ReportName;
    // The report template text.
    std::string ReportScript;
    bool isView = false;
    std::string ScriptLanguage;
};

// A toolbar button; its name is the ComponentName.
class tcmButton : public tcmFieldClass {
public:
    using tcmFieldClass::tcmFieldClass;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string ClickEvent;
    std::string Picture;
    std::string Hint;
    std::string Caption;
};

}  // namespace koralind::collection

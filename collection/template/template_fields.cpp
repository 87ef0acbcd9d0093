/*
 * Builds the runtime class descriptions of the field-like template objects: each StaticClassInfo
 * names its class, points at the parent's description and ties published names to data members.
 * The description is a function-local static, so it is built on the first call, once even with
 * several threads, and the same object is returned by reference from then on. tcmFieldClass hangs
 * below TComponent and the other classes directly below tcmFieldClass, so asking for one of them
 * builds the parent's description first.
 */
#include "collection/template/template_fields.h"

#include "collection/template/member_publisher.h"

namespace koralind::collection {

using platform::TClassInfo;

const TClassInfo& tcmFieldClass::StaticClassInfo() {
    using M = tcmFieldClass;
    // The derived classes do not list these four members again; their only tie to them in the
    // description is the parent pointer they pass.
    static const TClassInfo info =
        TMemberPublisher<M>("tcmFieldClass", &platform::TComponent::StaticClassInfo())
            .String("ComponentName", &M::ComponentName)
            .String("ChangeEvent", &M::ChangeEvent)
            .Integer("BorderStyle", &M::BorderStyle)
            .Integer("Color", &M::Color)
            .Build();
    return info;
}

// GroupIndex and ColumnIndex start at -1, which ReadField also stores for a missing attribute, so
// 0 stays a value of its own.
const TClassInfo& tcmField::StaticClassInfo() {
    using M = tcmField;
    static const TClassInfo info =
        TMemberPublisher<M>("tcmField", &tcmFieldClass::StaticClassInfo())
            .String("FieldName", &M::FieldName)
            .String("FieldType", &M::FieldType)
            .Integer("Length", &M::Length)
            .Integer("ColumnWidth", &M::ColumnWidth)
            .String("ColumnCaption", &M::ColumnCaption)
            .Integer("GroupIndex", &M::GroupIndex)
            .Integer("ColumnIndex", &M::ColumnIndex)
            .Build();
    return info;
}

// tcmedit has no Height, so ReadEditSettings does not look for that attribute on a text Edit. The
// two Button members are filled by NewTextEdit, because the shared settings do not cover them.
const TClassInfo& tcmedit::StaticClassInfo() {
    using M = tcmedit;
    static const TClassInfo info = TMemberPublisher<M>("tcmedit", &tcmFieldClass::StaticClassInfo())
                                       .Integer("Column", &M::Column)
                                       .String("Caption", &M::Caption)
                                       .String("Field", &M::Field)
                                       .String("ButtonClickEvent", &M::ButtonClickEvent)
                                       .String("ButtonPicture", &M::ButtonPicture)
                                       .String("ListName", &M::ListName)
                                       .String("Format", &M::Format)
                                       .Build();
    return info;
}

namespace {

// The column, caption and field that most kinds of Edit carry.
template <typename M>
TClassInfo PlacedFieldInfo(const char* className) {
    // The class name is passed in as text, apart from M, so a call must keep the two in step. The
    // result is returned by value; the description that lasts is the static in the calling
    // StaticClassInfo.
    return TMemberPublisher<M>(className, &tcmFieldClass::StaticClassInfo())
        .Integer("Column", &M::Column)
        .String("Caption", &M::Caption)
        .String("Field", &M::Field)
        .Build();
}

// M must declare Height besides the three placed members, or the instantiation does not compile.
// tcmCheckList has a Height but no Field and therefore spells out its own list.
template <typename M>
TClassInfo TallFieldInfo(const char* className) {
    return TMemberPublisher<M>(className, &tcmFieldClass::StaticClassInfo())
        .Integer("Column", &M::Column)
        .String("Caption", &M::Caption)
        .String("Field", &M::Field)
        .Integer("Height", &M::Height)
        .Build();
}

template <typename M>
TClassInfo FormattedFieldInfo(const char* className) {
    return TMemberPublisher<M>(className, &tcmFieldClass::StaticClassInfo())
        .Integer("Column", &M::Column)
        .String("Caption", &M::Caption)
        .String("Field", &M::Field)
        .String("Format", &M::Format)
        .Build();
}

}  // namespace

const TClassInfo& tcmCheckbox::StaticClassInfo() {
    // The static is needed: returning the template's result directly would hand out a reference to
    // a temporary.
    static const TClassInfo info = PlacedFieldInfo<tcmCheckbox>("tcmCheckbox");
    return info;
}

const TClassInfo& tcmUpDown::StaticClassInfo() {
    static const TClassInfo info = PlacedFieldInfo<tcmUpDown>("tcmUpDown");
    return info;
}

const TClassInfo& tcmURLEdit::StaticClassInfo() {
    static const TClassInfo info = PlacedFieldInfo<tcmURLEdit>("tcmURLEdit");
    return info;
}

const TClassInfo& tcmFileLinkEdit::StaticClassInfo() {
    static const TClassInfo info = PlacedFieldInfo<tcmFileLinkEdit>("tcmFileLinkEdit");
    return info;
}

const TClassInfo& tcmPicture::StaticClassInfo() {
    static const TClassInfo info = TallFieldInfo<tcmPicture>("tcmPicture");
    return info;
}

const TClassInfo& tcmMemo::StaticClassInfo() {
    static const TClassInfo info = TallFieldInfo<tcmMemo>("tcmMemo");
    return info;
}

const TClassInfo& tcmMoney::StaticClassInfo() {
    static const TClassInfo info = FormattedFieldInfo<tcmMoney>("tcmMoney");
    return info;
}

const TClassInfo& tcmDate::StaticClassInfo() {
    static const TClassInfo info = FormattedFieldInfo<tcmDate>("tcmDate");
    return info;
}

// There is no Field member to publish, and for the same reason ReadEditSettings passes over a
// Field attribute on a checklist Edit.
const TClassInfo& tcmCheckList::StaticClassInfo() {
    using M = tcmCheckList;
    static const TClassInfo info =
        TMemberPublisher<M>("tcmCheckList", &tcmFieldClass::StaticClassInfo())
            .Integer("Column", &M::Column)
            .String("Caption", &M::Caption)
            .Integer("Height", &M::Height)
            .String("ListName", &M::ListName)
            .Build();
    return info;
}

const TClassInfo& tcmRadioGroup::StaticClassInfo() {
    using M = tcmRadioGroup;
    static const TClassInfo info =
        TMemberPublisher<M>("tcmRadioGroup", &tcmFieldClass::StaticClassInfo())
            .Integer("Column", &M::Column)
            .String("Caption", &M::Caption)
            .Integer("Height", &M::Height)
            .String("ListName", &M::ListName)
            .String("Field", &M::Field)
            .Build();
    return info;
}

// Column is the position that ColumnNumber normalises, while Column1 to Column5 are texts. Their
// count has to agree with TListFieldEdit::kColumns, which drives the lookups of the same
// attributes in ReadListFieldEdits.
const TClassInfo& tcmColumnList::StaticClassInfo() {
    using M = tcmColumnList;
    static const TClassInfo info =
        TMemberPublisher<M>("tcmColumnList", &tcmFieldClass::StaticClassInfo())
            .Integer("Column", &M::Column)
            .String("Caption", &M::Caption)
            .Integer("Height", &M::Height)
            .String("Column1", &M::Column1)
            .String("Column2", &M::Column2)
            .String("Column3", &M::Column3)
            .String("Column4", &M::Column4)
            .String("Column5", &M::Column5)
            .Build();
    return info;
}

const TClassInfo& tcmSubCollection::StaticClassInfo() {
    using M = tcmSubCollection;
    static const TClassInfo info =
        TMemberPublisher<M>("tcmSubCollection", &tcmFieldClass::StaticClassInfo())
            .Integer("Column", &M::Column)
            .String("Collection", &M::Collection)
            .Integer("Height", &M::Height)
            .String("Caption", &M::Caption)
            .Build();
    return info;
}

// Reports do not pass through ReadEdit: ReadReport fills the members published here and leaves the
// inherited ones, such as ComponentName, as they were.
const TClassInfo& tcmReport::StaticClassInfo() {
    using M = tcmReport;
    static const TClassInfo info =
        TMemberPublisher<M>("tcmReport", &tcmFieldClass::StaticClassInfo())
            .String("ReportName", &M::ReportName)
            .String("ReportScript", &M::ReportScript)
            .Boolean("isView", &M::isView)
            .String("ScriptLanguage", &M::ScriptLanguage)
            .Build();
    return info;
}

// ReadButton puts the element's Name into the inherited ComponentName, so no name member is
// published at this level.
const TClassInfo& tcmButton::StaticClassInfo() {
    using M = tcmButton;
    static const TClassInfo info =
        TMemberPublisher<M>("tcmButton", &tcmFieldClass::StaticClassInfo())
            .String("ClickEvent", &M::ClickEvent)
            .String("Picture", &M::Picture)
            .String("Hint", &M::Hint)
            .String("Caption", &M::Caption)
            .Build();
    return info;
}

}  // namespace koralind::collection

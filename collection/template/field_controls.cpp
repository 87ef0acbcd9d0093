/*
 * Builds, for each field control class, the class info through which its members are reached by
 * name. A StaticClassInfo hands its base control's info to one of the helper templates, which
 * starts a publisher with the shared settings; the class's own settings follow, and Build yields
 * the info. It is made on the first call, and later calls return the same object. The controls
 * derive from different bases and each declares its own copy of the settings, so the helpers are
 * templates over the class.
 */
#include "collection/template/field_controls.h"

#include "collection/template/member_publisher.h"

namespace koralind::collection {

using platform::TClassInfo;

namespace {

// The settings every field control publishes first; each class adds its own after them, in the
// order FieldName, ButtonScript, changescript, ListName.
template <typename C>
TMemberPublisher<C> FieldControlPublisher(const char* className, const TClassInfo& parent) {
    // The parent goes on as a pointer, so callers must pass an info that lives on, not a
    // temporary.
    TMemberPublisher<C> publisher(className, &parent);
    publisher.Integer("Column", &C::Column)
        .String("Group", &C::Group)
        .String("FieldCaption", &C::FieldCaption);
    return publisher;
}

// Column, Group, FieldCaption, FieldName and changescript: what most field controls carry.
template <typename C>
TClassInfo BoundFieldControlInfo(const char* className, const TClassInfo& parent) {
    return FieldControlPublisher<C>(className, parent)
        .String("FieldName", &C::FieldName)
        .String("changescript", &C::changescript)
        .Build();
}

// The memo and the picture keep their changescript unpublished.
template <typename C>
TClassInfo TallFieldControlInfo(const char* className, const TClassInfo& parent) {
    // changescript is still a public member that C++ code can set directly; only access by name
    // through the class info is left out.
    return FieldControlPublisher<C>(className, parent).String("FieldName", &C::FieldName).Build();
}

}  // namespace

const TClassInfo& TCollectionEdit::StaticClassInfo() {
    using M = TCollectionEdit;
    // Initialised once, even if several threads make the first call together. The chain is written
    // out because ButtonScript has to stand between FieldName and changescript, which
    // BoundFieldControlInfo adds as a pair.
    static const TClassInfo info =
        FieldControlPublisher<M>("TCollectionEdit", TQXDBEdit::StaticClassInfo())
            .String("FieldName", &M::FieldName)
            .String("ButtonScript", &M::ButtonScript)
            .String("changescript", &M::changescript)
            .String("ListName", &M::ListName)
            .Build();
    return info;
}

const TClassInfo& TCollectionMoneyEdit::StaticClassInfo() {
    static const TClassInfo info = BoundFieldControlInfo<TCollectionMoneyEdit>(
        "TCollectionMoneyEdit", TDBMoneyEdit::StaticClassInfo());
    return info;
}

const TClassInfo& TCollectionRadioGroup::StaticClassInfo() {
    using M = TCollectionRadioGroup;
    // BoundFieldControlInfo returns an info already built, to which ListName could not be added,
    // so the chain is repeated here.
    static const TClassInfo info =
        FieldControlPublisher<M>("TCollectionRadioGroup", TDBRadioGroup::StaticClassInfo())
            .String("FieldName", &M::FieldName)
            .String("changescript", &M::changescript)
            .String("ListName", &M::ListName)
            .Build();
    return info;
}

const TClassInfo& TCollectionCheckbox::StaticClassInfo() {
    static const TClassInfo info = BoundFieldControlInfo<TCollectionCheckbox>(
        "TCollectionCheckbox", TdxDBCheckEdit::StaticClassInfo());
    return info;
}

const TClassInfo& TCollectionUpDown::StaticClassInfo() {
    static const TClassInfo info = BoundFieldControlInfo<TCollectionUpDown>(
        "TCollectionUpDown", TdxDBSpinEdit::StaticClassInfo());
    return info;
}

const TClassInfo& TCollectionDateEdit::StaticClassInfo() {
    static const TClassInfo info = BoundFieldControlInfo<TCollectionDateEdit>(
        "TCollectionDateEdit", TdxDBDateEdit::StaticClassInfo());
    return info;
}

const TClassInfo& TCollectionURLEdit::StaticClassInfo() {
    static const TClassInfo info = BoundFieldControlInfo<TCollectionURLEdit>(
        "TCollectionURLEdit", TDBLinkEdit::StaticClassInfo());
    return info;
}

const TClassInfo& TCollectionColumnEdit::StaticClassInfo() {
    static const TClassInfo info = BoundFieldControlInfo<TCollectionColumnEdit>(
        "TCollectionColumnEdit", TdbFiveColumnList::StaticClassInfo());
    return info;
}

const TClassInfo& TCollectionChecklist::StaticClassInfo() {
    using M = TCollectionChecklist;
    // Neither helper above fits: both take &C::FieldName, which this class does not declare.
    static const TClassInfo info =
        FieldControlPublisher<M>("TCollectionChecklist", TdbCheckListbox::StaticClassInfo())
            .String("changescript", &M::changescript)
            .Build();
    return info;
}

const TClassInfo& TCollectionMemo::StaticClassInfo() {
    static const TClassInfo info =
        TallFieldControlInfo<TCollectionMemo>("TCollectionMemo", TdxDBMemo::StaticClassInfo());
    return info;
}

const TClassInfo& TCollectionPicture::StaticClassInfo() {
    static const TClassInfo info = TallFieldControlInfo<TCollectionPicture>(
        "TCollectionPicture", TDBImageAspect::StaticClassInfo());
    return info;
}

}  // namespace koralind::collection

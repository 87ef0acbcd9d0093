/*
 * Describes the structural template objects (header, collection, table, page, group and pick list)
 * by publishing their data members under fixed names. The classes are siblings directly below
 * TComponent, so none of them inherits published data from another, and tcmPage and tcmGroup
 * publish a ComponentName of their own. Each description is built on the first call of its
 * StaticClassInfo and then shared, also by the virtual ClassInfo.
 */
#include "collection/template/template_objects.h"

#include "collection/template/member_publisher.h"

namespace koralind::collection {

using platform::TClassInfo;
using platform::TComponent;

// Which members hold template data depends on the reader given to ReadHeader. An empty Script, for
// instance, may only mean that the header was read for Install or Create, which do not fetch it.
const TClassInfo& tcmVesk::StaticClassInfo() {
    using M = tcmVesk;
    static const TClassInfo info = TMemberPublisher<M>("tcmVesk", &TComponent::StaticClassInfo())
                                       .String("VeskName", &M::VeskName)
                                       .String("UID", &M::UID)
                                       .String("AuthorName", &M::AuthorName)
                                       .String("AuthorEmail", &M::AuthorEmail)
                                       .String("WebLink", &M::WebLink)
                                       .String("BaseUID", &M::BaseUID)
                                       .Boolean("RequiresScripting", &M::RequiresScripting)
                                       .String("Script", &M::Script)
                                       .String("MainCollection", &M::MainCollection)
                                       .String("DefaultIcon", &M::DefaultIcon)
                                       .Boolean("OnlineEnabled", &M::OnlineEnabled)
                                       .Build();
    return info;
}

// After a Build read only CollectionName has been filled, and after an Install read only
// CollectionName and MainTable; the other members then keep their initial values.
const TClassInfo& tcmCollection::StaticClassInfo() {
    using M = tcmCollection;
    static const TClassInfo info =
        TMemberPublisher<M>("tcmCollection", &TComponent::StaticClassInfo())
            .String("CollectionName", &M::CollectionName)
            .String("MainTable", &M::MainTable)
            .String("DefaultGroupedFields", &M::DefaultGroupedFields)
            .String("DefaultColumns", &M::DefaultColumns)
            .String("PreviewPictureField", &M::PreviewPictureField)
            .String("PreviewCaptionField", &M::PreviewCaptionField)
            .String("DefaultSortField", &M::DefaultSortField)
            .Boolean("IsSubCollection", &M::IsSubCollection)
            .Build();
    return info;
}

const TClassInfo& tcmTable::StaticClassInfo() {
    static const TClassInfo info =
        TMemberPublisher<tcmTable>("tcmTable", &TComponent::StaticClassInfo())
            .String("TableName", &tcmTable::TableName)
            .Build();
    return info;
}

const TClassInfo& tcmPage::StaticClassInfo() {
    static const TClassInfo info =
        TMemberPublisher<tcmPage>("tcmPage", &TComponent::StaticClassInfo())
            .String("Caption", &tcmPage::Caption)
            .String("ComponentName", &tcmPage::ComponentName)
            .Build();
    return info;
}

// ReadGroup does not set the three colours, so after it they still hold what they had before, 0 in
// a new group.
const TClassInfo& tcmGroup::StaticClassInfo() {
    using M = tcmGroup;
    static const TClassInfo info = TMemberPublisher<M>("tcmGroup", &TComponent::StaticClassInfo())
                                       .String("Caption", &M::Caption)
                                       .Integer("Height", &M::Height)
                                       .Boolean("Expanded", &M::Expanded)
                                       .Integer("Columns", &M::Columns)
                                       .String("ComponentName", &M::ComponentName)
                                       .Integer("Color", &M::Color)
                                       .Integer("CaptionColor", &M::CaptionColor)
                                       .Integer("FontColor", &M::FontColor)
                                       .Integer("FontSize", &M::FontSize)
                                       .String("Background", &M::Background)
                                       .Build();
    return info;
}

// Items is not published: the description covers ListName alone, and the values of the list are
// reached through the member itself.
const TClassInfo& tcmList::StaticClassInfo() {
    static const TClassInfo info =
        TMemberPublisher<tcmList>("tcmList", &TComponent::StaticClassInfo())
            .String("ListName", &tcmList::ListName)
            .Build();
    return info;
}

}  // namespace koralind::collection

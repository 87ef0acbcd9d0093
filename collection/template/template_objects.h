#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collection/common/system_colors.h"
#include "platform/component.h"

namespace koralind::collection {

// The parts of a template as its readers copy them into memory (template_reader.h): plain
// components whose data are published properties and which do nothing else. Pictures are kept as
// the bytes of their file (a Windows bitmap, or an icon for the header), empty for none; scripts
// and report templates as their decoded text.

// The header element Vesk.
class tcmVesk : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string VeskName;
    std::string UID;
    std::string AuthorName;
    std::string AuthorEmail;
    std::string WebLink;
    std::string BaseUID;
    bool RequiresScripting = false;
    std::string Script;
    std::string MainCollection;
    std::string DefaultIcon;
    bool OnlineEnabled = false;
};

class tcmCollection : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string CollectionName;
    std::string MainTable;
    std::string DefaultGroupedFields;
    std::string DefaultColumns;
    std::string PreviewPictureField;
    std::string PreviewCaptionField;
    std::string DefaultSortField;
    bool IsSubCollection = false;
};

class tcmTable : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string TableName;
};

class tcmPage : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Caption;
    std::string ComponentName;
};

class tcmGroup : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Caption;
    std::int32_t Height = 0;
    bool Expanded = true;
    std::int32_t Columns = 0;
    std::string ComponentName;
    TColor Color = 0;
    TColor CaptionColor = 0;
    TColor FontColor = 0;
    // 0: the panel's own size.
    std::int32_t FontSize = 0;
    std::string Background;
};

// A pick list: its id (LID) and its values in document order.
class tcmList : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string ListName;
    std::vector<std::string> Items;
};

}  // namespace koralind::collection

#pragma once

#include <cstdint>
#include <string>

#include "platform/enum_set.h"
#include "platform/persistent.h"

namespace koralind::script {

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = platform::EnumSet<TFontStyle>;

// A form's font as form files store it (Font.Name, Font.Height, Font.Style = [fsBold]); the
// window layer that shows a script form reads it from here.
class TFont : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Name = "MS Sans Serif";
    std::int32_t Height = -11;
    std::int32_t Size = 8;
    std::int32_t Color = 0;
    std::int32_t Charset = 1;
    TFontStyles Style;
};

// The element names of TFontStyles for form files, registered once.
void RegisterFontStyleNames();

}  // namespace koralind::script

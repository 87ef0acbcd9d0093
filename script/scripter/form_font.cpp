/*
 * Publishes the font's fields as named properties, so that code working through class information
 * can read and write them, and registers the names of the style elements.
 */
#include "script/scripter/form_font.h"

#include "platform/class_info_builder.h"
#include "script/scripter/form_values.h"

namespace koralind::script {

const platform::TClassInfo& TFont::StaticClassInfo() {
    using F = TFont;
    // Built on the first call and shared afterwards. Height and Size are stored separately:
    // writing Size 12 leaves Height at -11.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<F>("TFont", &platform::TPersistent::StaticClassInfo())
            .Integer(
                "Charset", [](const F& f) { return f.Charset; },
                [](F& f, std::int32_t v) { f.Charset = v; })
            .Integer(
                "Color", [](const F& f) { return f.Color; },
                [](F& f, std::int32_t v) { f.Color = v; })
            .Integer(
                "Height", [](const F& f) { return f.Height; },
                [](F& f, std::int32_t v) { f.Height = v; })
            .String(
                "Name", [](const F& f) { return f.Name; },
                [](F& f, std::string v) { f.Name = std::move(v); })
            .Integer(
                "Size", [](const F& f) { return f.Size; }, [](F& f, std::int32_t v) { f.Size = v; })
            .template Set<TFontStyles>(
                "Style", "TFontStyles", [](const F& f) { return f.Style; },
                [](F& f, TFontStyles v) { f.Style = v; })
            .Build();
    return info;
}

// The type name must match the one given to the Style property, and the elements follow the enum's
// order, from fsBold at 0 to fsStrikeOut at 3.
void RegisterFontStyleNames() {
    RegisterFormSetType("TFontStyles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
}

}  // namespace koralind::script

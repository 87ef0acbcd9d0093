#pragma once

#include <string>

#include "collection/chart/chart_scene.h"

namespace koralind::collection::chart::testing {

// Fixed text sizes, so that layouts can be worked out by hand: per character 10 pixels in the
// header font, 5 in the legend font and 6 in the axis font; lines of 20, 8 and 10 pixels.
class FakeMetrics : public TChartMetrics {
public:
    std::int32_t TextWidth(TFontRole font, const std::string& text) const override {
        std::int32_t characters = 0;
        for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return characters * (font == TFontRole::Header ? 10 : font == TFontRole::Legend ? 5 : 6);
    }
    std::int32_t TextHeight(TFontRole font, const std::string&) const override {
        return font == TFontRole::Header ? 20 : font == TFontRole::Legend ? 8 : 10;
    }
};

}  // namespace koralind::collection::chart::testing

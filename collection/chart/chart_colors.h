#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "collection/common/colors.h"

namespace koralind::collection::chart {

// The chart's colour schemes, kept in an INI file (by default "KESTRIN.INI" in the program's
// settings folder): section "Scheme" and the scheme's number, one key per colour index, the
// value a colour as ColorToString writes it ("clLime", "$00888888"). Indexes 1.. colour the
// series and pie slices, 0 outlines, texts and the average line, -1 the background and the legend
// boxes, -2 the value info box. An index the file lacks, or holds no colour for, takes its
// default. Nothing is cached: every read sees the file as it is.

// The built-in colour of an index.
TColor DefaultSchemeColor(std::int32_t index);

// The colours of one scheme as the file held them when it was read.
class TColorScheme {
public:
    TColor Color(std::int32_t index) const;

private:
    friend class TColorSchemeFile;
    std::map<std::string, TColor> colors_;  // by the key as the file spells it
};

class TColorSchemeFile {
public:
    explicit TColorSchemeFile(std::string_view fileName);

    const std::string& FileName() const { return fileName_; }
    TColor Read(std::int32_t scheme, std::int32_t index) const;
    // Reads the scheme's section once, for one drawing.
    TColorScheme ReadScheme(std::int32_t scheme) const;
    void Write(std::int32_t scheme, std::int32_t index, TColor color);

private:
    std::string fileName_;
};

// "Scheme" and the number.
std::string SchemeSection(std::int32_t scheme);

}  // namespace koralind::collection::chart

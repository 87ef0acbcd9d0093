#pragma once

#include <cstdint>
#include <vector>

namespace koralind::sql {

class TDataQuery;
class TSourceTable;

// The values of an INSERT … SELECT row that go from the source row to the target record as they
// are stored. A target field is copied when its value is a plain column of a source table of the
// same type (for a text, of any size) and nothing on the way could change it: no default of a
// result column standing in for a NULL, no case conversion, no conversion between types, no
// auto-increment or calculated field. The value then becomes what reading the column and
// storing it in the field would have made of it, without either step.
class TFieldCopies {
public:
    // The copies of the insert's SELECT, live (its rows are the source cursor's records) or
    // walked (each column read from its source table's current row); none unless every target
    // field is one.
    explicit TFieldCopies(const TDataQuery& insert);

    // Every target field of a row is copied.
    bool CoverRow() const { return !copies_.empty(); }
    // Writes the copied fields into a target record that was initialised, from liveRow (the
    // live SELECT's record; nil for a walked one, whose tables hold their rows). False, with the
    // record half written, when a text must go the full way (it is not well-formed UTF-8, or
    // longer than the target field takes), which then refuses or cuts it.
    bool Copy(const std::uint8_t* liveRow, std::uint8_t* record) const;

private:
    struct TCopy {
        const TSourceTable* Source = nullptr;  // nil: the live row
        std::uint32_t SourceOffset = 0;        // the null flag; the value follows
        std::uint32_t SourceSize = 0;          // stored size
        std::uint32_t TargetOffset = 0;
        std::uint32_t TargetSize = 0;  // stored size
        // A text's longest length in the target: what every step on the full way keeps of it.
        // 0 for any other type.
        std::uint32_t TextRoom = 0;
        bool Text = false;
    };

    static bool CopyText(const TCopy& copy, const std::uint8_t* value, std::uint8_t* target);

    std::vector<TCopy> copies_;
};

}  // namespace koralind::sql

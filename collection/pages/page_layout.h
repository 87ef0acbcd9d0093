#pragma once

#include <optional>

namespace koralind::collection {

// The arithmetic of an edit page, apart from any widget: how a group's columns are divided, where
// each field control and its caption label go when the builder places them, where they move when
// the group is resized, and where the toolbar's buttons sit. All numbers are pixels.
//
// A group of n columns is cut into columns of cw = width div n; a field is cw - 12 wide. Each of
// the columns 1 to 3 is filled from the top: the builder keeps the next free top per column
// (kFirstColumnTop under the group's caption at the start of every group).

inline constexpr int kFirstColumnTop = 26;
inline constexpr int kFieldMargin = 12;
inline constexpr int kToolbarHeight = 27;

// The placement kinds: each places its label and control with its own offsets.
enum class TFieldKind {
    Text,
    Money,
    RadioGroup,
    Memo,
    Date,
    UpDown,
    Link,
    Checkbox,
    ColumnList,
    CheckList,
    Picture,
};

int ColumnWidth(int groupWidth, int columns);
// cw - 12.
int FieldWidth(int groupWidth, int columns);

// Where one field goes when it is placed in its column.
struct TFieldPlacement {
    int Width = 0;
    int ControlLeft = 0;
    int LabelLeft = 0;
    // None for a column outside 1 to 3: such a field keeps the tops it was made with.
    std::optional<int> LabelTop;
    std::optional<int> ControlTop;
    // The column's next free top afterwards (unchanged outside 1 to 3).
    int NextColumnTop = 0;
};

// column: the field's column; columnTop: that column's next free top; a check box has no label
// (labelHeight is ignored).
TFieldPlacement PlaceField(TFieldKind kind, int groupWidth, int groupColumns, int column,
                           int columnTop, int labelHeight, int controlHeight);

// Where a child of a resized group goes: left by its column (its Tag), and, for the tall kinds
// in a column of fewer than three children, the height that fills the group.
int ResizedFieldWidth(int groupWidth, int columns);
int ResizedLeft(int column, int fieldWidth);
// Whether the kind stretches to the group's height on resize (radio group, memo, picture, column
// list, check list).
bool StretchesOnResize(TFieldKind kind);
// The stretched height, or none when the column holds three children or more (labels count).
// firstChildHeight: the height of the group's first child (its first caption label).
std::optional<int> ResizedHeight(TFieldKind kind, int columnChildren, int groupHeight,
                                 int firstChildHeight);

// The toolbar's i-th button (from 0).
int ToolbarButtonLeft(int index);
inline constexpr int kToolbarButtonTop = 2;

}  // namespace koralind::collection

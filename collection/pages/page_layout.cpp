/*
 * Computes where fields, labels and toolbar buttons go, from plain numbers and without keeping any
 * state. PlaceField serves the first placement: the caller passes a column's next free top and
 * must store the returned NextColumnTop for the next field. The Resized functions serve a later
 * change of the group's size and share the same column division.
 */
#include "collection/pages/page_layout.h"

namespace koralind::collection {
namespace {

constexpr int kColumnLeft = 4;
constexpr int kResizeGap = 8;
// What a stretched control leaves of the group's height: caption bar, label gap and bevel.
constexpr int kStretchReserve = 40;
// A radio group draws its own caption and sits higher (b = -5), so it takes a little more.
constexpr int kRadioGroupExtra = 5;
constexpr int kToolbarButtonPitch = 25;

// The vertical offsets of a kind: a after the label, b before the control (not advancing the
// column), d after the control.
struct TOffsets {
    int AfterLabel;
    int BeforeControl;
    int AfterControl;
};

// A negative offset moves the next part up. Text is the one kind whose offset depends on the
// column.
TOffsets OffsetsOf(TFieldKind kind, int column) {
    switch (kind) {
        case TFieldKind::Text:
            return {column == 1 ? -2 : 1, 0, 1};
        case TFieldKind::RadioGroup:
            return {-2, -5, 2};
        case TFieldKind::Checkbox:
            return {0, 0, 2};
        default:
            return {-2, 0, 2};
    }
}

bool KeepsLeftInOneColumnGroup(TFieldKind kind) {
    return kind == TFieldKind::ColumnList || kind == TFieldKind::CheckList ||
           kind == TFieldKind::Picture;
}

}  // namespace

// Whole-number division: 400 over 3 columns gives 133. A count of zero or less is taken as one
// column, which avoids dividing by zero.
int ColumnWidth(int groupWidth, int columns) {
    return groupWidth / (columns > 0 ? columns : 1);
}

int FieldWidth(int groupWidth, int columns) {
    return ColumnWidth(groupWidth, columns) - kFieldMargin;
}

TFieldPlacement PlaceField(TFieldKind kind, int groupWidth, int groupColumns, int column,
                           int columnTop, int labelHeight, int controlHeight) {
    TFieldPlacement placement;
    placement.Width = FieldWidth(groupWidth, groupColumns);
    placement.ControlLeft = ColumnWidth(groupWidth, groupColumns) * (column - 1) + kColumnLeft;
    // In a one-column group these kinds stay at the left edge even if their column says 2 or 3.
    if (groupColumns == 1 && KeepsLeftInOneColumnGroup(kind)) placement.ControlLeft = kColumnLeft;
    placement.LabelLeft = placement.ControlLeft - (kind == TFieldKind::Text ? 1 : 0);
    placement.NextColumnTop = columnTop;
    if (column < 1 || column > 3) return placement;

    const TOffsets offsets = OffsetsOf(kind, column);
    int top = columnTop;
    if (kind != TFieldKind::Checkbox) {
        placement.LabelTop = top;
        top += labelHeight + offsets.AfterLabel;
    }
    // Text in column 1 from top 26, label 16 and control 24 high: the control goes to 40 and the
    // next top is 65. A radio group's -5 lifts just the control, not the running top.
    placement.ControlTop = top + offsets.BeforeControl;
    top += controlHeight + offsets.AfterControl;
    placement.NextColumnTop = top;
    return placement;
}

int ResizedFieldWidth(int groupWidth, int columns) {
    return FieldWidth(groupWidth, columns);
}

int ResizedLeft(int column, int fieldWidth) {
    // Column 2 with fields of 188 gives 16 + 188 = 204.
    return column > 1 ? kResizeGap * column + (column - 1) * fieldWidth : kColumnLeft;
}

bool StretchesOnResize(TFieldKind kind) {
    return kind == TFieldKind::RadioGroup || kind == TFieldKind::Memo ||
           kind == TFieldKind::Picture || kind == TFieldKind::ColumnList ||
           kind == TFieldKind::CheckList;
}

std::optional<int> ResizedHeight(TFieldKind kind, int columnChildren, int groupHeight,
                                 int firstChildHeight) {
    if (!StretchesOnResize(kind) || columnChildren >= 3) return std::nullopt;
    // A group of 200 with a first child of 16 leaves 144, or 149 for a radio group.
    const int height = groupHeight - kStretchReserve - firstChildHeight;
    return kind == TFieldKind::RadioGroup ? height + kRadioGroupExtra : height;
}

int ToolbarButtonLeft(int index) {
    return index * kToolbarButtonPitch + 1;
}

}  // namespace koralind::collection

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/format_settings.h"

namespace koralind::app::explorer {

// How an explorer level's field narrows the records: by its date and time, its text or its
// check box; fields of other types group the tree but narrow nothing.
enum class TGroupKind { DateTime, Text, Boolean, Other };

TGroupKind GroupKindOf(int fieldType);

// A node of the explorer tree on the way from the selected node up to level 1: the grouped field
// of its level, that field's kind, the node's caption, and for a date the value it stands for.
struct TGroupNode {
    std::string Field;
    TGroupKind Kind = TGroupKind::Other;
    std::string Caption;
    std::optional<platform::TDateTime> Date;
};

// What a selected node filters on: the condition that follows "cid=N " in the record tables'
// filter, and the "name=value" pairs joined by "|" that new records of the group are given.
struct TGroupSelection {
    std::string Condition;
    std::string GroupValues;
};

// path: the selected node first, then its ancestors up to level 1. A date is written in
// filterFormat for the filter and in valueFormat for the group values, so neither depends on the
// settings in force when the tree was built.
TGroupSelection SelectGroup(const std::vector<TGroupNode>& path,
                            const platform::FormatSettings& filterFormat,
                            const platform::FormatSettings& valueFormat);

// The record tables' filter of a selected node: "cid=N " followed by its condition.
std::string GroupFilter(int cid, const std::string& condition);

// text between single quotes, the quotes inside doubled.
std::string SingleQuoted(const std::string& text);

}  // namespace koralind::app::explorer

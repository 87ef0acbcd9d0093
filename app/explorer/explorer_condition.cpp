/*
 * Turns a path of explorer nodes into a record filter and into the values given to new records.
 * GroupKindOf sorts field types into the kinds that SelectGroup tells apart, and SelectGroup adds
 * one condition per node that narrows, in path order. GroupFilter then puts the collection's
 * number in front. Nothing here touches a table or a widget.
 */
#include "app/explorer/explorer_condition.h"

#include "collection/toolbox/text_words.h"
#include "platform/date_time_text.h"
#include "platform/db/field_type.h"

namespace koralind::app::explorer {

TGroupKind GroupKindOf(int fieldType) {
    using namespace platform::db;
    switch (fieldType) {
        case ftDate:
        case ftTime:
        case ftDateTime:
            return TGroupKind::DateTime;
        case ftString:
        case ftFixedChar:
        case ftWideString:
            return TGroupKind::Text;
        case ftBoolean:
            return TGroupKind::Boolean;
        default:
            return TGroupKind::Other;
    }
}

// O'Brien becomes 'O''Brien', so a quote in a caption does not end the constant early.
std::string SingleQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

// A Text node Country "Peru" followed by a Boolean node "Sold: True" gives the condition " and
// (Country='Peru') and (Sold=True)" and the group values "Country=Peru|Sold=True".
TGroupSelection SelectGroup(const std::vector<TGroupNode>& path,
                            const platform::FormatSettings& filterFormat,
                            const platform::FormatSettings& valueFormat) {
    TGroupSelection selection;
    const auto equals = [&selection](const std::string& field, const std::string& operand,
                                     const std::string& value) {
        selection.Condition += " and (" + field + "=" + operand + ")";
        selection.GroupValues += "|" + field + "=" + value;
    };
    const auto isNull = [&selection](const std::string& field) {
        // A null field narrows the filter but adds no group value, so it is left out of the
        // "name=value" pairs.
        selection.Condition += " and (" + field + " is null)";
    };
    for (const TGroupNode& node : path) {
        switch (node.Kind) {
            case TGroupKind::DateTime:
                if (node.Caption.empty() || !node.Date) {
                    isNull(node.Field);
                } else {
                    equals(node.Field, SingleQuoted(platform::DateTimeToStr(*node.Date, filterFormat)),
                           platform::DateTimeToStr(*node.Date, valueFormat));
                }
                break;
            case TGroupKind::Text:
                equals(node.Field, SingleQuoted(node.Caption), node.Caption);
                break;
            case TGroupKind::Boolean: {
                // The value is what follows the first colon of the caption; without a colon, or
                // with blanks alone after it, the node stands for null.
                const std::size_t colon = node.Caption.find(':');
                const std::string value(collection::toolbox::Trim(
                    colon == std::string::npos ? std::string_view()
                                               : std::string_view(node.Caption).substr(colon + 1)));
                if (value.empty()) {
                    isNull(node.Field);
                } else {
                    equals(node.Field, value, value);
                }
                break;
            }
            case TGroupKind::Other:
                break;
        }
    }
    // Each pair was added with a leading "|", so the first one is cut off.
    if (!selection.GroupValues.empty()) selection.GroupValues.erase(0, 1);
    return selection;
}

std::string GroupFilter(int cid, const std::string& condition) {
    // The condition brings its own " and", so it can follow the number directly; an empty one
    // leaves just the cid test.
    return "cid=" + std::to_string(cid) + " " + condition;
}

}  // namespace koralind::app::explorer

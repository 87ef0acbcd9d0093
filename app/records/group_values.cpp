/*
 * Turns an explorer node's text into field values for a new record, and tells before a post
 * whether the grouping may shift. Values are applied in the order they were parsed, so the later
 * of two equal names stands.
 */
#include "app/records/group_values.h"

#include "collection/toolbox/text_words.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/variant.h"

namespace koralind::app {

std::vector<std::pair<std::string, std::string>> ParseGroupValues(const std::string& groupValues) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start < groupValues.size()) {
        // "a=1|x|b= 2" gives (a, 1) and (b, 2). The last part has no "|" and ends at the text's
        // end.
        std::size_t end = groupValues.find('|', start);
        if (end == std::string::npos) end = groupValues.size();
        const std::string part = groupValues.substr(start, end - start);
        const std::size_t equals = part.find('=');
        if (equals != std::string::npos) {
            // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c". The name
            // is not trimmed.
            pairs.emplace_back(part.substr(0, equals),
                               std::string(collection::toolbox::Trim(part.substr(equals + 1))));
        }
        start = end + 1;
    }
    return pairs;
}

void ApplyGroupValues(platform::db::TDataSet& dataSet, const std::string& groupValues) {
    for (const auto& [name, value] : ParseGroupValues(groupValues)) {
        if (platform::db::TField* field = dataSet.FindField(name)) field->SetAsString(value);
    }
}

bool PostMayChangeGroups(const platform::db::TDataSet& dataSet,
                         const std::vector<std::string>& groupedFields) {
    // Any state but dsEdit counts as a change without comparing values.
    if (dataSet.State() != platform::db::dsEdit) return true;
    for (const std::string& name : groupedFields) {
        const platform::db::TField* field = dataSet.FindField(name);
        if (field != nullptr && !(field->OldValue() == field->AsVariant())) return true;
    }
    return false;
}

}  // namespace koralind::app

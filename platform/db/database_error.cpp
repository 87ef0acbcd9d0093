/*
 * Builds the text of a dataset-layer error and throws it: DatabaseErrorFmt fills in the pattern,
 * then hands the text to DatabaseError, which adds the component's name when there is one.
 */
#include "platform/db/database_error.h"

#include "platform/component.h"

namespace koralind::platform::db {

void DatabaseError(const std::string& message) {
    throw EDatabaseError(message);
}

void DatabaseError(const std::string& message, const TComponent* component) {
    if (component != nullptr && !component->Name().empty()) {
        throw EDatabaseError(component->Name() + ": " + message);
    }
    throw EDatabaseError(message);
}

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string result;
    auto next = args.begin();
    // "Field '%s' at 50%%" with "Age" gives "Field 'Age' at 50%". A "%s" with no argument left,
    // and a "%" at the end or before another character, are copied as they stand. Surplus
    // arguments are ignored, and inserted text is not scanned again.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '%') {
                result += '%';
                ++i;
                continue;
            }
            if (pattern[i + 1] == 's' && next != args.end()) {
                result.append(*next++);
                ++i;
                continue;
            }
        }
        result += pattern[i];
    }
    return result;
}

void DatabaseErrorFmt(std::string_view pattern, std::initializer_list<std::string_view> args,
                      const TComponent* component) {
    DatabaseError(FormatMessage(pattern, args), component);
}

}  // namespace koralind::platform::db

/*
 * Turns the platform's three-way text comparison into a less-than test.
 */
#include "script/name_compare.h"

#include "platform/text_compare.h"

namespace koralind::script {

bool NameLess::operator()(std::string_view a, std::string_view b) const {
    return platform::CompareText(a, b) < 0;
}

}  // namespace koralind::script

/*
 * Caches standard icons in one list that lives until the program ends, looked up by the style
 * object's address together with the picture wanted.
 */
#include "collection/controls/common/style_icons.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace koralind::collection {
namespace {

struct TStyleIcon {
    QPointer<QStyle> Style;  // null once the style is gone: the entry is then dropped
    QStyle::StandardPixmap Which;
    QIcon Icon;
};

}  // namespace

QIcon StandardIcon(QStyle& style, QStyle::StandardPixmap which) {
    static std::vector<TStyleIcon> made;
    // Purging on each call keeps entries of destroyed styles from piling up.
    std::erase_if(made, [](const TStyleIcon& entry) { return entry.Style.isNull(); });
    const auto found = std::find_if(made.begin(), made.end(), [&](const TStyleIcon& entry) {
        return entry.Style == &style && entry.Which == which;
    });
    if (found != made.end()) return found->Icon;
    made.push_back({&style, which, style.standardIcon(which)});
    return made.back().Icon;
}

}  // namespace koralind::collection

/*
 * Holds the display and edit pictures of numeric fields and chooses between them; a setter reports
 * a change through PropertyChanged only when the picture really differs.
 */
#include "platform/db/numeric_field.h"

#include "platform/class_info_builder.h"

namespace koralind::platform::db {

const TClassInfo& TNumericField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TNumericField>("TNumericField", &TField::StaticClassInfo())
            .String("DisplayFormat", &TNumericField::DisplayFormat,
                    &TNumericField::SetDisplayFormat)
            .String("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat)
            .Build();
    return info;
}

void TNumericField::SetDisplayFormat(const std::string& format) {
    if (format == displayFormat_) return;
    displayFormat_ = format;
    PropertyChanged(false);
}

void TNumericField::SetEditFormat(const std::string& format) {
    if (format == editFormat_) return;
    editFormat_ = format;
    PropertyChanged(false);
}

// With DisplayFormat "0.00" and no EditFormat, both texts use "0.00". An EditFormat alone leaves
// the display picture empty, because the fallback works in one direction only.
const std::string& TNumericField::TextFormat(bool displayText) const {
    return displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
}

}  // namespace koralind::platform::db

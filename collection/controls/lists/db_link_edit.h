#pragma once

#include "collection/controls/data_aware/qx_db_edit.h"

namespace koralind::collection {

// The link field: an edit with buttons holding a web address (isURL: one button that opens it in
// the browser, the text blue and underlined) or a file path (a button that picks the file, one
// that opens it with its program). What may be opened is link_policy.h's; a refusal is shown as a
// message.
class TDBLinkEdit : public TQXDBEdit {
    Q_OBJECT

public:
    explicit TDBLinkEdit(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool IsURL() const { return isURL_; }
    void SetIsURL(bool isURL);
    // What a press of button index (from 0) does.
    void ButtonClick(int index);

private:
    void OpenLink();
    void PickFile();

    bool isURL_ = false;
};

}  // namespace koralind::collection

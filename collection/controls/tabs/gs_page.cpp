/*
 * Implements a page as a scroll area that starts out hidden and reports its changes to the page
 * control it belongs to. The pointer pages_ is read here but not assigned; joining and leaving go
 * through InsertPage and RemovePage of the page control. Changes of caption, image and tab
 * visibility are kept on the page and, when there is a page control, passed on to it.
 */
#include "collection/controls/tabs/gs_page.h"

#include "collection/controls/tabs/gs_custom_pages.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {

TGSPage::TGSPage(platform::TComponent* owner, QWidget* parent)
    : QScrollArea(parent), TControl(owner, *this) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(new QWidget);
    ForwardInputEvents(*viewport());
    QScrollArea::setVisible(false);
}

TGSPage::~TGSPage() {
    if (pages_ != nullptr) pages_->RemovePage(*this);
}

const platform::TClassInfo& TGSPage::StaticClassInfo() {
    using P = TGSPage;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<P>("TGSPage", &TControl::StaticClassInfo())
            .Integer("PageIndex", &P::PageIndex, &P::SetPageIndex)
            .Integer("ImageIndex", &P::ImageIndex, &P::SetImageIndex)
            .Boolean("TabVisible", &P::TabVisible, &P::SetTabVisible)
            .String("Caption", &P::Text, &P::SetText)
            .Event("OnShow", "TNotifyEvent", &P::OnShow)
            .Event("OnHide", "TNotifyEvent", &P::OnHide)
            .Build();
    return info;
}

// Leaves the old page control before joining the new one, so the page is not handed to two at
// once. With null the page ends up without a parent widget that would delete it.
void TGSPage::SetPages(TGSCustomPages* pages) {
    if (pages == pages_) return;
    if (pages_ != nullptr) pages_->RemovePage(*this);
    setParent(pages);
    if (pages != nullptr) pages->InsertPage(*this);
}

// Searches by pointer on each call instead of storing a number, so moving other pages needs no
// update here.
int TGSPage::PageIndex() const {
    if (pages_ == nullptr) return -1;
    for (std::size_t i = 0; i < pages_->PageCount(); ++i) {
        if (pages_->Pages(static_cast<int>(i)) == this) return static_cast<int>(i);
    }
    return -1;
}

void TGSPage::SetPageIndex(int index) {
    if (pages_ != nullptr && index != PageIndex()) pages_->MovePage(*this, index);
}

void TGSPage::SetImageIndex(int index) {
    if (index == imageIndex_) return;
    imageIndex_ = index;
    if (pages_ != nullptr) pages_->update();
}

void TGSPage::SetTabVisible(bool visible) {
    if (visible == tabVisible_) return;
    tabVisible_ = visible;
    if (pages_ != nullptr) pages_->UpdateTab(*this);
}

void TGSPage::setVisible(bool visible) {
    // isHidden is the page's own flag, unlike isVisible, so showing a page inside a window not yet
    // shown still counts as a change and runs OnShow.
    const bool wasVisible = !isHidden();
    QScrollArea::setVisible(visible);
    if (visible == wasVisible ||
        ComponentState().Contains(platform::TComponentStateFlag::csLoading)) {
        return;
    }
    if (visible && OnShow) OnShow(this);
    if (!visible && OnHide) OnHide(this);
}

void TGSPage::TextChanged() {
    if (pages_ != nullptr) pages_->UpdateTab(*this);
}

void TGSPage::changeEvent(QEvent* event) {
    if (pages_ != nullptr &&
        (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)) {
        pages_->update();
    }
    QScrollArea::changeEvent(event);
}

}  // namespace koralind::collection

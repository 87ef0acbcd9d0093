/*
 * Keeps a list of pages in step with the tab strip and shows one page at a time. The page list
 * holds pages with and without a tab, so a page index and a tab index can differ, and the tab's
 * object is the link between them. Selecting a tab runs through SetTabIndex and CanChange to
 * ChangeActivePage, which moves the focus and swaps the pages. Removing a page or hiding its tab
 * edits the tabs first and then lets UpdateActivePage follow whatever tab is selected. The pages
 * are not owned by the list: they enter and leave it through InsertPage and RemovePage.
 */
#include "collection/controls/tabs/gs_custom_pages.h"

#include <algorithm>

#include "collection/controls/common/list_error.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {

TGSCustomPages::TGSCustomPages(platform::TComponent* owner, QWidget* parent)
    : TGSCustomTabs(owner, parent) {}

// Cuts the links in both directions without deleting any page. A page or docked control that
// outlives this object would otherwise keep a pointer to it.
TGSCustomPages::~TGSCustomPages() {
    for (TGSPage* page : pages_) {
        if (QWidget* docked = page->dockedControl_.data()) docked->removeEventFilter(this);
        page->pages_ = nullptr;
    }
    pages_.clear();
    activePage_ = nullptr;
}

const platform::TClassInfo& TGSCustomPages::StaticClassInfo() {
    static const platform::TClassInfo info("TGSCustomPages", &TGSCustomTabs::StaticClassInfo(),
                                           {});
    return info;
}

const platform::TClassInfo& TGSPages::StaticClassInfo() {
    using P = TGSPages;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<P>("TGSPages", &TGSCustomPages::StaticClassInfo())
            .Object<TGSPage>("ActivePage", "TGSPage", &P::ActivePage, &P::SetActivePage)
            .Boolean("DockSite", &P::DockSite, &P::SetDockSite)
            .Build();
    return info;
}

TGSPage* TGSCustomPages::Pages(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= pages_.size()) throw EListError(index);
    return pages_[static_cast<std::size_t>(index)];
}

int TGSCustomPages::ActivePageIndex() const {
    // The list holds no null, so without an active page the search fails and gives -1.
    const auto found = std::find(pages_.begin(), pages_.end(), activePage_);
    return found == pages_.end() ? -1 : static_cast<int>(found - pages_.begin());
}

void TGSCustomPages::SetActivePageIndex(int index) {
    // The lookup comes first, so an index outside the list raises EListError and leaves the active
    // page alone.
    SetActivePage(Pages(index));
}

void TGSCustomPages::SetActivePage(TGSPage* page) {
    if ((page != nullptr && page->pages_ != this) || page == activePage_) return;
    // A page whose tab is hidden gets -1 and goes straight to ChangeActivePage: OnChanging is not
    // asked and no click runs. The tab selection is cleared only if the page change succeeds.
    const int tab = page != nullptr ? Tabs().IndexOfObject(page) : -1;
    if (tab >= 0) {
        // The selection asks OnChanging and shows the page (CanChange) in one go.
        SetTabIndex(tab);
        return;
    }
    // A page without a tab, or none: there is no tab to select.
    if (ChangeActivePage(page)) ClearSelection();
}

// ---- the tab control's overridable parts ------------------------------------------------------

std::uint32_t TGSCustomPages::GetTabBrush() const {
    // DrawTab fills the selected tab with this colour, so the tab and its page look like one
    // piece.
    return activePage_ != nullptr ? static_cast<std::uint32_t>(activePage_->Color())
                                  : TGSCustomTabs::GetTabBrush();
}

bool TGSCustomPages::GetTabEnabled(int index) const {
    // The base CanChange uses this when OnChanging has no handler, so the tab of a disabled page
    // cannot be selected then. With a handler, the handler alone decides.
    const auto* page = dynamic_cast<const TGSPage*>(Tabs().Objects(index));
    return page != nullptr && page->isEnabled();
}

int TGSCustomPages::GetImageIndex(int index) const {
    const auto* page = dynamic_cast<const TGSPage*>(Tabs().Objects(index));
    return page != nullptr ? page->ImageIndex() : -1;
}

// The drag code has already exchanged the two tabs, and the page list follows here. Pages without
// a tab keep their place: with pages A, H, B and H hidden, dragging tab 0 onto tab 1 gives B, H,
// A.
void TGSCustomPages::Moved(int a, int b) {
    auto* pageA = dynamic_cast<TGSPage*>(Tabs().Objects(a));
    auto* pageB = dynamic_cast<TGSPage*>(Tabs().Objects(b));
    const auto itA = std::find(pages_.begin(), pages_.end(), pageA);
    const auto itB = std::find(pages_.begin(), pages_.end(), pageB);
    if (itA != pages_.end() && itB != pages_.end()) std::iter_swap(itA, itB);
}

bool TGSCustomPages::CanChange(int newIndex) {
    // The base check has to come first, so that a refusal leaves the shown page untouched. If the
    // focus cannot leave the old page, the false result keeps SetTabIndex from moving the
    // selection.
    if (!TGSCustomTabs::CanChange(newIndex)) return false;
    return ChangeActivePage(dynamic_cast<TGSPage*>(Tabs().Objects(newIndex)));
}

// ---- the page list ------------------------------------------------------------------------------

void TGSCustomPages::InsertPage(TGSPage& page) {
    pages_.push_back(&page);
    page.pages_ = this;
    page.setGeometry(ChildArea());
    if (page.TabVisible()) InsertTab(page);
}

// Does nothing for a page that is not in the list. The active page is forgotten before
// UpdateActivePage runs, so ChangeActivePage does not move focus from or hide the page that is
// leaving.
void TGSCustomPages::RemovePage(TGSPage& page) {
    const auto found = std::find(pages_.begin(), pages_.end(), &page);
    if (found == pages_.end()) return;
    pages_.erase(found);
    if (Tabs().IndexOfObject(&page) >= 0) DeleteTab(page);
    if (activePage_ == &page) activePage_ = nullptr;
    page.pages_ = nullptr;
    UpdateActivePage();
}

// The tab's place is the number of visible pages before this one. With pages A, B, C and B hidden,
// C's tab is at 1; showing B inserts it at 1 and pushes C to 2.
void TGSCustomPages::InsertTab(TGSPage& page) {
    int position = 0;
    for (TGSPage* other : pages_) {
        if (other == &page) break;
        if (other->TabVisible()) ++position;
    }
    Tabs().Insert(position, page.Text(), &page);
}

void TGSCustomPages::DeleteTab(TGSPage& page) {
    const int tab = Tabs().IndexOfObject(&page);
    if (tab >= 0) Tabs().Delete(tab);
}

void TGSCustomPages::UpdateTab(TGSPage& page) {
    const int tab = Tabs().IndexOfObject(&page);
    if (page.TabVisible()) {
        if (tab < 0) {
            InsertTab(page);
        } else {
            Tabs().Put(tab, page.Text());
        }
    } else if (tab >= 0) {
        DeleteTab(page);
        UpdateActivePage();
    }
}

// Follows the selected tab directly, without CanChange, so OnChanging is not asked. No selected
// tab means no active page.
void TGSCustomPages::UpdateActivePage() {
    TGSPage* selected =
        TabIndex() >= 0 ? dynamic_cast<TGSPage*>(Tabs().Objects(TabIndex())) : nullptr;
    if (selected != activePage_) ChangeActivePage(selected);
}

// The index counts all pages and is the final place, since the page is taken out first: moving A
// to 2 in A, B, C gives B, C, A. The page must belong to this control. Its tab is moved
// separately, to the number of visible pages before it.
void TGSCustomPages::MovePage(TGSPage& page, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= pages_.size()) throw EListError(index);
    const auto found = std::find(pages_.begin(), pages_.end(), &page);
    pages_.erase(found);
    pages_.insert(pages_.begin() + index, &page);
    const int tab = Tabs().IndexOfObject(&page);
    if (tab < 0) return;
    int position = 0;
    for (TGSPage* other : pages_) {
        if (other == &page) break;
        if (other->TabVisible()) ++position;
    }
    // The selection stays with its tab, so that tab and active page stay in line.
    Tabs().Move(tab, position);
}

void TGSCustomPages::Realign() {
    const QRect area = ChildArea();
    // Hidden pages are sized too, so each has the right size before it is shown.
    for (TGSPage* page : pages_) page->setGeometry(area);
}

// ---- showing a page -------------------------------------------------------------------------------

bool TGSCustomPages::ChangeActivePage(TGSPage* page) {
    if (page == activePage_) return true;
    QWidget* form = window();
    if (activePage_ != nullptr) {
        // Focus inside the old page is first pulled onto the page itself. If a control refuses to
        // give it up, the change stops here, before anything is shown or hidden.
        QWidget* focused = form->focusWidget();
        if (focused != nullptr && activePage_->isAncestorOf(focused)) {
            activePage_->setFocus();
            if (form->focusWidget() != activePage_) return false;
        }
    }
    if (page != nullptr) {
        page->setGeometry(ChildArea());
        page->raise();
        page->show();
        // The focus moves on before the old page is hidden; otherwise Qt would pick the next
        // widget itself. A disabled page cannot take it, so the strip does.
        if (activePage_ != nullptr && form->focusWidget() == activePage_) {
            if (page->isEnabled()) {
                page->setFocus();
            } else {
                setFocus();
            }
        }
    }
    if (activePage_ != nullptr) activePage_->hide();
    activePage_ = page;
    if (page != nullptr && form->focusWidget() == page) {
        // The focus chain is a ring, so the walk ends back at the page. The first enabled, visible
        // child that accepts Tab gets the focus; without one it stays on the page.
        for (QWidget* next = page->nextInFocusChain(); next != page;
             next = next->nextInFocusChain()) {
            if (page->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) &&
                next->isEnabled() && next->isVisibleTo(page)) {
                next->setFocus();
                break;
            }
        }
    }
    update();
    return true;
}

}  // namespace koralind::collection

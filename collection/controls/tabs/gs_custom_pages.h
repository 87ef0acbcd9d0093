#pragma once

#include <QMimeData>
#include <QPointer>
#include <vector>

#include "collection/controls/tabs/gs_custom_tabs.h"
#include "collection/controls/tabs/gs_page.h"

namespace koralind::collection {

// What a control being dragged to a dock site carries.
class TControlDragData : public QMimeData {
    Q_OBJECT

public:
    explicit TControlDragData(TControl& control) : control_(&control.Widget()) {}
    TControl* Control() const { return ControlOf(control_.data()); }

private:
    QPointer<QWidget> control_;
};

// The page control: a tab strip whose tabs are exactly its pages with TabVisible, in page order,
// each tab's object its page. Selecting a tab makes its page the ActivePage (the one page shown);
// a page change asks OnChanging once and runs OnClick once. With DockSite on, a control dropped on
// the strip is docked into a new page of its own.
class TGSCustomPages : public TGSCustomTabs {
    Q_OBJECT

public:
    explicit TGSCustomPages(platform::TComponent* owner, QWidget* parent = nullptr);
    ~TGSCustomPages() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t PageCount() const { return pages_.size(); }
    // "List index out of bounds (%d)" outside the page list.
    TGSPage* Pages(int index) const;
    TGSPage* ActivePage() const { return activePage_; }
    // Nothing for a page of another page control or the active page itself.
    void SetActivePage(TGSPage* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    bool DockSite() const { return dockSite_; }
    void SetDockSite(bool dockSite);

    std::uint32_t GetTabBrush() const override;
    bool GetTabEnabled(int index) const override;
    int GetImageIndex(int index) const override;
    void BeginTabDrag() override;
    void Moved(int a, int b) override;
    bool CanChange(int newIndex) override;

    // Docks control into a new page whose caption is the control's first line; on failure the
    // page is freed and the error passed on.
    TGSPage& DockClient(TControl& control);
    // Gives a docked control its flags back, takes it out (floating, a window of its own) and
    // frees its page.
    void UndockClient(TControl& control);

protected:
    void Realign() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TGSPage;

    void InsertPage(TGSPage& page);
    void RemovePage(TGSPage& page);
    void InsertTab(TGSPage& page);
    void DeleteTab(TGSPage& page);
    void UpdateTab(TGSPage& page);
    void UpdateActivePage();
    void MovePage(TGSPage& page, int index);
    // Shows page in place of the active one; false when the focus could not leave the active page.
    bool ChangeActivePage(TGSPage* page);
    bool AcceptsDrop(const QMimeData* data, QPoint position) const;
    TGSPage* PageOfDockedControl(const TControl& control) const;

    std::vector<TGSPage*> pages_;
    TGSPage* activePage_ = nullptr;
    bool dockSite_ = false;
};

class TGSPages : public TGSCustomPages {
    Q_OBJECT

public:
    explicit TGSPages(platform::TComponent* owner, QWidget* parent = nullptr)
        : TGSCustomPages(owner, parent) {}

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

}  // namespace koralind::collection

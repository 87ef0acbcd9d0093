// The modal edit dialog and the freeing of a build.

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "collection/controls/data_aware/db_navigator.h"
#include "collection/pages/koralind.h"
#include "platform/db/dataset.h"
#include "script/scripter/scripter.h"

namespace koralind::collection {
namespace {

constexpr int kDialogWidth = 640;
constexpr int kDialogHeight = 480;
constexpr int kButtonBarHeight = 30;

// Puts back what the engine held before the dialog's build, whatever way the dialog ends.
class TSavedBuild {
public:
    TSavedBuild(QPointer<TGSPages>& pages, QPointer<TPanel>& toolbar,
                script::TQXScripter*& scripter, tcmVesk*& header, bool& opened, bool ownsHeader)
        : pages_(pages),
          toolbar_(toolbar),
          scripter_(scripter),
          header_(header),
          opened_(opened),
          savedPages_(pages),
          savedToolbar_(toolbar),
          savedScripter_(scripter),
          savedHeader_(header),
          savedOpened_(opened),
          ownsHeader_(ownsHeader) {
        pages_ = nullptr;
        toolbar_ = nullptr;
        scripter_ = nullptr;
        header_ = nullptr;
    }
    ~TSavedBuild() {
        // The dialog's scripter and header go with the dialog; the window's come back.
        delete scripter_;
        if (ownsHeader_) delete header_;
        pages_ = savedPages_;
        toolbar_ = savedToolbar_;
        scripter_ = savedScripter_;
        header_ = savedHeader_;
        opened_ = savedOpened_;
    }
    TSavedBuild(const TSavedBuild&) = delete;
    TSavedBuild& operator=(const TSavedBuild&) = delete;

private:
    QPointer<TGSPages>& pages_;
    QPointer<TPanel>& toolbar_;
    script::TQXScripter*& scripter_;
    tcmVesk*& header_;
    bool& opened_;
    QPointer<TGSPages> savedPages_;
    QPointer<TPanel> savedToolbar_;
    script::TQXScripter* savedScripter_;
    tcmVesk* savedHeader_;
    bool savedOpened_;
    // A designer tree keeps its header across builds.
    bool ownsHeader_;
};

}  // namespace

void TKoralind::CloseCollection() {
    delete pageControl_.data();
    pageControl_ = nullptr;
    opened_ = false;
    if (collectionTree_ == nullptr && templateHeader_ != nullptr) {
        delete templateHeader_;
        templateHeader_ = nullptr;
    }
}

// The dialog's build has a scripter of its own, freed with the dialog, so that the scripts of the
// window's pages keep running on their controls afterwards.
void TKoralind::EditInDialog() {
    QDialog form(DialogParent);
    form.resize(kDialogWidth, kDialogHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* pagesHost = new QWidget(&form);
    layout->addWidget(pagesHost, 1);

    TPanel bottomPanel(nullptr, &form);
    bottomPanel.setFixedHeight(kButtonBarHeight);
    layout->addWidget(&bottomPanel);
    auto* ok = new QPushButton(form.style()->standardIcon(QStyle::SP_DialogOkButton),
                               QStringLiteral("OK"), &bottomPanel);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setGeometry(2, 2, 75, kButtonBarHeight - 4);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    TDBNavigator navigator(nullptr, &bottomPanel);
    navigator.setObjectName(QStringLiteral("Navigator"));
    navigator.SetDataSource(dataSource_);
    auto* bar = new QHBoxLayout(&bottomPanel);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addSpacing(ok->width());
    bar->addStretch(1);
    bar->addWidget(&navigator);

    TSavedBuild saved(pageControl_, toolbarPanel_, fieldScripter_, templateHeader_, opened_,
                      collectionTree_ == nullptr);
    BuildPages(*pagesHost);
    const int result = RunDialog ? RunDialog(form) : form.exec();
    platform::db::TDataSet* dataSet = dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
    if (result == QDialog::Accepted && dataSet != nullptr &&
        dataSet->State() == platform::db::dsEdit) {
        dataSet->Post();
    }
    // The dialog's pages go before its scripter: their controls unbind from it.
    delete pageControl_.data();
}

}  // namespace koralind::collection

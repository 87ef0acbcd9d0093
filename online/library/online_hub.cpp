#include "online/library/online_hub.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "collection/common/enter_button.h"
#include "collection/common/prompts.h"
#include "collection/controls/lists/link_policy.h"
#include "online/library/download_form.h"
#include "online/library/service_address.h"

namespace koralind::online {

TfrmOnlineOptions::TfrmOnlineOptions(TOnlineSettings settings, TLibraryHost host, QWidget* parent)
    : QDialog(parent),
      settings_(std::move(settings)),
      host_(std::move(host)),
      version_(settings_, true) {
    setObjectName(QStringLiteral("frmOnlineOptions"));
    setWindowTitle(QStringLiteral("Koralind Online"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(425, 458);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(6);
    const auto group = [&](const char* caption) {
        auto* label = new QLabel(caption, this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        if (layout->count() > 0) layout->addSpacing(10);
        layout->addWidget(label);
    };
    const auto button = [&](const QString& caption, const char* name, auto action) {
        auto* created = new QPushButton(caption, this);
        created->setObjectName(name);
        created->setMinimumHeight(30);
        connect(created, &QPushButton::clicked, this, action);
        layout->addWidget(created);
        return created;
    };
    group("Publish");
    btnPublish = button("Publish Current Collection", "btnPublish", [this] { Publish(); });
    group("Account");
    btnAccount = button("View or Modify Your Koralind Online Account", "btnAccount",
                        [this] { OpenPage("vesk.asp", "account"); });
    btnManageCollections = button("Manage Your Collections Online", "btnManageCollections",
                                  [this] { OpenPage("vesk.asp", "collection"); });
    group("Downloads");
    btnDLTemplates = button("Download Collection Templates (\"Vesks\")", "btnDLTemplates",
                            [this] { DownloadTemplates(); });
    btnDLReports = button("Download Reports for Current Collection", "btnDLReports", [this] {
        if (host_.DownloadReports) host_.DownloadReports(this);
    });
    btnDLAddIns = button("Download Program Add-Ins and Utilities", "btnDLAddIns", [this] {
        if (host_.ManageAddIns) host_.ManageAddIns(this);
    });
    group("Other");
    btnSupport = button("Send a Message to Koralind Support", "btnSupport",
                        [this] { OpenPage("home/contact.asp"); });
    btnAgreement =
        button("Read Online User Agreement", "btnAgreement", [this] { OpenPage("license.htm"); });
    layout->addStretch(1);
    // Every button here publishes, downloads or opens a page: Enter presses none of them.
    collection::SetEnterButton(*this, nullptr);
}

bool TfrmOnlineOptions::CheckServerVersion() {
    return version_.CheckServerVersion();
}

void TfrmOnlineOptions::OpenPage(const std::string& path, const std::string& launch) {
    collection::OpenUrlOrSay(launch.empty() ? ServiceUrl(settings_, path)
                                            : ServiceUrl(settings_, path, {{"launch", launch}}));
}

void TfrmOnlineOptions::Publish() {
    try {
        if (CheckServerVersion() && host_.PublishCurrentCollection)
            host_.PublishCurrentCollection(this);
    } catch (const std::exception& error) {
        collection::ShowMessage(error.what());
    }
}

void TfrmOnlineOptions::DownloadTemplates() {
    if (host_.ConfirmConnection && !host_.ConfirmConnection()) return;
    TDownloadForm form(TLibraryKind::Templates, settings_, host_, this);
    if (host_.RunModal) {
        host_.RunModal(form);
    } else {
        form.exec();
    }
}

}  // namespace koralind::online

/*
 * Lists the installed templates and makes collections from them, besides loading, downloading and
 * removing templates. FillTemplates reads the table into the list and gives each item its row's
 * RecID; LocateSelected turns the selected item back into a cursor position on that table, and
 * creating and removing both start from it. Loading and downloading end by filling the list again,
 * whereas removing takes out just the one item. After a successful creation the main window's list
 * is refreshed and the dialog closes.
 */
#include "app/collections/template_manager_form.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QString>
#include <QVBoxLayout>

#include "app/collections/collections_controller.h"
#include "app/collections/collections_host.h"
#include "app/collections/creating_collection_form.h"
#include "app/common/delete_question.h"
#include "app/shell/main_window.h"
#include "collection/common/enter_button.h"
#include "collection/common/prompts.h"
#include "collection/controls/common/file_dialogs.h"
#include "collection/install/collection_creation.h"
#include "collection/install/database_access.h"
#include "collection/install/template_installation.h"
#include "collection/pages/koralind.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

const char kCreatedMessage[] =
    "You can open your new collection by double clicking its icon in the collections list on the "
    "main program screen. Add records to your newly created collection by clicking "
    "the \"New Record\" button or by pressing the F3 key on your keyboard from the main screen. "
    "If your new collection is Online Enabled you can also add new records from a Koralind Online "
    "search. (Search->Koralind Online from the main menu)";

// The row of buttons has no parent widget while it is being filled; the buttons become children of
// the dialog when the row is added to the dialog's layout.
QPushButton* Button(QLayout& layout, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption));
    button->setObjectName(QString::fromLatin1(name));
    layout.addWidget(button);
    return button;
}

}  // namespace

TfrmTemplateMan::TfrmTemplateMan(TForm1& form, TCollectionsController& collections,
                                 ICollectionsHost& host)
    : QDialog(&form),
      form_(form),
      collections_(collections),
      host_(host),
      templates_(collection::NewTable(*form.Koralind, "Templates.DAT")) {
    setObjectName(QStringLiteral("frmTemplateMan"));
    setWindowTitle(QStringLiteral("Collection Templates"));
    resize(520, 380);
    tvesk = new collection::TKoralind(nullptr);
    tvesk->SetName("tvesk");
    tvesk->SetConnection(form.Koralind);
    tvesk->SetDataSource(form.DataSource1);

    auto* layout = new QVBoxLayout(this);
    lvTemplates = new QListWidget;
    lvTemplates->setObjectName(QStringLiteral("lvTemplates"));
    lvTemplates->setViewMode(QListView::IconMode);
    lvTemplates->setIconSize(QSize(32, 32));
    lvTemplates->setGridSize(QSize(110, 72));
    lvTemplates->setResizeMode(QListView::Adjust);
    lvTemplates->setMovement(QListView::Static);
    lvTemplates->setWordWrap(true);
    layout->addWidget(lvTemplates, 1);
    auto* buttons = new QHBoxLayout;
    QPushButton* create = Button(*buttons, "btnCreateCollection", "Create Collection");
    btnLoadTemplate = Button(*buttons, "btnLoadTemplate", "Load Template");
    // The button stays hidden, which leaves the Ctrl+Alt+L shortcut below as the way to
    // LoadTemplate.
    btnLoadTemplate->hide();
    QPushButton* remove = Button(*buttons, "btnRemoveTemplate", "Remove Selected Template");
    QPushButton* download = Button(*buttons, "btnDownloadTemplates", "Download Templates");
    buttons->addStretch(1);
    QPushButton* done = Button(*buttons, "btnDone", "Done");
    layout->addLayout(buttons);

    connect(create, &QPushButton::clicked, this, [this] { CreateCollection(); });
    // Enter presses Create Collection; the list's activation would answer the same key again.
    connect(lvTemplates, &QListWidget::itemDoubleClicked, this, [this] { CreateCollection(); });
    connect(btnLoadTemplate, &QPushButton::clicked, this, [this] { LoadTemplate(); });
    auto* load = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), this);
    connect(load, &QShortcut::activated, this, [this] { LoadTemplate(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveSelectedTemplate(); });
    connect(download, &QPushButton::clicked, this, [this] { DownloadTemplates(); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    collection::SetEnterButton(*this, create);
}

// The constructor makes tvesk with a plain new, and this is the matching release.
TfrmTemplateMan::~TfrmTemplateMan() { delete tvesk; }

void TfrmTemplateMan::FillTemplates() {
    lvTemplates->clear();
    // Opening the table afresh brings in rows that an installation or a download has added since
    // the last fill.
    templates_->Close();
    templates_->Open();
    const QString icons = QString::fromStdString(form_.AppPath + "icons/");
    for (templates_->First(); !templates_->Eof(); templates_->Next()) {
        auto* item = new QListWidgetItem(
            QString::fromStdString(templates_->FieldByName("FriendlyName").AsString()), lvTemplates);
        // The item carries the row's key and not its position, so LocateSelected still finds the
        // right row after others have been removed.
        item->setData(Qt::UserRole, templates_->FieldByName("RecID").AsInteger());
        // Icons are looked up by template id: a TID of "books" means icons/books.ico, and
        // noicon.ico stands in when there is no such file. If the picture cannot be read either,
        // the item shows its text alone.
        const QString icon = icons + QString::fromStdString(templates_->FieldByName("TID").AsString()) +
                             QStringLiteral(".ico");
        const QPixmap picture(QFileInfo(icon).isFile() ? icon : icons + QStringLiteral("noicon.ico"));
        if (!picture.isNull()) {
            // The proportions are kept, so a 64 by 32 picture becomes 32 by 16.
            item->setIcon(QIcon(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    }
    // The first template stands selected, so that Create Collection can be pressed at once.
    if (lvTemplates->count() > 0) lvTemplates->setCurrentRow(0);
    if (lvTemplates->count() == 0) {
        collection::ShowMessage(
            "You do not appear to have any collection templates loaded. "
            "If you have an active connection to the Internet you can click the \"Download "
            "Templates\" button to download collection templates from Koralind Online.");
    }
}

// Moves the table's cursor to the selected template; callers may read or delete the current row
// only after this returns true. It returns false without a selection or when the row is no longer
// there.
bool TfrmTemplateMan::LocateSelected() {
    const QListWidgetItem* item = lvTemplates->currentItem();
    // An item can be current without being selected, so being current is not enough to act on it.
    if (item == nullptr || !item->isSelected()) return false;
    return templates_->Locate("RecID", platform::Variant(item->data(Qt::UserRole).toInt()), {});
}

void TfrmTemplateMan::CreateCollection() {
    if (!LocateSelected()) {
        collection::ShowMessage("You must first select a template below");
        return;
    }
    // The id is copied out now because the table is closed before the creation uses it.
    const std::string templateId = templates_->FieldByName("TID").AsString();
    std::string name;
    // The name starts out empty, so if the prompt leaves it that way the blank test further down
    // ends the command without a message.
    collection::InputQuery("Name Collection", "New Collection Name:", name);
    for (int row = 0; row < form_.lvcollections->count(); ++row) {
        // Names are compared exactly as entered, blanks and letter case included, against the main
        // window's list.
        if (form_.lvcollections->item(row)->text().toStdString() == name) {
            collection::ShowMessage("You already have a collection named " + name +
                                    " duplicate collection names are not supported. Unable to "
                                    "create collection.");
            return;
        }
    }
    // Trimming serves this test only; the collection gets the name as it was typed.
    if (QString::fromStdString(name).trimmed().isEmpty()) return;
    // The creation reads the templates row itself, in a transaction of its own.
    templates_->Close();
    {
        // The inner block ends the busy window before the closing message appears, which the
        // always-on-top window could otherwise cover.
        TfrmCreatingCollection busy(&form_);
        collection::CreateCollection(*form_.Koralind, templateId, name);
    }
    // Refreshed before the message, so the new collection is already listed while the user reads
    // how to open it.
    collections_.RefreshCollections();
    collection::ShowMessage(kCreatedMessage);
    accept();
}

void TfrmTemplateMan::LoadTemplate() {
    const auto file = collection::AskOpenFile("Collection Templates (*.vsk *.xml)");
    if (!file) return;
    collection::InstallTemplate(*form_.Koralind, *file, {}, form_.AppPath);
    FillTemplates();
}

// Shared by the button and the Delete key. Locating comes first in the condition, because the
// question takes the template's name from the row the cursor then stands on; with nothing
// selected, no question is asked.
void TfrmTemplateMan::RemoveSelectedTemplate() {
    // The button asks as the Delete key does: a template, perhaps downloaded, is gone at one click.
    if (!LocateSelected() ||
        !collection::Confirm(DeleteQuestion("Delete selected template?",
                                            templates_->FieldByName("FriendlyName").AsString()))) {
        return;
    }
    templates_->Delete();
    // Deleting the item also takes it out of the list. The row goes first, so if its deletion
    // throws, the template is still listed.
    delete lvTemplates->currentItem();
    // The next template is not chosen for the user: a second click removes nothing unasked.
    lvTemplates->setCurrentItem(nullptr);
    // With the selection gone too, LocateSelected returns false until the user picks another
    // template.
    lvTemplates->clearSelection();
}

void TfrmTemplateMan::DownloadTemplates() {
    if (!form_.ConfirmConnection()) return;
    host_.DownloadTemplates(this);
    // The download form is modal, so this runs once it has closed and lists whatever was installed
    // meanwhile.
    FillTemplates();
}

void TfrmTemplateMan::keyPressEvent(QKeyEvent* event) {
    // Delete removes a template only while the list has the focus; other keys go on to QDialog,
    // which among other things closes the dialog on Escape.
    if (event->key() == Qt::Key_Delete && lvTemplates->hasFocus()) {
        RemoveSelectedTemplate();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace koralind::app

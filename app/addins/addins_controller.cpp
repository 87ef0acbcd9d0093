/*
 * Lists the add-ins as actions and runs their scripts in the window's scripter. BuildAddInsMenu
 * turns each enabled row into an action tagged with its recid; a click goes through AddInClick to
 * RunAddIn, which reads the script from the table by that recid. The constructor leaves the menu
 * empty and has it rebuilt when a collection closes; ManageAddIns has it rebuilt after each change
 * the manager reports. Opening a collection therefore needs its own call of BuildAddInsMenu.
 */
#include "app/addins/addins_controller.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <exception>
#include <optional>
#include <utility>

#include "app/addins/addins_host.h"
#include "app/addins/addin_icon.h"
#include "app/addins/addin_selection.h"
#include "app/addins/manage_addins_form.h"
#include "app/common/modal_dialogs.h"
#include "app/common/script_run_guard.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "collection/common/prompts.h"
#include "collection/install/database_access.h"
#include "script/scripter/scripter.h"

namespace koralind::app {
namespace {

constexpr char kTag[] = "Tag";

// Puts back the scripter's error handler and the running flag however the run ends.
class TAddInRunScope {
public:
    TAddInRunScope(script::TQXScripter& scripter, bool& running)
        : scripter_(scripter), running_(running), previousOnError_(scripter.OnError) {
        running_ = true;
    }
    ~TAddInRunScope() {
        scripter_.OnError = std::move(previousOnError_);
        running_ = false;
    }
    // A copy would put the handler back and clear the flag a second time.
    TAddInRunScope(const TAddInRunScope&) = delete;
    TAddInRunScope& operator=(const TAddInRunScope&) = delete;

private:
    script::TQXScripter& scripter_;
    bool& running_;
    script::TScripterErrorHandler previousOnError_;
};

}  // namespace

TAddInsController::TAddInsController(TForm1& form, IAddInsHost& host)
    : QObject(&form),
      AddInsMenu(new QMenu(QStringLiteral("Add-Ins"), &form)),
      PluginToolBar(new QToolBar(QStringLiteral("Add-Ins"), &form)),
      form_(form),
      host_(host) {
    AddInsMenu->setObjectName(QStringLiteral("AddIns1"));
    PluginToolBar->setObjectName(QStringLiteral("PluginToolBar"));
    PluginToolBar->setMovable(false);
    PluginToolBar->setVisible(false);
    actManageAddIns = NewAction(*this, *form.ActionList1, "actManageAddIns", "Manage Add-Ins");
    connect(actManageAddIns, &QAction::triggered, this, [this] { ManageAddIns(); });
    connect(&form, &TForm1::CollectionClosed, this, [this] { BuildAddInsMenu(); });
}

void TAddInsController::BuildAddInsMenu() {
    // A CID of -1 means that no collection is open; the missing tid then limits the query to
    // global add-ins.
    const std::optional<std::string> tid =
        form_.Collection.CID != -1 ? std::optional(form_.Collection.TID) : std::nullopt;
    // Opened before the old items are taken out, so if this throws, the previous menu is still
    // whole.
    auto query = collection::NewQuery(*form_.Koralind, AddInsMenuQuery(tid));
    query->Open();

    // An add-in may rebuild the menu while its own item is being triggered: the old items go
    // once control is back in the event loop.
    for (QAction* item : std::exchange(items_, {})) {
        AddInsMenu->removeAction(item);
        item->deleteLater();
    }
    // This only takes the actions off the bar. The same objects serve the menu, and their deletion
    // was arranged through items_ above.
    PluginToolBar->clear();
    iladdins.clear();

    for (query->First(); !query->Eof(); query->Next()) {
        if (!query->FieldByName("enabled").AsBoolean()) continue;
        auto* item =
            new QAction(QString::fromStdString(query->FieldByName("aname").AsString()), &form_);
        item->setProperty(kTag, query->FieldByName("recid").AsInteger());
        connect(item, &QAction::triggered, this, [this, item] { AddInClick(item); });
        const QIcon icon = LoadAddInIcon(form_.AppPath, query->FieldByName("icon").AsString());
        // An add-in without a picture is still listed but adds nothing to iladdins, so its indexes
        // can lag behind items_: if the second of three has none, the third one's icon is at index
        // 1.
        if (!icon.isNull()) {
            iladdins.push_back(icon);
            item->setIcon(iladdins.back());
        }
        AddInsMenu->addAction(item);
        if (query->FieldByName("toolbaritem").AsBoolean()) {
            item->setToolTip(item->text());
            PluginToolBar->addAction(item);
        }
        items_.push_back(item);
    }
    PluginToolBar->setVisible(!PluginToolBar->actions().isEmpty());
}

void TAddInsController::AddInClick(QObject* sender) {
    RunAddIn(sender->property(kTag).toInt());
}

void TAddInsController::RunAddIn(std::int32_t recid) {
    // The scripter is shared, so a second run started from within the first would replace its
    // language and script text while they are in use.
    if (running_) return;
    std::string language;
    std::string scriptText;
    {
        // The texts are copied out in a block of their own, so the query is out of scope before
        // the script runs, which may itself work on the table.
        auto query = collection::NewQuery(
            *form_.Koralind, "Select * from addins where recid=" + std::to_string(recid));
        query->Open();
        if (query->Eof()) return;  // removed since the menu was built
        language = query->FieldByName("scriptlanguage").AsString();
        scriptText = query->FieldByName("script").AsString();
    }

    script::TQXScripter& scripter = *form_.scripter;
    TAddInRunScope scope(scripter, running_);
    std::string error;
    scripter.OnError = [&scripter, &error](platform::TObject*, const script::ExcepInfo& info,
                                           std::int32_t charNo, std::int32_t lineNo,
                                           bool& handled) {
        handled = false;
        // Errors of choosing the runner (no position) are thrown to the caller as well.
        if (lineNo >= 0 && error.empty())
            error = scripter.FormatErrorText(info, charNo - 1, lineNo - 1);
    };
    try {
        // Declared inside the try block, so the guard has ended before any error message is shown.
        TScriptRunGuard guard(scripter, form_, form_.frmOptions->ScriptTimeBudget());
        scripter.SetLanguage(language);
        scripter.SetScriptText(scriptText);
        scripter.Run();
    } catch (const std::exception& failure) {
        // The handler's text, which has the position, takes precedence; what() serves failures for
        // which the handler recorded nothing.
        if (error.empty()) error = failure.what();
    }
    // The scope above is still alive here, so a click that arrives while the message is open is
    // ignored too.
    if (!error.empty()) collection::ShowMessage(error);
}

void TAddInsController::ManageAddIns() {
    // Without an open collection the tid is empty, and the manager lists only the add-ins of no
    // template.
    const std::string tid = form_.Collection.CID != -1 ? form_.Collection.TID : std::string();
    TfrmManageAddins manager(*form_.Koralind, form_.AppPath, tid, &form_);
    manager.OnChanged = [this] { BuildAddInsMenu(); };
    manager.OnDownload = [this](QWidget* parent) {
        // Declining the connection only skips the download; the manager stays open and fills its
        // list again all the same.
        if (form_.ConfirmConnection()) host_.DownloadAddIns(parent);
    };
    // The manager's constructor leaves the list empty, so it is filled before the dialog is shown.
    manager.FillList();
    ExecModal(manager);
}

}  // namespace koralind::app

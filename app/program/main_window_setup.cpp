/*
 * Fills the main window with menus, tool bars and panel buttons, and ties the window's own
 * commands to what they do. SetUpMainWindow is the way in: it makes the options action, builds the
 * menus, has the icons assigned and then builds the bars. Commands of the groups come as
 * ready-made actions, so a menu item and a button for the same command share one action and its
 * state. The window's own commands are made here with NewAction and run small lambdas that do
 * their work only when triggered.
 */
#include "app/program/main_window_setup.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "app/addins/addins_controller.h"
#include "app/backup/backup_controller.h"
#include "app/browser/browser_controller.h"
#include "app/collections/collections_controller.h"
#include "app/common/shell_open.h"
#include "app/common/wrapping_bar_layout.h"
#include "app/explorer/explorer_tree.h"
#include "app/program/command_groups.h"
#include "app/program/command_icons.h"
#include "app/online/online_controller.h"
#include "app/preview/preview_controller.h"
#include "app/records/records_controller.h"
#include "app/settings/options_form.h"
#include "app/settings/settings_table.h"
#include "app/shell/main_window.h"
#include "app/thumbnails/thumbnails_controller.h"
#include "collection/common/ini_file.h"

namespace koralind::app {
namespace {

// Opens the settings file on each call, so a changed address counts from the next click on. The
// closing slash lets callers append a page: a setting ending in "wiki" becomes "wiki/", and the
// bug page then ends in "wiki/home/contact.asp?fault=bug". The test for empty comes first because
// back() is undefined on an empty string.
std::string WebSite() {
    const collection::TIniFile settings(kSettingsFileName);
    std::string site = settings.ReadString(kHelpSection, "WebSite", kDefaultWebSite);
    if (!site.empty() && site.back() != '/') site += '/';
    return site;
}

// The panel must already have a layout and owns the button. The short text is set after
// setDefaultAction, which copies the action's own text into the button; the other way round, "+"
// or "Open" would be overwritten.
void AddPanelButton(QWidget& panel, QAction* action, const QString& text) {
    auto* button = new QToolButton(&panel);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setText(text);
    button->setAutoRaise(true);
    panel.layout()->addWidget(button);
}

// Menus and items appear in the order they are added here. The "&" in a menu title marks its
// access key, so "&File" opens with Alt+F on platforms that use such keys.
void BuildMenus(TForm1& form, TCommandGroups& groups) {
    QMenuBar& menu = *form.MainMenu1;
    TActionList& actions = *form.ActionList1;
    TCollectionsController& collections = *groups.Collections;
    TRecordsController& records = *groups.Records;
    TBrowserController& browser = *groups.Browser;
    TOnlineController& online = *groups.Online;

    QMenu* file = menu.addMenu(QStringLiteral("&File"));
    file->addActions({collections.actCloseCollection, collections.actOpenCollection,
                      collections.actNewCollection});
    file->addSeparator();
    file->addActions({groups.Backup->BackupAction(), groups.Backup->RestoreAction(),
                      groups.Backup->RepairAction()});
    file->addSeparator();
    file->addAction(online.actShareOnline);
    file->addAction(online.actLoadSampleData);
    file->addSeparator();
    QAction* exit = NewAction(form, actions, "actExit", "Exit");
    QObject::connect(exit, &QAction::triggered, &form, [&form] { form.close(); });
    file->addAction(exit);

    QMenu* record = menu.addMenu(QStringLiteral("&Record"));
    record->addActions({records.actNewRecord, browser.actPriorRecord, browser.actNextRecord,
                        records.actSaveRecord, groups.Thumbnails->actRefreshThumbnails,
                        records.actDeleteRecord, records.actDuplicateRecord});

    QMenu* edit = menu.addMenu(QStringLiteral("&Edit"));
    edit->addActions({records.actCut, records.actCopy, records.actPaste});

    QMenu* view = menu.addMenu(QStringLiteral("&View"));
    view->addActions({records.actViewPreview, records.actViewEdit});
    view->addSeparator();
    // The row number is cast to TForm1::TSidePanel below, so the rows must keep the order of that
    // enumeration: row 2, "Reports", calls ShowSidePanel with the value 2. A new panel needs a row
    // at its own position and a higher loop bound.
    const char* panels[][2] = {{"actViewCollections", "Collections"},
                               {"actViewExplorer", "Collection Explorer"},
                               {"actViewReports", "Reports"},
                               {"actViewWebLinks", "Web Links"}};
    for (int panel = 0; panel < 4; ++panel) {
        QAction* action = NewAction(form, actions, panels[panel][0], panels[panel][1]);
        // The panel number is captured by value, since the loop variable is gone by the time the
        // command is triggered.
        QObject::connect(action, &QAction::triggered, &form, [&form, panel] {
            form.ShowSidePanel(static_cast<TForm1::TSidePanel>(panel));
        });
        view->addAction(action);
    }
    view->addSeparator();
    QMenu* collectionOptions = view->addMenu(QStringLiteral("Collection Options"));
    collectionOptions->addActions({groups.actCustomizeExplorer, collections.actCollectionOptions});
    QMenu* applicationOptions = view->addMenu(QStringLiteral("Application Options"));
    QAction* onlineSettings = NewAction(form, actions, "actOnlineSettings", "Koralind Online Settings");
    // frmOptions is read when the command is triggered, not now: TProgram sets it only after
    // SetUpMainWindow has returned. Copying the pointer into the lambda here would keep the value
    // from before that.
    QObject::connect(onlineSettings, &QAction::triggered, &form, [&form] { form.frmOptions->ShowOnPage(1); });
    QAction* preferences = NewAction(form, actions, "actPreferences", "Preferences");
    QObject::connect(preferences, &QAction::triggered, &form, [&form] { form.frmOptions->ShowOnPage(0); });
    applicationOptions->addActions({onlineSettings, preferences});

    QMenu* search = menu.addMenu(QStringLiteral("&Search"));
    search->addActions({groups.actSearchBar, online.actSearchOnline});

    QMenu* tools = menu.addMenu(QStringLiteral("&Tools"));
    // Adding a finished menu this way does not make Tools its owner, so it must stay alive as long
    // as Tools can show it.
    tools->addMenu(groups.AddIns->AddInsMenu);
    tools->addActions({collections.actManageTemplates, groups.actManageLists,
                       groups.AddIns->actManageAddIns});

    QMenu* help = menu.addMenu(QStringLiteral("&Help"));
    QAction* contents = NewAction(form, actions, "actHelpContents", "Contents");
    // AppPath ends in "/", so the file name is simply appended. With the form as context, the
    // connection ends when the form is destroyed.
    QObject::connect(contents, &QAction::triggered, &form,
                     [&form] { ShellOpen(form.AppPath + "collection.html"); });
    QAction* site = NewAction(form, actions, "actHelpOnline", "Koralind Online");
    QObject::connect(site, &QAction::triggered, &form, [] { ShellOpen(WebSite()); });
    QAction* bug = NewAction(form, actions, "actSubmitBug", "Submit Bug Report");
    QObject::connect(bug, &QAction::triggered, &form,
                     [] { ShellOpen(WebSite() + "home/contact.asp?fault=bug"); });
    help->addActions({contents, site, bug, groups.actAbout});

    // Commands with a shortcut and no menu item still work from anywhere in the window.
    form.addAction(online.actExportSample);
}

// A command on a tool bar, with the hint its button shows.
struct TToolButton {
    QAction* Action;  // null: a separator
    const char* Hint;
};

// Runs after BuildMenus and AssignCommandIcons. The options action is passed in because no menu
// holds it; this bar is the one place that shows it.
void BuildToolBars(TForm1& form, TCommandGroups& groups, QAction* options) {
    TCollectionsController& collections = *groups.Collections;
    TRecordsController& records = *groups.Records;
    auto* main = new QToolBar(QStringLiteral("Main"), &form);
    main->setObjectName(QStringLiteral("tbMain"));
    main->setMovable(false);
    main->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The buttons stand on the bar in the order of this table. A row with a null action becomes a
    // separator, and its hint is not read.
    const TToolButton buttons[] = {
        {collections.actOpenCollection, "Open Selected Collection"},
        {collections.actCloseCollection, "Close Current Collection"},
        {collections.actManageTemplates, "Manage Collection Templates"},
        {nullptr, nullptr},
        {records.actNewRecord, "New Record (Shortcut F3)"},
        {records.actSaveRecord, "Save Current Record (Shortcut F2)"},
        {records.actDeleteRecord, "Delete Current Record"},
        {records.actDuplicateRecord, "Duplicate Record (Shortcut CTRL-D)"},
        {nullptr, nullptr},
        {groups.Backup->BackupAction(), "Backup Data"},
        {groups.Backup->RestoreAction(), "Restore Data (from a previous backup)"},
        {groups.Backup->RepairAction(), "Optimize and Repair Tables"},
        {nullptr, nullptr},
        {groups.actManageLists, "Manage Lists"},
        {groups.AddIns->actManageAddIns, "Manage Add-Ins"},
        {nullptr, nullptr},
        {groups.Online->actShareOnline, "Online Collection Sharing"},
        {groups.Online->actSearchOnline, "Search Koralind Online"},
        {nullptr, nullptr},
        {options, "Application Options"},
    };
    for (const TToolButton& button : buttons) {
        if (button.Action == nullptr) {
            main->addSeparator();
            continue;
        }
        // On the action, so that its button keeps the hint whenever the action changes.
        button.Action->setToolTip(QString::fromUtf8(button.Hint));
        main->addAction(button.Action);
    }
    form.addToolBar(Qt::TopToolBarArea, main);
    // The break starts a new row, so the add-ins' bar lies below the main bar instead of beside
    // it.
    form.addToolBarBreak(Qt::TopToolBarArea);
    form.addToolBar(Qt::TopToolBarArea, groups.AddIns->PluginToolBar);

    // The search bar's switch on the record browser's bar, after the view buttons.
    auto* toggleSearch = new QToolButton(form.BrowserBar);
    toggleSearch->setObjectName(QStringLiteral("btnToggleSearch"));
    toggleSearch->setDefaultAction(groups.actSearchBar);
    toggleSearch->setToolButtonStyle(Qt::ToolButtonIconOnly);
    groups.actSearchBar->setToolTip(QStringLiteral("Toggle Search (Shortcut F8)"));
    toggleSearch->setAutoRaise(true);
    // The cast is unchecked: BrowserBar must have been given a TWrappingBarLayout. With the
    // slideshow button at index 5 the switch goes in at 6, directly after it.
    auto* bar = static_cast<TWrappingBarLayout*>(form.BrowserBar->layout());
    bar->insertWidget(bar->indexOf(form.btnSlideshow) + 1, toggleSearch);

    QWidget& panel = *form.CollectionButtons;
    // These buttons are made after the loop that sets the hints, and that order matters. "Open"
    // takes over the hint its action has by then, and a later change to the action would make the
    // button take the action's text again in place of the short one.
    AddPanelButton(panel, collections.actNewCollection, QStringLiteral("+"));
    AddPanelButton(panel, collections.actOpenCollection, QStringLiteral("Open"));
    AddPanelButton(panel, collections.actEditCollection, QStringLiteral("Edit"));
    AddPanelButton(panel, collections.actDeleteCollection, QStringLiteral("Delete"));
    static_cast<QHBoxLayout*>(panel.layout())->addStretch(1);
    // Item 0 is the "+" button only because it was added first to a layout that was empty before.
    // Its look and hint are set on the button itself, so the same action in the File menu is not
    // affected.
    if (QWidget* plus = panel.layout()->itemAt(0)->widget()) {
        plus->setObjectName(QStringLiteral("btnNewCollection"));
        plus->setStyleSheet(QStringLiteral("QToolButton { color: #1f5fbf; font-weight: bold; font-size: 15px; }"));
        plus->setToolTip(QStringLiteral("New Collection"));
    }
    // Called once the panel has its buttons, so that they count in the fitting; a button added
    // later would need another call.
    form.FitSidePanelsTo(panel);

    // The explorer's own commands, where a user looks for them; its context menu offers both.
    QWidget& explorer = *form.ExplorerButtons;
    AddPanelButton(explorer, groups.actCustomizeExplorer, QStringLiteral("Customize"));
    AddPanelButton(explorer, groups.Explorer->actRefreshTree, QStringLiteral("Refresh"));
    static_cast<QHBoxLayout*>(explorer.layout())->addStretch(1);
    // Puts Customize directly before Refresh in the tree's list of actions. If Refresh were not in
    // that list, Qt would append Customize at the end.
    form.tvGroup->insertAction(groups.Explorer->actRefreshTree, groups.actCustomizeExplorer);
    form.FitSidePanelsTo(explorer);
}

}  // namespace

// Call it once for a window, after the command groups exist, since their actions are used
// directly. The options action is made first so that it is there when the icons are assigned.
void SetUpMainWindow(TForm1& form, TCommandGroups& groups) {
    QAction* options = NewAction(form, *form.ActionList1, "actApplicationOptions", "Application Options");
    QObject::connect(options, &QAction::triggered, &form, [&form] { form.frmOptions->ShowOnPage(-1); });
    BuildMenus(form, groups);
    // Before the buttons are made: a button takes its action's text again when the action changes.
    AssignCommandIcons(form, groups);
    BuildToolBars(form, groups, options);
}

}  // namespace koralind::app

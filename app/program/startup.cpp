/*
 * Holds the work done when the main window is first shown and when it closes. RunFirstShow opens
 * the tables, restores the options, applies them and may reopen the last collection; RunShutdown
 * saves that collection's number and the options, then closes the tables and cleans up. Both need
 * form.frmOptions to be set.
 */
#include "platform/db/field.h"
#include "app/program/startup.h"

#include <QCheckBox>
#include <QListWidget>
#include <charconv>
#include <optional>

#include "app/browser/browser_controller.h"
#include "app/about/tip_window.h"
#include "app/collections/collections_controller.h"
#include "app/common/command_line.h"
#include "app/program/command_groups.h"
#include "app/program/leftover_files.h"
#include "app/program/program_folder.h"
#include "app/settings/form_placement.h"
#include "app/settings/options_form.h"
#include "app/settings/settings_table.h"
#include "app/shell/main_window.h"
#include "collection/pages/koralind.h"
#include "app/thumbnails/thumbnails_controller.h"
#include "collection/common/ini_file.h"
#include "sql/database.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// Accepts a whole number and nothing else: "12" gives 12, while "12a", an empty text and
// "3000000000", too large for 32 bits, give no value.
std::optional<std::int32_t> CollectionId(const std::string& text) {
    std::int32_t cid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cid);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return cid;
}

// Searches the rows of lvcollections, so RefreshCollections must have filled the list. A number
// that is no longer listed opens nothing.
void ReopenLastCollection(TForm1& form, TCollectionsController& collections, bool noLoad) {
    TfrmOptions& options = *form.frmOptions;
    if (noLoad || !options.cbxOpenLastCollection->isChecked()) return;
    const std::string lastCid = options.Text("edLastCID");
    const std::optional<std::int32_t> cid = CollectionId(lastCid);
    if (lastCid == "-1" || !cid) return;
    for (int row = 0; row < form.lvcollections->count(); ++row) {
        QListWidgetItem* item = form.lvcollections->item(row);
        if (item->data(Qt::UserRole).toInt() != *cid) continue;
        form.lvcollections->setCurrentItem(item);
        item->setSelected(true);
        collections.OpenSelectedCollection();
    }
}

}  // namespace

void RunFirstShow(TForm1& form, TCommandGroups& groups, TPasswordStore& passwords,
                  const TCommandLine& commandLine) {
    TfrmOptions& options = *form.frmOptions;
    MakeProgramFolders(form.AppPath);
    form.collections->Open();
    if (!form.rpts->Active()) form.rpts->Open();
    form.tblWebLinks->Open();
    form.Collection.TID.clear();

    collection::TIniFile settings(kSettingsFileName);
    // From here on the option boxes hold the saved values; the steps below read them.
    options.RestoreSettings(settings, passwords);

    form.Busy = true;
    groups.Thumbnails->ApplyStampSize(options.Text("edStampSize"));
    groups.Browser->ApplyGridMode(options.cbxPartialLoad->isChecked());
    form.Busy = false;
    groups.Browser->ShowGroupPanel(options.GroupVisible->isChecked());

    groups.Collections->RefreshCollections();

    std::string programFolder = form.AppPath;
    if (programFolder.ends_with('/')) programFolder.pop_back();
    about::TTipWindow& tips = *groups.Tips;
    tips.PrepareForMainWindow(programFolder);
    bool showTips = false;
    if (options.cbxShowTips->isChecked()) {
        tips.ShowTips = true;
        tips.Execute();
        // Read back after the tips have been shown, so that switching them off there also clears
        // the option.
        showTips = tips.ShowTips;
    }
    options.cbxShowTips->setChecked(showTips);

    ReopenLastCollection(form, *groups.Collections, commandLine.NoLoad);
}

void RunShutdown(TForm1& form, TCommandGroups& groups, TPasswordStore& passwords) {
    TfrmOptions& options = *form.frmOptions;
    // A CID of -1 means no collection is open; edLastCID then keeps its earlier number. This has
    // to run before CloseCollection and before SaveSettings, which writes the options out.
    if (form.Collection.CID != -1) {
        if (options.cbxRememberColumns->isChecked()) groups.Browser->SaveGridColumns();
        options.SetText("edLastCID", std::to_string(form.Collection.CID));
    }
    collection::TIniFile settings(kSettingsFileName);
    options.SaveSettings(settings, passwords);
    SavePlacement(settings, "TForm1", form);
    DeleteMarkerFile(form.AppPath);
    form.Vesk->CloseCollection();
    form.tbl->Close();
    form.Koralind->Close();
    // Comes last, after the tables are closed, because it deletes table files in the program
    // folder.
    DeleteLeftoverFiles(form.AppPath);
}

}  // namespace koralind::app

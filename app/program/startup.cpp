#include "platform/db/field.h"
#include "app/program/startup.h"

#include <QCheckBox>
#include <QListWidget>
#include <charconv>
#include <optional>

#include "app/browser/browser_controller.h"
#include "app/collections/collections_controller.h"
#include "app/links/links_controller.h"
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

std::optional<std::int32_t> CollectionId(const std::string& text) {
    std::int32_t cid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cid);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return cid;
}

void ReopenLastCollection(TForm1& form) {
    TfrmOptions& options = *form.frmOptions;
    if (form.CommandLine.NoLoad || !options.cbxOpenLastCollection->isChecked()) return;
    const std::string lastCid = options.Text("edLastCID");
    const std::optional<std::int32_t> cid = CollectionId(lastCid);
    if (lastCid == "-1" || !cid) return;
    for (int row = 0; row < form.lvcollections->count(); ++row) {
        QListWidgetItem* item = form.lvcollections->item(row);
        if (item->data(Qt::UserRole).toInt() != *cid) continue;
        form.lvcollections->setCurrentItem(item);
        item->setSelected(true);
        form.Collections->OpenSelectedCollection();
    }
}

}  // namespace

void RunFirstShow(TForm1& form, TPasswordStore& passwords) {
    TfrmOptions& options = *form.frmOptions;
    MakeProgramFolders(form.AppPath);
    form.collections->Open();
    if (!form.rpts->Active()) form.rpts->Open();
    form.tblWebLinks->Open();
    form.CurrentTID.clear();

    collection::TIniFile settings(kSettingsFileName);
    options.RestoreSettings(settings, passwords);

    form.Busy = true;
    form.Thumbnails->ApplyStampSize(options.Text("edStampSize"));
    form.Browser->ApplyGridMode(options.cbxPartialLoad->isChecked());
    form.Busy = false;
    form.Browser->ShowGroupPanel(options.GroupVisible->isChecked());

    form.Collections->RefreshCollections();

    std::string programFolder = form.AppPath;
    if (programFolder.ends_with('/')) programFolder.pop_back();
    form.tips->PrepareForMainWindow(programFolder);
    bool showTips = false;
    if (options.cbxShowTips->isChecked() && form.Links->ShowTipOfTheDay()) {
        showTips = form.tips->ShowTips;
    }
    options.cbxShowTips->setChecked(showTips);

    ReopenLastCollection(form);
}

void RunShutdown(TForm1& form, TPasswordStore& passwords) {
    TfrmOptions& options = *form.frmOptions;
    if (form.CurrentCID != -1) {
        if (options.cbxRememberColumns->isChecked()) form.Browser->SaveGridColumns();
        options.SetText("edLastCID", std::to_string(form.CurrentCID));
    }
    collection::TIniFile settings(kSettingsFileName);
    options.SaveSettings(settings, passwords);
    SavePlacement(settings, "TForm1", form);
    DeleteMarkerFile(form.AppPath);
    form.Vesk->CloseCollection();
    form.tbl->Close();
    form.Koralind->Close();
    DeleteLeftoverFiles(form.AppPath);
}

}  // namespace koralind::app

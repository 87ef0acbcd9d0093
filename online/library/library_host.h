#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::online {

// What the library's forms need of the main window. The application's online controller fills
// it; a test fills it with fakes. A command left empty is simply not offered (its button does
// nothing).
struct TLibraryHost {
    sql::TOSTRELDatabase* Database = nullptr;
    // Holds the folders images, icons, sam and temp.
    std::string ProgramFolder;
    // The open collection's id (-1 for none) and template id.
    std::function<std::int32_t()> CurrentCID;
    std::function<std::string()> CurrentTID;
    // Rebuilds the main window's reports list (the report form's "Done").
    std::function<void()> RefreshReports;
    // The main window's "Internet Connection Required" prompt; true to go on.
    std::function<bool()> ConfirmConnection;
    // The main window's commands the hub calls: publish, "Download Reports" and the add-in
    // manager.
    std::function<void(QWidget* parent)> PublishCurrentCollection;
    std::function<void(QWidget* parent)> DownloadReports;
    std::function<void(QWidget* parent)> ManageAddIns;
    // Shows a form the library opens modally and answers its result; empty: the form's own
    // loop. The application passes its modal seam, so that a test can answer the form.
    std::function<int(QDialog& dialog)> RunModal;
};

}  // namespace koralind::online

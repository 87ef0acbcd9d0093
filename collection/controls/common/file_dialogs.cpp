/*
 * Asks for file names through the functions held in one shared record, or through Qt's modal
 * dialogs where a member is empty.
 */
#include "collection/controls/common/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <utility>

#include "collection/controls/common/qt_text.h"

namespace koralind::collection {
namespace {

TFileDialogs& Installed() {
    static TFileDialogs dialogs;
    return dialogs;
}

std::optional<std::string> Chosen(const QString& name) {
    // Qt's open dialog returns an empty name when the user cancels.
    if (name.isEmpty()) return std::nullopt;
    return ToStdString(name);
}

}  // namespace

// Swaps both members at once; passing the returned record back in restores the earlier state.
TFileDialogs SetFileDialogs(TFileDialogs dialogs) {
    return std::exchange(Installed(), std::move(dialogs));
}

std::optional<std::string> AskOpenFile(const std::string& filter, const std::string& startFolder) {
    if (Installed().OpenFile) return Installed().OpenFile(filter);
    const QString folder = startFolder.empty() ? QDir::homePath() : ToQString(startFolder);
    return Chosen(QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), folder,
                                               ToQString(filter)));
}

std::string PicturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt may name a folder that does not exist. The empty test is needed too, because QDir takes
    // an empty path as the working folder, which exists.
    return ToStdString(!pictures.isEmpty() && QDir(pictures).exists() ? pictures
                                                                      : QDir::homePath());
}

std::optional<std::string> AskSaveFile(const std::string& filter,
                                       const std::string& defaultSuffix) {
    if (Installed().SaveFile) return Installed().SaveFile(filter, defaultSuffix);
    // The static getSaveFileName takes no default suffix, hence the dialog object: "photo" with
    // suffix "jpg" comes back as "photo.jpg".
    QFileDialog dialog(QApplication::activeWindow(), QString(), QString(), ToQString(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(ToQString(defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Chosen(dialog.selectedFiles().front());
}

}  // namespace koralind::collection

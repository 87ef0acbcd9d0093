#include "collection/controls/common/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <utility>

#include "collection/controls/common/qt_text.h"

namespace koralind::collection {
namespace {

TFileDialogs& Installed() {
    static TFileDialogs dialogs;
    return dialogs;
}

std::optional<std::string> Chosen(const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    return ToStdString(name);
}

}  // namespace

TFileDialogs SetFileDialogs(TFileDialogs dialogs) {
    return std::exchange(Installed(), std::move(dialogs));
}

std::optional<std::string> AskOpenFile(const std::string& filter) {
    if (Installed().OpenFile) return Installed().OpenFile(filter);
    return Chosen(QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                               ToQString(filter)));
}

std::optional<std::string> AskSaveFile(const std::string& filter,
                                       const std::string& defaultSuffix) {
    if (Installed().SaveFile) return Installed().SaveFile(filter, defaultSuffix);
    QFileDialog dialog(QApplication::activeWindow(), QString(), QString(), ToQString(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(ToQString(defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Chosen(dialog.selectedFiles().front());
}

}  // namespace koralind::collection

/*
 * Finds desktop icons for file types and hands out integer ids for them. An extension is first
 * resolved to a MIME type and then treated like a type name: one process-wide table is searched
 * under its lock, and on a miss the icon is loaded from the theme and added. Entries are only ever
 * appended, so an id stays valid while the process runs.
 */
#include "collection/toolbox/shell_icons.h"

#include <QIcon>
#include <QMimeDatabase>
#include <vector>

#include "platform/mutex.h"

namespace koralind::collection::toolbox {
namespace {

constexpr int kSmallIconSize = 16;
constexpr int kLargeIconSize = 32;

struct TIconEntry {
    QString TypeName;
    TIconKind Kind;
    QPixmap Picture;
};

struct TIconTable {
    platform::Mutex Lock;
    std::vector<TIconEntry> Entries GUARDED_BY(Lock);  // id n is entry n - 1
};

TIconTable& Table() {
    static TIconTable table;
    return table;
}

QPixmap ThemeIcon(const QMimeType& type, TIconKind kind) {
    QIcon icon = QIcon::fromTheme(type.iconName());
    // When the theme lacks the type's own icon, the broader one for its family is tried.
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) return {};
    const int size = kind == TIconKind::ShellSmall ? kSmallIconSize : kLargeIconSize;
    return icon.pixmap(size, size);
}

}  // namespace

std::int32_t GetIconFromType(const std::string& typeName, TIconKind kind) {
    const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromStdString(typeName));
    if (!type.isValid()) return 0;
    TIconTable& table = Table();
    platform::MutexLock guard(table.Lock);
    for (std::size_t i = 0; i < table.Entries.size(); ++i) {
        const TIconEntry& entry = table.Entries[i];
        // The database's name for the type is compared, not the caller's text, so an alias finds
        // the same entry.
        if (entry.TypeName == type.name() && entry.Kind == kind) {
            return static_cast<std::int32_t>(i + 1);
        }
    }
    QPixmap picture = ThemeIcon(type, kind);
    // A miss is not recorded, so the theme is asked again on the next call.
    if (picture.isNull()) return 0;
    table.Entries.push_back({type.name(), kind, std::move(picture)});
    return static_cast<std::int32_t>(table.Entries.size());
}

std::int32_t GetIconIndirect(const std::string& extension, TIconKind kind) {
    QString suffix = QString::fromStdString(extension);
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    if (suffix.isEmpty()) return 0;
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile("file." + suffix, QMimeDatabase::MatchExtension);
    // The database answers an unknown extension with its default type, not with an invalid one.
    if (type.isDefault()) return 0;
    return GetIconFromType(type.name().toStdString(), kind);
}

QPixmap ShellIconPixmap(std::int32_t id) {
    TIconTable& table = Table();
    platform::MutexLock guard(table.Lock);
    if (id < 1 || static_cast<std::size_t>(id) > table.Entries.size()) return {};
    // The pixmap is returned by value, because a reference into the vector could dangle once the
    // lock is released and another entry is added.
    return table.Entries[static_cast<std::size_t>(id) - 1].Picture;
}

}  // namespace koralind::collection::toolbox

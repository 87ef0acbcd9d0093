#include "collection/install/install_resources.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

// The resources live in the collection library, a static one: they must be registered by name
// before the first use, or the linker may have left their registration out. The registration
// function is declared in the global namespace.
static void EnsureInstallResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(install_resources);
        return true;
    }();
    (void)registered;
}

namespace koralind::collection {
namespace {

const QString kResourceFolder = QStringLiteral(":/koralind/install/");

std::string ReadResource(const QString& path) {
    EnsureInstallResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::logic_error("The program lacks its resource " + path.toStdString());
    }
    return file.readAll().toStdString();
}

}  // namespace

std::string SystemTablesScript() {
    return ReadResource(kResourceFolder + QStringLiteral("system_tables.sql"));
}

std::vector<TSampleTemplate> SampleTemplates() {
    EnsureInstallResources();
    const QDir folder(kResourceFolder + QStringLiteral("samples"));
    std::vector<TSampleTemplate> samples;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        samples.push_back({name.toStdString(), ReadResource(folder.filePath(name))});
    }
    return samples;
}

}  // namespace koralind::collection

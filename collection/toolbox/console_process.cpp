#include "collection/toolbox/console_process.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace koralind::collection::toolbox {
namespace {

// What a program killed by a signal answers: it has no exit code, and it must not read as success.
constexpr std::uint32_t kKilledExitCode = 0xFFFFFFFF;

}  // namespace

std::uint32_t ExecConsoleApp(const std::string& commandLine, const std::string& outputFile) {
    const QString output = QString::fromStdString(outputFile);
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.close();

    QStringList words = QProcess::splitCommand(QString::fromStdString(commandLine));
    if (words.isEmpty()) return 0;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(output, QIODevice::Append);
    process.setStandardInputFile(QProcess::nullDevice());
    const QString program = words.takeFirst();
    process.start(program, words, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) return 0;
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) return kKilledExitCode;
    return static_cast<std::uint32_t>(process.exitCode());
}

}  // namespace koralind::collection::toolbox

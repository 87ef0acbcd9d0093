#include "app/shell/bounded_html.h"

#include <QLocale>

namespace koralind::app {
namespace {

// Where a cut of run at length keeps no character reference ("&amp;") in halves.
qsizetype CutPosition(QStringView run, qsizetype length) {
    const qsizetype ampersand = run.first(length).lastIndexOf(QLatin1Char('&'));
    if (ampersand < 0) return length;
    const qsizetype semicolon = run.indexOf(QLatin1Char(';'), ampersand);
    return semicolon >= 0 && semicolon < length ? length : ampersand;
}

QString Note(qsizetype hidden) {
    return QStringLiteral(" &hellip; <i>[%1 more characters of this text are not shown here]</i>")
        .arg(QLocale(QLocale::English).toString(hidden));
}

}  // namespace

QString BoundLongTexts(const QString& html, qsizetype maxRun) {
    QString bounded;
    qsizetype position = 0;
    while (position < html.size()) {
        const qsizetype tagStart = html.indexOf(QLatin1Char('<'), position);
        const qsizetype runEnd = tagStart < 0 ? html.size() : tagStart;
        const QStringView run = QStringView(html).sliced(position, runEnd - position);
        if (run.size() > maxRun) {
            const qsizetype cut = CutPosition(run, maxRun);
            bounded += run.first(cut);
            bounded += Note(run.size() - cut);
        } else {
            bounded += run;
        }
        if (tagStart < 0) break;
        const qsizetype tagEnd = html.indexOf(QLatin1Char('>'), tagStart);
        const qsizetype next = tagEnd < 0 ? html.size() : tagEnd + 1;
        bounded += QStringView(html).sliced(tagStart, next - tagStart);
        position = next;
    }
    return bounded;
}

}  // namespace koralind::app

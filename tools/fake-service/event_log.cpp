/*
 * Writes an event as compact JSON, which escapes line breaks inside strings, so each event stays
 * one line.
 */
#include "event_log.h"

#include <QJsonDocument>
#include <cstdio>

void LogEvent(const QJsonObject& event) {
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

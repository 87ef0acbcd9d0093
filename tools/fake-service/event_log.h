#pragma once

#include <QJsonObject>

// The service's log: one JSON object a line on standard output, flushed at once, so that the
// test reading it sees every line the service wrote before it ended.
void LogEvent(const QJsonObject& event);

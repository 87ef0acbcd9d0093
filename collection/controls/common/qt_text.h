#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace koralind::collection {

// Our text is UTF-8 bytes; Qt's is UTF-16.
inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToStdString(const QString& text) {
    return text.toStdString();
}

}  // namespace koralind::collection

/*
 * Encodes all the bytes at once, then cuts the text into lines. 57 bytes fill exactly one line of
 * 76 characters; 58 bytes give 80 characters, cut into 76 and 4.
 */
#include "online/submission/base64_lines.h"

#include <QByteArray>

namespace koralind::online {

std::string Base64Lines(std::string_view bytes) {
    constexpr std::size_t kLineLength = 76;
    const QByteArray encoded =
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    std::string lines;
    // Every 76 characters can bring two more for CR LF, hence 78 / 76.
    lines.reserve(static_cast<std::size_t>(encoded.size()) * 78 / 76 + 2);
    for (qsizetype start = 0; start < encoded.size(); start += kLineLength) {
        if (start > 0) lines += "\r\n";
        const qsizetype length = std::min<qsizetype>(kLineLength, encoded.size() - start);
        lines.append(encoded.constData() + start, static_cast<std::size_t>(length));
    }
    return lines;
}

}  // namespace koralind::online

#pragma once

// Texts for template tests: Base64 as templates keep captions, scripts and pictures.

#include <QByteArray>
#include <string>
#include <string_view>

namespace koralind::collection::testing {

// text in Base64; with lines, broken into lines of 76 characters by CR LF as template writers do.
inline std::string Base64(std::string_view text, bool lines = false) {
    const std::string encoded =
        QByteArray(text.data(), static_cast<qsizetype>(text.size())).toBase64().toStdString();
    if (!lines) return encoded;
    std::string broken;
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        if (i > 0) broken += "\r\n";
        broken += encoded.substr(i, 76);
    }
    return broken;
}

}  // namespace koralind::collection::testing

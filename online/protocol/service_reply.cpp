/*
 * Trims a reply line, sorts it by its first word and cuts out the part meant for the user. Kind
 * chooses the position at which ShownText cuts, and From counts up to it.
 */
#include "online/protocol/service_reply.h"

namespace koralind::online {
namespace {

bool IsBlankOrControl(char c) {
    // Without the cast, UTF-8 bytes are negative where char is signed and would be trimmed as
    // controls.
    return static_cast<unsigned char>(c) <= ' ';
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string TrimReplyLine(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankOrControl(text[begin])) ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

TReplyKind TServiceReply::Kind() const {
    // Without a blank the whole text is the first word: "+OK" alone is Ok, "+OKAY" is Other.
    const std::string_view firstWord = std::string_view(Text).substr(0, Text.find(' '));
    if (firstWord == "+OK") return TReplyKind::Ok;
    if (firstWord == "-REDIRECT") return TReplyKind::Redirect;
    if (firstWord == "-EXCEEDEDLIMIT") return TReplyKind::ExceededLimit;
    if (firstWord == "-RECORDTOOLARGE") return TReplyKind::RecordTooLarge;
    if (firstWord == "-INVALIDUSER") return TReplyKind::InvalidUser;
    return TReplyKind::Other;
}

std::string TServiceReply::ShownText() const {
    switch (Kind()) {
        case TReplyKind::ExceededLimit:
            return From(15);
        case TReplyKind::InvalidUser:
            return From(14);
        case TReplyKind::Other:
            // "-ERR full" gives " full" with its blank; a reply under five characters gives an
            // empty text.
            return From(5);
        case TReplyKind::Ok:
        case TReplyKind::Redirect:
        case TReplyKind::RecordTooLarge:
            break;
    }
    return {};
}

std::string TServiceReply::From(std::size_t position) const {
    std::size_t offset = 0;
    // Each round passes one lead byte and its continuation bytes. The offset stops at the text's
    // size, where substr gives an empty text instead of throwing.
    for (std::size_t skipped = 1; skipped < position && offset < Text.size(); ++skipped) {
        ++offset;
        while (offset < Text.size() && IsContinuationByte(Text[offset])) ++offset;
    }
    return Text.substr(offset);
}

}  // namespace koralind::online

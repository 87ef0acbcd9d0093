#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace koralind::online {

// What a reply line of the publishing protocol asks for, by its first word (the text up to the
// first blank), compared exactly.
enum class TReplyKind {
    Ok,              // "+OK": send the document now
    Redirect,        // "-REDIRECT host"
    ExceededLimit,   // "-EXCEEDEDLIMIT text": the account's limit is reached
    RecordTooLarge,  // "-RECORDTOOLARGE": this record is refused, the next may go
    InvalidUser,     // "-INVALIDUSER text"
    Other,           // anything else is an error ("-ERR text")
};

// The reply as the service's peers read it: cut text is taken from a fixed character on, so the
// texts keep what stands after the first word's end (the "-EXCEEDEDLIMIT" text starts with its
// blank, as the service's own clients have always shown it).
struct TServiceReply {
    std::string Text;  // trimmed

    TReplyKind Kind() const;
    // The redirect's host: the reply from its 11th character on.
    std::string RedirectHost() const { return From(11); }
    // The text shown to the user for an ending reply: from the 15th character for
    // "-EXCEEDEDLIMIT", the 14th for "-INVALIDUSER", the 5th for any other; empty for the rest.
    std::string ShownText() const;
    // Text from its position-th character on (1 for the whole), counting UTF-8 characters.
    std::string From(std::size_t position) const;
};

// text without the blanks and control characters (every byte up to " ") at both ends.
std::string TrimReplyLine(std::string_view text);

}  // namespace koralind::online

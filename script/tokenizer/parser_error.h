#pragma once

#include <stdexcept>

namespace koralind::script::tokenizer {

// Every error a tokenizer raises: a malformed directive, a missing include file, misuse of the
// saved-state stack, an expected token not found. The message ends with the place of the last
// token read (" at Line:%d, Char:%d. ", both 1-based). After such an error the tokenizer's
// position is undefined; its users abandon the read.
class EParserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace koralind::script::tokenizer

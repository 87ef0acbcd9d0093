/*
 * Reads a written character set in one pass from left to right, merging the items into the result
 * as ranges. Read drives the loop and moves pos_ past blanks, commas and "..", while Character
 * picks the reader for one character by its first byte and leaves pos_ just behind it. A departure
 * from the syntax raises an exception, so a partly built set is not returned.
 */
#include "script/tokenizer/char_set_definition.h"

#include <cctype>
#include <charconv>

#include "script/tokenizer/parser_constants.h"
#include "script/tokenizer/parser_error.h"

namespace koralind::script::tokenizer {
namespace {

class DefinitionReader {
public:
    explicit DefinitionReader(std::string_view text) : text_(text) {}

    CharSet Read() {
        CharSet set;
        SkipBlanks();
        if (AtEnd()) return set;
        for (;;) {
            const unsigned first = Character();
            // A single character is a range of one; 'a'..'c' gives Range(97, 99).
            unsigned last = first;
            SkipBlanks();
            if (text_.substr(pos_).starts_with("..")) {
                pos_ += 2;
                SkipBlanks();
                last = Character();
                SkipBlanks();
            }
            if (last < first) Invalid();
            set = set | CharSet::Range(first, last);
            if (AtEnd()) return set;
            if (text_[pos_] != ',') Invalid();
            // After a comma another item must follow: with "a," the next Character call meets the
            // end of the text and raises.
            ++pos_;
            SkipBlanks();
        }
    }

private:
    [[noreturn]] static void Invalid() { throw EParserError(SErrCharSetDef); }

    bool AtEnd() const { return pos_ >= text_.size(); }

    void SkipBlanks() {
        while (!AtEnd() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    unsigned Character() {
        if (AtEnd()) Invalid();
        const char c = text_[pos_];
        if (c == '\'') return Quoted();
        if (c == '#') return Code();
        if (c == ',' || text_.substr(pos_).starts_with("..")) Invalid();
        ++pos_;
        return static_cast<unsigned char>(c);
    }

    // 'a' or '''' — exactly one character between the quotes.
    unsigned Quoted() {
        if (text_.substr(pos_).starts_with("''''")) {
            pos_ += 4;
            return '\'';
        }
        // The length test comes first so that both indexed reads stay inside the text; '' and 'ab'
        // are refused.
        if (pos_ + 2 >= text_.size() || text_[pos_ + 1] == '\'' || text_[pos_ + 2] != '\'') {
            Invalid();
        }
        const auto c = static_cast<unsigned char>(text_[pos_ + 1]);
        pos_ += 3;
        return c;
    }

    // #65 or #$41, below 256.
    unsigned Code() {
        ++pos_;
        int base = 10;
        if (!AtEnd() && text_[pos_] == '$') {
            base = 16;
            ++pos_;
        }
        unsigned value = 0;
        const char* first = text_.data() + pos_;
        const char* last = text_.data() + text_.size();
        auto [end, error] = std::from_chars(first, last, value, base);
        // #256 fails the range check; from_chars itself reports missing digits and a number too
        // large for unsigned.
        if (error != std::errc() || end == first || value > 255) Invalid();
        pos_ += static_cast<std::size_t>(end - first);
        return value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

CharSet ParseCharSetDef(std::string_view definition) {
    return DefinitionReader(definition).Read();
}

}  // namespace koralind::script::tokenizer

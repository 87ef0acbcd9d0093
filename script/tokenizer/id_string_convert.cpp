/*
 * Uses a word's index in PascalResWords() as its number, so both directions depend on the order of
 * that list.
 */
#include "script/tokenizer/id_string_convert.h"

#include "platform/text_compare.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {

const platform::TClassInfo& TQXIDStringConvert::StaticClassInfo() {
    static const platform::TClassInfo info("TQXIDStringConvert",
                                           &platform::TObject::StaticClassInfo(), {});
    return info;
}

std::string TQXIDStringConvert::IDToString(std::int32_t id) const {
    const auto& words = PascalResWords();
    if (id < 0 || static_cast<std::size_t>(id) >= words.size()) return {};
    return words[static_cast<std::size_t>(id)];
}

std::int32_t TQXIDStringConvert::StringToID(std::string_view word) const {
    const auto& words = PascalResWords();
    // The list is scanned from the front, so a text that is no reserved word costs a comparison
    // with each entry.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (platform::SameText(words[i], word)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

}  // namespace koralind::script::tokenizer

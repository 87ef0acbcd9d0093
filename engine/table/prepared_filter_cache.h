#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/table/filter_result_cache.h"

namespace koralind::engine {

// What a filter's text is prepared under, beside the table's fields: what makes two resolutions
// alike (the text, its options, the cursor's language), and the session's language, whose
// settings read dates and numbers written as text.
struct TPreparedFilterKey {
    TFilterResultKey Filter;
    std::uint16_t SessionLanguage = 0;
    std::uint16_t SessionSort = 0;

    bool operator==(const TPreparedFilterKey&) const = default;
};

// The trees recent filter texts of one table were parsed, checked and prepared into, so that
// cursors that set the same text (a search sets its found ids, hundreds of kilobytes of them, on
// the window's table and on its table of found items) do that work once. A tree binds its
// columns to the table's fields: the table forgets its trees when those change and when it
// closes.
//
// A stored tree is never handed out, since a filter reorders its own tree and evaluates into its
// nodes: each filter gets a copy, which shares only the lists of constants, and those never
// change. A list costs over ten bytes for each byte of its text and outlives the filters that
// took it, so the texts kept are bounded as well as their number, the least recently used going
// first: a search's ids do not stay beside those of the searches before it.
class TPreparedFilterCache {
public:
    static constexpr std::size_t kMaxEntries = 4;
    static constexpr std::size_t kMaxTextBytes = 1 << 20;

    // A copy of the tree stored for key, or null.
    ExpressionPtr Find(const TPreparedFilterKey& key);
    // Keeps a copy of tree for key, dropping the least recently used entries beyond either
    // limit; the new one stays, however long its text.
    void Store(TPreparedFilterKey key, const TExpToken& tree);
    void Forget() {
        entries_.clear();
        textBytes_ = 0;
    }
    std::size_t Size() const { return entries_.size(); }
    // Trees handed out by Find since the table was opened (tests watch it).
    std::int64_t Reuses() const { return reuses_; }

private:
    struct Entry {
        TPreparedFilterKey Key;
        ExpressionPtr Tree;
    };
    void Drop(std::list<Entry>::iterator entry);

    std::list<Entry> entries_;   // the most recently used first
    std::size_t textBytes_ = 0;  // of the entries' keys
    std::int64_t reuses_ = 0;
};

}  // namespace koralind::engine

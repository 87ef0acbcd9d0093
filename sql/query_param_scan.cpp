#include "sql/query_param_scan.h"

#include "platform/db/field_type.h"
#include "sql/params.h"

namespace koralind::sql {

namespace {

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

bool EndsName(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == ')' || c == ',' || c == ';';
}

// Tracks string literals: a quote opens one outside, only the same quote closes it; a doubled
// quote closes and reopens, which leaves the state as it was.
class TLiteralState {
public:
    void Step(char c) {
        if (!IsQuote(c)) return;
        if (quote_ == 0) {
            quote_ = c;
        } else if (quote_ == c) {
            quote_ = 0;
        }
    }
    bool Inside() const { return quote_ != 0; }

private:
    char quote_ = 0;
};

std::string StripQuotes(std::string name) {
    for (char quote : {'\'', '"'}) {
        if (!name.empty() && name.front() == quote) name.erase(0, 1);
        if (!name.empty() && name.back() == quote) name.pop_back();
    }
    return name;
}

}  // namespace

std::string ScanSQLParams(std::string_view text, TOSTRELParams* params) {
    std::string result;
    result.reserve(text.size());
    TLiteralState literal;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (literal.Inside() || c != ':') {
            literal.Step(c);
            result += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == ':') {
            result += ':';
            i += 2;
            continue;
        }
        // A parameter: its name runs to a delimiter outside the quotes it may hold.
        const std::size_t nameStart = i + 1;
        const bool quoted = nameStart < text.size() && IsQuote(text[nameStart]);
        TLiteralState nameQuotes;
        std::size_t end = nameStart;
        while (end < text.size() && (nameQuotes.Inside() || !EndsName(text[end]))) {
            nameQuotes.Step(text[end]);
            ++end;
        }
        std::string name(text.substr(nameStart, end - nameStart));
        if (quoted) name = StripQuotes(std::move(name));
        if (params != nullptr) params->CreateParam(platform::db::ftUnknown, name, ptUnknown);
        result += '?';
        i = end;
    }
    return result;
}

}  // namespace koralind::sql

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"
#include "script/tokenizer/reserved_words.h"

namespace koralind::script::delphi {

// Compares names as the script engine does: without regard to (ASCII) case, in the order of the
// tokenizer's reserved words.
inline int CompareNames(std::string_view a, std::string_view b) {
    return tokenizer::CompareAsciiText(a, b);
}
inline bool SameName(std::string_view a, std::string_view b) {
    return tokenizer::SameAsciiText(a, b);
}

enum class SymbolKind : std::uint8_t { Variable = 0, Procedure = 1, Function = 2 };
enum class ParamMode : std::uint8_t { Value = 0, Var = 1, Const = 2 };

struct ParamInfo {
    std::string name;
    ParamMode mode = ParamMode::Value;
};

struct ArrayBound {
    std::int32_t low = 0;
    std::int32_t high = 0;
};

// One symbol: a variable (value = its cell code) or a routine (value = its jump-target number
// while compiling, its code address afterwards).
struct TIdentListItem {
    std::string name;  // qualified: scope prefix + name
    std::int32_t value = 0;
    SymbolKind kind = SymbolKind::Variable;
    std::vector<ParamInfo> params;
    // Constant numbers of the defaults of the trailing parameters, in order.
    std::vector<std::int32_t> defaults;
    std::vector<ArrayBound> bounds;

    bool IsRoutine() const { return kind != SymbolKind::Variable; }
    std::int32_t ParamCount() const { return static_cast<std::int32_t>(params.size()); }
    std::int32_t RequiredParamCount() const {
        return ParamCount() - static_cast<std::int32_t>(defaults.size());
    }
};

// The symbol table: qualified names sorted without regard to case, each owning its item. Adding a
// name already present keeps the first entry. A symbol's number is its index; indexes move as
// names are added, so code refers to routines by target numbers until compiling ends.
class TIdentList {
public:
    // The item of name (new or already present), and whether it was added.
    std::pair<TIdentListItem*, bool> Add(std::string name);
    TIdentListItem* Find(std::string_view name) const;
    std::int32_t IndexOf(std::string_view name) const;

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    TIdentListItem& operator[](std::int32_t index) const {
        return *items_[static_cast<std::size_t>(index)];
    }
    // Null for an index outside the table.
    const TIdentListItem* At(std::int32_t index) const {
        return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get()
                                             : nullptr;
    }

private:
    std::size_t LowerBound(std::string_view name) const;

    std::vector<std::unique_ptr<TIdentListItem>> items_;
};

// Declared constants: name to value, no scopes, the first declaration wins. Starts with "pi".
class TDeclConstList {
public:
    TDeclConstList();

    void Add(const std::string& name, const platform::Variant& value);
    const platform::Variant* Find(std::string_view name) const;
    std::int32_t IndexOf(std::string_view name) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    const std::string& NameAt(std::int32_t index) const {
        return items_[static_cast<std::size_t>(index)].first;
    }
    const platform::Variant& ValueAt(std::int32_t index) const {
        return items_[static_cast<std::size_t>(index)].second;
    }

private:
    std::vector<std::pair<std::string, platform::Variant>> items_;
};

}  // namespace koralind::script::delphi

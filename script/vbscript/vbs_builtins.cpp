/*
 * Keeps the run-time library's routines and constants in one table, built on first use and
 * unchanged afterwards. FindBuiltin turns a name key into an index, which stays valid for the
 * program's life and is what BuiltinAt and CallBuiltin take.
 */
#include "script/vbscript/vbs_builtins.h"

#include <unordered_map>
#include <vector>

#include "script/vbscript/vbs_error.h"
#include "script/vbscript/vbs_lexer.h"

namespace koralind::script::vbscript {

namespace {

struct BuiltinTable {
    std::vector<BuiltinInfo> entries;
    std::unordered_map<std::string, int> byKey;
};

BuiltinTable* filling = nullptr;

void Add(BuiltinInfo info) {
    // The index is the size before the push, so the first entry gets 0. A repeated name would lead
    // to the later entry.
    filling->byKey[NameKey(info.name)] = static_cast<int>(filling->entries.size());
    filling->entries.push_back(std::move(info));
}

const BuiltinTable& Table() {
    static const BuiltinTable table = [] {
        BuiltinTable built;
        filling = &built;
        AddTextBuiltins(Add);
        AddConversionBuiltins(Add);
        AddDateBuiltins(Add);
        AddMiscBuiltins(Add);
        AddConstants(Add);
        filling = nullptr;
        return built;
    }();
    return table;
}

}  // namespace

int FindBuiltin(const std::string& key) {
    const BuiltinTable& table = Table();
    auto found = table.byKey.find(key);
    return found == table.byKey.end() ? -1 : found->second;
}

const BuiltinInfo& BuiltinAt(int index) {
    return Table().entries[index];
}

platform::Variant CallBuiltin(int index, BuiltinCall& call) {
    const BuiltinInfo& info = BuiltinAt(index);
    // An entry without a function is a constant: it gives its value, and any argument is a type
    // mismatch.
    if (info.function == nullptr) {
        if (!call.args.empty()) RaiseRuntime(kErrTypeMismatch, info.name);
        return info.value;
    }
    const int count = static_cast<int>(call.args.size());
    if (count < info.minArgs || count > info.maxArgs) RaiseRuntime(kErrWrongArgCount, info.name);
    return info.function(call);
}

}  // namespace koralind::script::vbscript

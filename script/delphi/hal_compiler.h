#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "platform/variant.h"
#include "script/delphi/code_list.h"
#include "script/delphi/compiler_token.h"
#include "script/delphi/delphi_host.h"
#include "script/delphi/ident_list.h"

namespace koralind::script::tokenizer {
class TCustomQXParser;
}

namespace koralind::script::delphi {

// The DelphiScript compiler: one pass of recursive descent over the tokens of a script, emitting
// virtual-machine code as it parses; Compile then resolves the jumps, shortens jump chains,
// checks the labels and writes the program image to the output stream. After compiling, the
// symbol table and the declared constants serve the program and the runner.
class THalCompiler {
public:
    // source is copied; host may be null (no named items, no registry, errors raised directly).
    THalCompiler(std::string source, DelphiHost* host, platform::TStream* output);
    ~THalCompiler();
    THalCompiler(const THalCompiler&) = delete;
    THalCompiler& operator=(const THalCompiler&) = delete;

    // A compiler that cannot compile but answers symbol lookups, read from SaveToStream's bytes.
    static std::unique_ptr<THalCompiler> CreateFromStream(platform::TStream& stream,
                                                          DelphiHost* host);

    void Compile();
    void SaveToStream(platform::TStream& stream) const;

    const TIdentList& Symbols() const { return symbols_; }
    const TIdentList& LabelNames() const { return labelNames_; }
    const TDeclConstList& DeclaredConstants() const { return declConsts_; }
    const CodeList& Code() const { return code_; }
    std::int32_t SlotCount() const { return slots_; }
    // A symbol by its name as top-level code sees it.
    const TIdentListItem* LookupSymbol(std::string_view name) const;

    // Deeper nesting of expressions and statements than this is refused ("Nesting too deep")
    // instead of exhausting the process stack.
    static constexpr int kMaxNesting = 400;

private:
    class Parser;
    friend class Parser;
    THalCompiler(DelphiHost* host);

    void WriteImage(std::int32_t initEntry);

    DelphiHost* host_;
    platform::TStream* output_ = nullptr;
    std::string source_;

    TIdentList symbols_;
    TIdentList labelNames_;
    TDeclConstList declConsts_;
    CodeList code_;
    std::int32_t slots_ = 0;
    std::int32_t globals_ = 0;
};

// A message pattern with its "%s" places filled in order: "%s expected" with "Then".
std::string FormatMessage(std::string_view pattern, std::string_view a = {},
                          std::string_view b = {});

}  // namespace koralind::script::delphi

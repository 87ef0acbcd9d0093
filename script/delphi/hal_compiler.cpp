/*
 * Drives a compilation and stores or restores the compiler's state. Compile lets the parser fill
 * this object's tables and code, then writes a program image if there is an output stream.
 * SaveToStream and CreateFromStream mirror each other field by field: the stream carries no field
 * names, so a change in the order or number of values on one side must be made on the other too.
 * Counts and enumeration values read back are checked before use, and a bad one raises EReadError.
 */
#include "script/delphi/hal_compiler.h"

#include "script/delphi/compiler_parser.h"
#include "script/delphi/component_values.h"
#include "script/delphi/errors.h"
#include "script/delphi/program_image.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

constexpr std::int32_t kStateVersion = 3;

// Writes the names of the whole table as one text with CR LF after each, then the details of each
// item in the same order. The number of parameters is not written: the reader learns it from the
// parameter names, so a name must not contain CR LF.
void WriteTable(ComponentWriter& out, const TIdentList& table) {
    std::string names;
    for (std::int32_t k = 0; k < table.Count(); ++k) names += table[k].name + "\r\n";
    out.String(names);
    for (std::int32_t k = 0; k < table.Count(); ++k) {
        const TIdentListItem& item = table[k];
        out.Integer(item.value);
        out.Integer(static_cast<std::int32_t>(item.kind));
        std::string params;
        for (const ParamInfo& param : item.params) params += param.name + "\r\n";
        out.String(params);
        for (const ParamInfo& param : item.params)
            out.Integer(static_cast<std::int32_t>(param.mode));
    }
}

// A line counts only when CR LF ends it: "a\r\nb\r\n" gives a and b, an empty text gives no lines,
// and a tail without the ending is dropped.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Adds every name first and fills in the details by index afterwards, following the layout
// WriteTable produces.
void ReadTable(ComponentReader& in, TIdentList& table) {
    for (const std::string& name : SplitCrLf(in.String())) {
        TIdentListItem* item = table.Add(name).first;
        (void)item;
    }
    for (std::int32_t k = 0; k < table.Count(); ++k) {
        TIdentListItem& item = table[k];
        item.value = in.Integer();
        const std::int32_t kind = in.Integer();
        // The range is checked before the cast, so a damaged stream cannot produce a SymbolKind
        // outside the three values accepted here.
        if (kind < 0 || kind > 2) throw platform::EReadError();
        item.kind = static_cast<SymbolKind>(kind);
        for (const std::string& name : SplitCrLf(in.String())) {
            const std::int32_t mode = in.Integer();
            if (mode < 0 || mode > 2) throw platform::EReadError();
            item.params.push_back({name, static_cast<ParamMode>(mode)});
        }
    }
}

// A count that the rest of the stream can hold, each item taking at least itemSize bytes.
std::int32_t ReadCount(ComponentReader& in, platform::TStream& stream, std::size_t itemSize) {
    const std::int32_t count = in.Integer();
    // With 50 bytes left and items of 10, a count of 5 passes and 6 is refused. This stops a
    // damaged count before the caller's loop starts to allocate for it.
    if (count < 0 ||
        static_cast<std::size_t>(count) * itemSize > stream.Size() - stream.Position()) {
        throw platform::EReadError();
    }
    return count;
}

}  // namespace

std::string FormatMessage(std::string_view pattern, std::string_view a, std::string_view b) {
    std::string text;
    int used = 0;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == '%' && k + 1 < pattern.size() && pattern[k + 1] == 's') {
            // The first %s takes a and each later one takes b; a percent sign without an s after
            // it is copied as it stands.
            text += used++ == 0 ? a : b;
            ++k;
        } else {
            text += pattern[k];
        }
    }
    return text;
}

THalCompiler::THalCompiler(DelphiHost* host) : host_(host) {}

THalCompiler::THalCompiler(std::string source, DelphiHost* host, platform::TStream* output)
    : host_(host), output_(output), source_(std::move(source)) {}

THalCompiler::~THalCompiler() = default;

void THalCompiler::Compile() {
    // The parser works on this compiler itself, so code_ and globals_ are complete only once
    // Program has returned; WriteImage has to come after it.
    Parser parser(*this, source_);
    const std::int32_t initEntry = parser.Program();
    WriteImage(initEntry);
}

void THalCompiler::WriteImage(std::int32_t initEntry) {
    // Without an output stream the compilation still fills the tables and code, but no image is
    // written.
    if (output_ == nullptr) return;
    ProgramImage image;
    image.constants = code_.Constants();
    image.names = code_.Names();
    image.code = code_.Code();
    image.globalCount = globals_;
    image.initEntry = initEntry;
    try {
        WriteProgramImage(image, *output_);
    } catch (const EUnknownWriterType& error) {
        // A constant the writer has no format for is known only at this point, away from any
        // source token, so the error carries position 0, 0.
        RaiseErrorWithPosition(host_, error.what(), 0, 0);
    }
}

const TIdentListItem* THalCompiler::LookupSymbol(std::string_view name) const {
    return symbols_.Find(name);
}

void THalCompiler::SaveToStream(platform::TStream& stream) const {
    ComponentWriter out(stream);
    // The leading -1 tells the reader that a version follows; without it, the first integer is
    // taken as the slot count.
    out.Integer(-1);
    out.Integer(kStateVersion);
    out.Integer(slots_);
    WriteTable(out, labelNames_);
    WriteTable(out, symbols_);
    out.Integer(static_cast<std::int32_t>(code_.Constants().size()));
    for (const Variant& constant : code_.Constants()) out.Value(constant);
    out.Integer(static_cast<std::int32_t>(code_.Targets().size()));
    for (const TIDLabelItem& target : code_.Targets()) {
        out.Boolean(target.referenced);
        out.Boolean(target.set);
        out.Integer(target.position);
    }
    out.Integer(static_cast<std::int32_t>(code_.Code().size()));
    for (const Instruction& instruction : code_.Code()) {
        out.Integer(instruction.opcode);
        out.Integer(instruction.a);
        out.Integer(instruction.b);
        out.Integer(instruction.line);
        out.Integer(instruction.column);
    }
}

std::unique_ptr<THalCompiler> THalCompiler::CreateFromStream(platform::TStream& stream,
                                                             DelphiHost* host) {
    // The host is not part of the saved state, so the caller supplies it. If a read below throws,
    // the unique_ptr frees the half-filled compiler.
    std::unique_ptr<THalCompiler> compiler(new THalCompiler(host));
    ComponentReader in(stream);
    std::int32_t first = in.Integer();
    if (first == -1) {
        in.Integer();  // the version: every version so far reads alike
        first = in.Integer();
    }
    compiler->slots_ = first;
    ReadTable(in, compiler->labelNames_);
    ReadTable(in, compiler->symbols_);
    const std::int32_t constants = ReadCount(in, stream, 1);
    for (std::int32_t k = 0; k < constants; ++k) compiler->code_.AddConstant(in.Value());
    const std::int32_t targets = ReadCount(in, stream, 4);
    for (std::int32_t k = 0; k < targets; ++k) {
        // The referenced flag is read while the target is being created, and the other two fields
        // follow in the order SaveToStream wrote them.
        TIDLabelItem& target = compiler->code_.Target(compiler->code_.NewTarget(in.Boolean()));
        target.set = in.Boolean();
        target.position = in.Integer();
    }
    // Ten is the least size of one instruction: five integers of at least two bytes each.
    const std::int32_t count = ReadCount(in, stream, 10);
    for (std::int32_t k = 0; k < count; ++k) {
        Instruction instruction;
        instruction.opcode = in.Integer();
        instruction.a = in.Integer();
        instruction.b = in.Integer();
        instruction.line = in.Integer();
        instruction.column = in.Integer();
        compiler->code_.Code().push_back(instruction);
    }
    return compiler;
}

}  // namespace koralind::script::delphi

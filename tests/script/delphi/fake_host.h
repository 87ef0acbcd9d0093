#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory_stream.h"
#include "platform/variant.h"
#include "script/delphi/bin_prog.h"
#include "script/delphi/delphi_host.h"
#include "script/delphi/hal_compiler.h"

namespace koralind::script::delphi::testing {

// A native object for scripts: named members, each a function of the dispatch-ordered
// arguments (the last argument first) and the invoke flags.
class FakeObject : public IDispatch {
public:
    using Member =
        std::function<platform::Variant(std::span<platform::Variant> args, std::uint16_t flags)>;

    void Add(const std::string& name, Member member);
    // A property: get gives the value, put stores args[0].
    void AddProperty(const std::string& name, platform::Variant initial);
    platform::Variant& Property(const std::string& name) { return properties_[Upper(name)]; }

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override;
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo) override;

    int lookups = 0;

private:
    static std::string Upper(const std::string& name);

    std::vector<std::string> names_;
    std::vector<Member> members_;
    std::map<std::string, platform::Variant> properties_;
};

// The runner's side of the program for tests: named items, the error road, an output log.
class FakeHost : public DelphiHost {
public:
    FakeHost();

    bool ReportError(ExcepInfo& info, int line, int column) override;
    bool HasErrorHandler() const override { return static_cast<bool>(onError); }
    bool Silent() const override { return silent; }
    bool StrictSyntaxCheck() const override { return strict; }
    bool UseExceptions() const override { return useExceptions; }
    std::shared_ptr<IDispatch> FindItem(std::string_view name) override;
    const std::vector<std::shared_ptr<IDispatch>>& GlobalMemberItems() override {
        return globalMembers_;
    }
    std::uint64_t ItemsGeneration() const override { return generation_; }
    bool IsConstRegistered(std::string_view name) const override;
    platform::Variant GetRegisteredConst(std::string_view name) const override;
    bool IsClassRegistered(std::string_view name) const override;
    platform::Variant EvaluateExpression(const std::string& text) override;
    void UseUnit(const std::string& name) override { units.push_back("use " + name); }
    void UnloadUnit(const std::string& name) override { units.push_back("unload " + name); }

    void AddItem(const std::string& name, std::shared_ptr<IDispatch> item, bool globalMembers);

    // The "Host" item with global members: Print(x) logs x, Fail(m) raises m.
    std::shared_ptr<FakeObject> host;
    std::string output;
    std::vector<std::string> units;

    struct ErrorRecord {
        std::string source;
        std::string description;
        int line;
        int column;
    };
    std::vector<ErrorRecord> errors;
    std::function<bool(const ExcepInfo&)> onError;
    bool silent = false;
    bool strict = false;
    bool useExceptions = false;

private:
    std::map<std::string, std::shared_ptr<IDispatch>> items_;
    std::vector<std::shared_ptr<IDispatch>> globalMembers_;
    std::uint64_t generation_ = 0;
};

// A compiled script ready to run: the compiler (symbols), the image and the program.
struct CompiledScript {
    std::unique_ptr<THalCompiler> compiler;
    platform::TMemoryStream image;
    std::unique_ptr<TBinProg> program;

    void Run() { program->RunMainBody(); }
    platform::Variant Global(const std::string& name) const;
    platform::Variant Call(const std::string& name, std::vector<platform::Variant> args = {});
};

std::unique_ptr<CompiledScript> CompileScript(const std::string& source, FakeHost* host,
                                              ProgramOptions options = {});

// The code of a compilation as a readable list, one "mnemonic a b" per instruction.
std::vector<std::string> Listing(const THalCompiler& compiler);
// The main body's instructions: after its opEnter, up to its opHalt.
std::vector<std::string> MainBody(const THalCompiler& compiler);

// Everything written to the stream so far.
inline std::vector<std::uint8_t> Bytes(platform::TMemoryStream& stream) {
    return std::vector<std::uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

}  // namespace koralind::script::delphi::testing

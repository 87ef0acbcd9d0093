// A libFuzzer harness for the DelphiScript compiler and virtual machine. Each input is script text;
// it is compiled and, when it compiles, run with limits on jumps and call depth, so that a script
// that loops for ever stops. Compiler and tokenizer errors, script errors, Variant errors and the
// stream errors of a bad image are expected answers; a crash, a sanitizer report, a hang or any
// other exception is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/abort.h"
#include "platform/memory_stream.h"
#include "platform/variant.h"
#include "script/delphi/bin_prog.h"
#include "script/delphi/errors.h"
#include "script/delphi/hal_compiler.h"
#include "script/tokenizer/parser_error.h"

namespace {

using koralind::platform::Variant;
namespace ds = koralind::script::delphi;

// The one named item, "Obj": its member Value reads 1 and takes any value; every other name is
// unknown to it.
class FuzzObject final : public koralind::script::IDispatch {
public:
    koralind::script::HRESULT GetIDsOfNames(std::span<const std::string> names,
                                            std::span<koralind::script::DispId> ids) override {
        if (!ds::SameName(names[0], "Value")) return koralind::script::DISP_E_UNKNOWNNAME;
        ids[0] = 1;
        return koralind::script::S_OK;
    }
    koralind::script::HRESULT Invoke(koralind::script::DispId, std::uint16_t,
                                     std::span<Variant> args, Variant* result,
                                     koralind::script::ExcepInfo*) override {
        if (!args.empty()) return koralind::script::DISP_E_BADPARAMCOUNT;
        if (result != nullptr) *result = Variant(1);
        return koralind::script::S_OK;
    }
};

// A runner with the item "Obj" alone: every other late-bound name is undeclared, and its error
// lets the run go on.
class FuzzHost final : public ds::DelphiHost {
public:
    bool ReportError(koralind::script::ExcepInfo&, int, int) override { return true; }
    bool HasErrorHandler() const override { return true; }
    std::shared_ptr<koralind::script::IDispatch> FindItem(std::string_view name) override {
        return ds::SameName(name, "Obj") ? object_ : nullptr;
    }
    const std::vector<std::shared_ptr<koralind::script::IDispatch>>& GlobalMemberItems() override {
        return items_;
    }
    Variant EvaluateExpression(const std::string&) override { return Variant(); }
    void UseUnit(const std::string&) override {}
    void UnloadUnit(const std::string&) override {}

private:
    std::shared_ptr<koralind::script::IDispatch> object_ = std::make_shared<FuzzObject>();
    std::vector<std::shared_ptr<koralind::script::IDispatch>> items_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    if (source.find('\0') != std::string::npos) return 0;  // the tokenizer reads C strings
    FuzzHost host;
    koralind::platform::TMemoryStream image;
    ds::THalCompiler compiler(source, &host, &image);
    try {
        compiler.Compile();
    } catch (const ds::ECompilerError&) {
        return 0;
    } catch (const koralind::script::tokenizer::EParserError&) {
        return 0;
    } catch (const koralind::platform::EAbort&) {
        return 0;
    } catch (const koralind::platform::EVariantError&) {
        return 0;  // a constant folded by the Variant operations, such as 1 div 0
    }
    ds::ProgramOptions options;
    options.maxJumps = 20000;
    options.maxCallDepth = 200;
    image.SetPosition(0);
    ds::TBinProg program(image, &host, &compiler.Symbols(), options);
    try {
        program.RunMainBody();
    } catch (const koralind::script::EScriptError&) {
    } catch (const koralind::platform::EVariantError&) {
    } catch (const koralind::platform::EAbort&) {
    } catch (const ds::ECompilerError&) {
    }
    return 0;
}

// The DelphiScript side: each case as a function of one script compiled once and run by our
// virtual machine, the natives as the runner's named items ("vcl" with global members, as every
// DelphiScript runner reaches registered routines, and BenchObject).
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_natives.h"
#include "platform/memory_stream.h"
#include "platform/variant_convert.h"
#include "script/delphi/bin_prog.h"
#include "script/delphi/hal_compiler.h"
#include "script_bench.h"

namespace koralind::bench::script {
namespace {

using koralind::platform::Variant;
namespace ds = koralind::script::delphi;
using koralind::script::DispId;
using koralind::script::ExcepInfo;
using koralind::script::HRESULT;
using koralind::script::IDispatchRef;

// The function names must be those ScriptBenchCaseRoutine gives, and each result is compared with
// the checksum of its case. The loop sums to 1274991936, which still fits a signed 32-bit integer.
// In the sieve, the test i < 1000 skips only useless work, since 1000 * 1000 is already n, and it
// keeps i * i small: 999999 squared would not fit 32 bits. The string case builds 488895
// characters, 450000 of them from the five-digit numbers.
constexpr const char* kDelphiCases = R"pas(
function Fib(n);
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

function CaseFib;
begin
  Result := Fib(27);
end;

function CaseLoop;
var s, i;
begin
  s := 0;
  for i := 1 to 10000000 do s := s + (i and 255);
  Result := s;
end;

function CaseSieve;
var composite: array[0..999999] of Boolean;
    n, count, i, j;
begin
  n := 1000000;
  for i := 1 to n - 1 do composite[i] := False;
  count := 0;
  for i := 2 to n - 1 do
    if not composite[i] then
    begin
      count := count + 1;
      if i < 1000 then
      begin
        j := i * i;
        while j < n do
        begin
          composite[j] := True;
          j := j + i;
        end;
      end;
    end;
  Result := count;
end;

function CaseString;
var s, i;
begin
  s := '';
  for i := 1 to 100000 do s := s + IntToStr(i);
  Result := Length(s);
end;

function CaseNativeCalls;
var s, i;
begin
  s := 0;
  for i := 1 to 1000000 do s := BenchNext(s);
  Result := s;
end;

function CasePropertyReads;
var s, i;
begin
  s := 0;
  for i := 1 to 100000 do s := s + BenchObject.Value;
  Result := s;
end;

begin
end.
)pas";

// The string routines the string case needs (the built-ins of DelphiScript are registered
// elsewhere): IntToStr and Length.
class StringRoutines final : public koralind::script::IDispatch {
public:
    // Resolves only the first name. The ids 1 and 2 are this class's own and come back in Invoke.
    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        if (ds::SameName(names[0], "IntToStr")) {
            ids[0] = 1;
        } else if (ds::SameName(names[0], "Length")) {
            ids[0] = 2;
        } else {
            return koralind::script::DISP_E_UNKNOWNNAME;
        }
        return koralind::script::S_OK;
    }

    HRESULT Invoke(DispId id, std::uint16_t, std::span<Variant> args, Variant* result,
                   ExcepInfo*) override {
        // Both routines take exactly one argument and exist only for their result, so a call that
        // gives no place for the result is refused too.
        if (args.size() != 1 || result == nullptr) return koralind::script::DISP_E_BADPARAMCOUNT;
        const Variant& value = koralind::platform::GetRefVariant(args[0]);
        // Any id but 1 is taken as Length, which is enough because GetIDsOfNames gives out no
        // others. Length counts the text form of its argument, so the number 123 has length 3.
        if (id == 1) {
            *result = Variant(std::to_string(koralind::platform::VarToInteger(value)));
        } else {
            *result =
                Variant(static_cast<std::int32_t>(koralind::platform::VarToStr(value).size()));
        }
        return koralind::script::S_OK;
    }
};

// The runner's side of the program, as much as the cases need.
class BenchHost final : public ds::DelphiHost {
public:
    // The natives are registered before their dispatch objects are requested. BenchNext is reached
    // as a member of vcl_, IntToStr and Length through StringRoutines, while BenchObject is left
    // out of the global members because scripts name it and FindItem returns it.
    BenchHost() {
        RegisterBenchNatives();
        vcl_ = BenchGlobalDispatch();
        benchObject_ = BenchObjectDispatch();
        globalMembers_ = {vcl_, std::make_shared<StringRoutines>()};
    }

    // Only keeps the message, with the zero-based line turned into a one-based one.
    // DelphiSide::Run turns it into an exception after the call.
    bool ReportError(ExcepInfo& info, int line, int) override {
        lastError_ = info.bstrDescription + " at line " + std::to_string(line + 1);
        return false;
    }
    bool HasErrorHandler() const override { return true; }
    bool UseExceptions() const override { return true; }
    IDispatchRef FindItem(std::string_view name) override {
        if (ds::SameName(name, "vcl")) return vcl_;
        if (ds::SameName(name, "BenchObject")) return benchObject_;
        return nullptr;
    }
    const std::vector<IDispatchRef>& GlobalMemberItems() override { return globalMembers_; }
    Variant EvaluateExpression(const std::string&) override { return Variant(); }
    void UseUnit(const std::string&) override {}
    void UnloadUnit(const std::string&) override {}

    const std::string& LastError() const { return lastError_; }

private:
    IDispatchRef vcl_;
    IDispatchRef benchObject_;
    std::vector<IDispatchRef> globalMembers_;
    std::string lastError_;
};

// Compiles the script into an in-memory image, loads a program from that image and then executes
// one routine of it per run. Compiling and loading happen in the constructor, so they stay out of
// the measured times.
class DelphiSide final : public ScriptBenchSide {
public:
    DelphiSide() : compiler_(kDelphiCases, &host_, &image_) {
        compiler_.Compile();
        // Compiling writes to the stream, so it is set back to the start before TBinProg reads the
        // program from it.
        image_.SetPosition(0);
        program_ = std::make_unique<ds::TBinProg>(image_, &host_, &compiler_.Symbols());
        program_->RunMainBody();
    }

    void Prepare(ScriptBenchCase) override {}

    std::int64_t Run(ScriptBenchCase benchCase) override {
        // The routine is looked up by name on every run, so this small cost is part of the
        // measured time.
        const ds::TIdentListItem* routine =
            compiler_.LookupSymbol(ScriptBenchCaseRoutine(benchCase));
        if (routine == nullptr) throw std::runtime_error("no routine");
        Variant result;
        program_->Execute(routine->value, {}, routine, &result);
        if (!host_.LastError().empty()) throw std::runtime_error(host_.LastError());
        // Going through a double accepts integer and floating results alike, and whole numbers up
        // to 2^53 stay exact, far above the results of these cases.
        return static_cast<std::int64_t>(koralind::platform::VarToDouble(result));
    }

private:
    // The order of the members matters: the compiler receives the addresses of the host and the
    // image, and the program those of the host and the compiler's symbols. Each is therefore built
    // after what it uses and destroyed before it.
    BenchHost host_;
    koralind::platform::TMemoryStream image_;
    ds::THalCompiler compiler_;
    std::unique_ptr<ds::TBinProg> program_;
};

}  // namespace

KORALIND_SCRIPT_BENCH_SIDE("DelphiScript", 3, DelphiSide);

}  // namespace koralind::bench::script

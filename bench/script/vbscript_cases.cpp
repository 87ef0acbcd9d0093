// The VBScript side: each case as a routine of one script run by our interpreter, the native
// routine and object as named items, reached as scripts of collection templates reach controls.
#include <span>
#include <stdexcept>
#include <string>

#include "platform/variant_convert.h"
#include "script/vbscript/vbs_engine.h"
#include "script_bench.h"

namespace koralind::bench::script {
namespace {

using koralind::platform::Variant;
namespace vbs = koralind::script::vbscript;
using koralind::script::DispId;
using koralind::script::ExcepInfo;
using koralind::script::HRESULT;

// The routine names must be those ScriptBenchCaseRoutine answers, and the loop bounds those behind
// the checksums in kScriptBenchCases. In CaseSieve i * i goes far past 32 bits for large i (999999
// squared is about 10^12), so the product has to widen; the inner loop then starts above n - 1 and
// runs zero times.
constexpr const char* kVbsCases = R"vbs(
Function Fib(n)
  If n < 2 Then
    Fib = n
  Else
    Fib = Fib(n - 1) + Fib(n - 2)
  End If
End Function

Function CaseFib()
  CaseFib = Fib(27)
End Function

Function CaseLoop()
  Dim s, i
  s = 0
  For i = 1 To 10000000
    s = s + (i And 255)
  Next
  CaseLoop = s
End Function

Function CaseSieve()
  Dim n, composite(), count, i, j
  n = 1000000
  ReDim composite(n - 1)
  For i = 1 To n - 1
    composite(i) = False
  Next
  count = 0
  For i = 2 To n - 1
    If Not composite(i) Then
      count = count + 1
      For j = i * i To n - 1 Step i
        composite(j) = True
      Next
    End If
  Next
  CaseSieve = count
End Function

Function CaseString()
  Dim pieces(), i
  ReDim pieces(99999)
  For i = 1 To 100000
    pieces(i - 1) = CStr(i)
  Next
  CaseString = Len(Join(pieces, ""))
End Function

Function CaseNativeCalls()
  Dim s, i
  s = 0
  For i = 1 To 1000000
    s = BenchNext(s)
  Next
  CaseNativeCalls = s
End Function

Function CasePropertyReads()
  Dim s, i
  s = 0
  For i = 1 To 100000
    s = s + BenchObject.Value
  Next
  CasePropertyReads = s
End Function
)vbs";

// BenchNext(n) as a member of an item with global members, and BenchObject.Value.
class BenchNatives final : public koralind::script::IDispatch {
public:
    explicit BenchNatives(const char* member) : member_(member) {}

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        // Only the first name is looked up, and it must equal the member exactly, case included.
        if (koralind::platform::VarToStr(Variant(names[0])) != member_) {
            ids[0] = koralind::script::DISPID_UNKNOWN;
            return koralind::script::DISP_E_UNKNOWNNAME;
        }
        ids[0] = 1;
        return koralind::script::S_OK;
    }

    // One Invoke serves both members and tells them apart by the argument count, not by the flags:
    // BenchNext(41) has an argument and gives 42, BenchObject.Value has none and gives 7.
    HRESULT Invoke(DispId id, std::uint16_t, std::span<Variant> args, Variant* result,
                   ExcepInfo*) override {
        if (id != 1) return koralind::script::DISP_E_MEMBERNOTFOUND;
        // A caller that wants no value gets success before the argument is read.
        if (result == nullptr) return koralind::script::S_OK;
        if (args.empty()) {
            *result = Variant(kBenchObjectValue);
        } else {
            *result = Variant(static_cast<std::int32_t>(koralind::platform::VarToInteger(args[0]) +
                                                        kBenchNextStep));
        }
        return koralind::script::S_OK;
    }

private:
    std::string member_;
};

class VbScriptSide final : public ScriptBenchSide {
public:
    VbScriptSide() {
        // The callback is set before the script runs, so that lastError_ already holds the message
        // when Run or Call answers false and the text is thrown. It captures this, so the side
        // must stay at its address.
        engine_.SetErrorCallback([this](const vbs::VbsError& error) {
            lastError_ = error.Description() + " at line " + std::to_string(error.Line() + 1);
            return false;
        });
        // The flag gives Natives global members, which lets the script call BenchNext without
        // naming the item; BenchObject is named before its Value.
        engine_.AddNamedItem("Natives", std::make_shared<BenchNatives>("BenchNext"), true);
        engine_.AddNamedItem("BenchObject", std::make_shared<BenchNatives>("Value"), false);
        if (!engine_.Run(kVbsCases)) throw std::runtime_error(lastError_);
    }

    // The constructor has already run the script that defines the routines of every case.
    void Prepare(ScriptBenchCase) override {}

    std::int64_t Run(ScriptBenchCase benchCase) override {
        Variant result;
        if (!engine_.Call(ScriptBenchCaseRoutine(benchCase), {}, result))
            throw std::runtime_error(lastError_);
        // A double holds whole numbers exactly up to 2^53, far above the largest checksum,
        // 1274991936, so the detour loses nothing.
        return static_cast<std::int64_t>(koralind::platform::VarToDouble(result));
    }

private:
    vbs::VbsEngine engine_;
    std::string lastError_;
};

}  // namespace

KORALIND_SCRIPT_BENCH_SIDE("VBScript", 2, VbScriptSide);

}  // namespace koralind::bench::script

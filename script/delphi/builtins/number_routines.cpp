// Math (Abs, ArcTan, Cos, Sin, Exp, Ln, Sqrt, Sqr, Int, Frac, Round, Trunc, Randomize, Random)
// and ordinals and sets (Ord, Pred, Succ, Include, Exclude).

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>

#include "platform/mutex.h"
#include "platform/variant.h"
#include "platform/variant_convert.h"
#include "script/delphi/builtins/delphi_builtins.h"
#include "script/delphi/delphi_runner.h"
#include "script/delphi/errors.h"
#include "script/registry.h"
#include "script/unicode_text.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

std::int32_t ToInteger(double value) {
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well. Converting a double outside the 32-bit range would be undefined behaviour.
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        throw EScriptError("Invalid floating point operation");
    return static_cast<std::int32_t>(value);
}

// One generator shared by all threads. It starts from the library's fixed default seed, so the
// sequence repeats from run to run until Randomize is called.
struct RandomSource {
    platform::Mutex lock;
    std::mt19937 engine GUARDED_BY(lock);
};

RandomSource& Random() {
    static RandomSource source;
    return source;
}

std::int32_t Ord(Variant argument) {
    const Variant& value = platform::GetRefVariant(argument);
    switch (platform::VarType(value)) {
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varByte:
            return platform::VarToInteger(value);
        case platform::varBoolean:
            // Automation stores True as -1, so any nonzero value is brought to 1.
            return platform::VarToInteger(value) != 0 ? 1 : 0;
        case platform::varString:
        case platform::varOleStr:
            // Only the first character of a longer string counts.
            return static_cast<std::int32_t>(FirstCodePoint(value.StringValue()));
        default:
            // Other types, floating point and Null among them, give 0 instead of an error.
            return 0;
    }
}

std::int32_t SetBit(std::int32_t element) {
    // A set is a 32-bit mask, so elements repeat every 32: 5 and 37 both give 32. For -1 the
    // remainder is -1, which the mask turns into bit 31. Shifting an unsigned 1 keeps that top bit
    // well defined.
    return static_cast<std::int32_t>(1u << (static_cast<std::uint32_t>(element % 32) & 31u));
}

void RegisterMath(const platform::TClassInfo& runner) {
    RegisterRunnerProc(runner, "Abs", [](double x) { return std::fabs(x); });
    RegisterRunnerProc(runner, "ArcTan", [](double x) { return std::atan(x); });
    RegisterRunnerProc(runner, "Cos", [](double x) { return std::cos(x); });
    RegisterRunnerProc(runner, "Sin", [](double x) { return std::sin(x); });
    RegisterRunnerProc(runner, "Exp", [](double x) { return std::exp(x); });
    RegisterRunnerProc(runner, "Ln", [](double x) { return std::log(x); });
    RegisterRunnerProc(runner, "Sqrt", [](double x) { return std::sqrt(x); });
    RegisterRunnerProc(runner, "Sqr", [](double x) { return x * x; });
    RegisterRunnerProc(runner, "Int", [](double x) { return std::trunc(x); });
    // The fraction keeps the sign: -2.75 gives -0.75.
    RegisterRunnerProc(runner, "Frac", [](double x) { return x - std::trunc(x); });
    // Halves go to the even neighbour, as the processor rounds by default.
    RegisterRunnerProc(runner, "Round", [](double x) { return ToInteger(std::nearbyint(x)); });
    // The range test comes after the fraction is dropped, so 2147483647.9 still passes as
    // 2147483647.
    RegisterRunnerProc(runner, "Trunc", [](double x) { return ToInteger(std::trunc(x)); });
    RegisterRunnerProc(runner, "Randomize", [] {
        RandomSource& source = Random();
        platform::MutexLock guard(source.lock);
        // The clock's count is cut down to the engine's seed width; the low bits that remain are
        // the ones that change fastest.
        source.engine.seed(static_cast<std::mt19937::result_type>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
    });
    RegisterRunnerScriptProc(runner, "Random", [](TArgs args, Variant& result) {
        if (args.size() > 1) throw EScriptError("Wrong number of arguments for Random");
        RandomSource& source = Random();
        // Held through the draw, because drawing changes the engine's state.
        platform::MutexLock guard(source.lock);
        if (args.empty()) {
            result = Variant(std::uniform_real_distribution<double>(0.0, 1.0)(source.engine));
            return;
        }
        // A single argument needs no reordering. Random(6) gives 0 to 5; a range of 0 or less
        // gives 0 without drawing, which also keeps the distribution's bounds in order.
        const std::int32_t range = platform::VarToInteger(platform::GetRefVariant(args[0]));
        result = Variant(
            range <= 0 ? 0
                       : std::uniform_int_distribution<std::int32_t>(0, range - 1)(source.engine));
    });
}

void RegisterOrdinals(const platform::TClassInfo& runner) {
    RegisterRunnerProc(runner, "Ord", &Ord);
    RegisterRunnerProc(runner, "Pred", [](std::int32_t x) {
        // Unsigned arithmetic makes the lowest value wrap to 2147483647 instead of overflowing a
        // signed integer, which would be undefined.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) - 1u);
    });
    RegisterRunnerProc(runner, "Succ", [](std::int32_t x) {
        // Wraps the other way: 2147483647 becomes -2147483648.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + 1u);
    });
    RegisterRunnerProc(runner, "Include",
                       [](std::int32_t& set, std::int32_t element) { set |= SetBit(element); });
    RegisterRunnerProc(runner, "Exclude",
                       [](std::int32_t& set, std::int32_t element) { set &= ~SetBit(element); });
}

}  // namespace

void RegisterNumberRoutines() {
    const platform::TClassInfo& runner = TDelphiRunner::StaticClassInfo();
    RegisterMath(runner);
    RegisterOrdinals(runner);
}

}  // namespace koralind::script::delphi

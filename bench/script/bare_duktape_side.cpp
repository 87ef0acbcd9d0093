// Bare duktape: the JavaScript cases in a plain heap with no host, the natives as a C function
// and an object with a getter, the least any host could add. Our JavaScript side runs the same
// script, so the ratio of the two columns is what our runner costs.
#include <duktape.h>

#include <stdexcept>
#include <string>

#include "javascript_cases.h"
#include "script_bench.h"

namespace koralind::bench::script {
namespace {

duk_ret_t BenchNext(duk_context* ctx) {
    duk_push_number(ctx, duk_require_number(ctx, 0) + static_cast<double>(kBenchNextStep));
    return 1;
}

duk_ret_t BenchObjectValue(duk_context* ctx) {
    duk_push_int(ctx, kBenchObjectValue);
    return 1;
}

class BareDuktapeSide final : public ScriptBenchSide {
public:
    BareDuktapeSide() : ctx_(duk_create_heap_default()) {
        if (ctx_ == nullptr) throw std::runtime_error("duktape heap not created");
        duk_push_c_function(ctx_, BenchNext, 1);
        duk_put_global_string(ctx_, "BenchNext");
        duk_push_object(ctx_);
        duk_push_string(ctx_, "Value");
        duk_push_c_function(ctx_, BenchObjectValue, 0);
        duk_def_prop(ctx_, -3, DUK_DEFPROP_HAVE_GETTER);
        duk_put_global_string(ctx_, "BenchObject");
        if (duk_peval_string(ctx_, kJavaScriptCases) != 0) Fail();
        duk_pop(ctx_);
    }
    ~BareDuktapeSide() override { duk_destroy_heap(ctx_); }
    BareDuktapeSide(const BareDuktapeSide&) = delete;
    BareDuktapeSide& operator=(const BareDuktapeSide&) = delete;

    void Prepare(ScriptBenchCase) override {}

    std::int64_t Run(ScriptBenchCase benchCase) override {
        duk_get_global_string(ctx_, JavaScriptCaseRoutine(benchCase));
        if (duk_pcall(ctx_, 0) != DUK_EXEC_SUCCESS) Fail();
        const auto checksum = static_cast<std::int64_t>(duk_get_number(ctx_, -1));
        duk_pop(ctx_);
        return checksum;
    }

private:
    [[noreturn]] void Fail() {
        std::string message = duk_safe_to_string(ctx_, -1);
        duk_pop(ctx_);
        throw std::runtime_error(message);
    }

    duk_context* ctx_;
};

}  // namespace

KORALIND_SCRIPT_BENCH_SIDE("duktape, bare", 4, BareDuktapeSide);

}  // namespace koralind::bench::script

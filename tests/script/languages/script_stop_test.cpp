// A script in an endless loop ends, in every language, when the host interrupts it from another
// thread or when the call outlives its time limit; the error says why and the script runs on.

#include "script/script_stop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/variant_convert.h"
#include "script/registry.h"
#include "tests/script/languages/every_language.h"
#include "tests/script/scripter/scripter_fixture.h"

namespace koralind::script {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The script calls SignalInsideLoop just before its loop; the test waits for that call.
struct InsideLoop {
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;

    void Signal() {
        std::lock_guard<std::mutex> guard(lock);
        reached = true;
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return reached; });
    }
};

InsideLoop* insideLoop = nullptr;

void RegisterStopNativesOnce() {
    testing::RegisterEveryLanguage();
    static const bool registered = [] {
        RegisterProc(nullptr, "SignalInsideLoop", TMethodKind::mtProc, [] {
            if (insideLoop != nullptr) insideLoop->Signal();
        });
        return true;
    }();
    (void)registered;
}

using testing::LanguageCase;

// Spin signals, then loops without end on a local variable; Answer returns 42.
const LanguageCase kStoppableLanguages[] = {
    {"DelphiScript",
     "procedure Spin;\nvar i;\nbegin\n  SignalInsideLoop;\n  i := 0;\n"
     "  while True do\n    i := i + 1;\nend;\n"
     "function Answer: Integer;\nbegin\n  Result := 42;\nend;"},
    {"VBScript",
     "Sub Spin\n  SignalInsideLoop\n  Dim i\n  Do\n    i = i + 1\n  Loop\nEnd Sub\n"
     "Function Answer\n  Answer = 42\nEnd Function"},
    {"JavaScript",
     "function Spin() { SignalInsideLoop(); var i = 0; while (true) { i++; } }\n"
     "function Answer() { return 42; }"},
};

class ScriptStopTest : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override {
        RegisterStopNativesOnce();
        insideLoop = &inside;
        scripter.SetLanguage(GetParam().language);
        scripter.SetScriptText(GetParam().script);
        testing::RecordErrors(scripter, errors);
    }
    void TearDown() override {
        SetScriptCallTimeLimit(std::chrono::milliseconds(0));
        insideLoop = nullptr;
    }

    std::int32_t Answer() {
        platform::Variant result;
        scripter.CallRoutine("Answer", {}, result);
        return platform::VarToInteger(result);
    }
    void Spin() {
        platform::Variant result;
        scripter.CallRoutine("Spin", {}, result);
    }

    InsideLoop inside;
    TQXScripter scripter{nullptr};
    std::vector<std::string> errors;
};

TEST_P(ScriptStopTest, AnInterruptFromAnotherThreadEndsTheLoopAndTheScriptRunsOn) {
    ASSERT_EQ(Answer(), 42);
    std::thread running([this] { Spin(); });
    inside.Wait();
    scripter.InterruptScriptThread();
    running.join();
    EXPECT_THAT(errors, ElementsAre(HasSubstr("The script was stopped")));
    errors.clear();
    EXPECT_EQ(Answer(), 42);
    EXPECT_TRUE(errors.empty());
}

TEST_P(ScriptStopTest, ACallLongerThanTheTimeLimitEndsWithAnErrorThatSaysSo) {
    SetScriptCallTimeLimit(std::chrono::milliseconds(30));
    Spin();
    EXPECT_THAT(errors, ElementsAre(HasSubstr("longer than its time limit of 30 ms")));
    errors.clear();
    // Without a limit: on a loaded machine even this short call can be held off the processor
    // for longer than 30 ms.
    SetScriptCallTimeLimit(std::chrono::milliseconds(0));
    EXPECT_EQ(Answer(), 42);
    EXPECT_TRUE(errors.empty());
}

// A limit so short that it may run out while the script is still being set up (its text
// compiled and defined, the routine looked up) is reported all the same, wherever it strikes.
TEST_P(ScriptStopTest, ATimeLimitThatRunsOutBeforeTheScriptStartsIsReportedToo) {
    SetScriptCallTimeLimit(std::chrono::milliseconds(1));
    Spin();
    EXPECT_THAT(errors, ElementsAre(HasSubstr("longer than its time limit of 1 ms")));
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, ScriptStopTest, ::testing::ValuesIn(kStoppableLanguages),
                         testing::LanguageName);

}  // namespace
}  // namespace koralind::script

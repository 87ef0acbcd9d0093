/*
 * Implements a scripting language small enough to parse line by line, whose runner logs what is
 * done to it so that tests can check the order of events. Parsing fills the runner's routine and
 * variable lists and then makes a dispatch object, which turns names into ids, and ids into logged
 * calls or variable access. A routine has no effect of its own; the function a test stored under
 * its name supplies one. The log, the behaviours and the live count are shared by all runners, so
 * a fixture calls ResetTestLanguage before its test.
 */
#include "tests/script/scripter/test_runner.h"

#include <sstream>

#include "platform/stream.h"
#include "platform/text_compare.h"
#include "script/bindings/script_engine_bindings.h"
#include "script/runner_classes.h"
#include "script/scripter/scripter.h"

namespace koralind::script::testing {

using platform::Variant;

namespace {

// ResetTestLanguage leaves this count alone, so a test that expects zero also depends on earlier
// tests in the same process having freed their runners.
int& LiveCount() {
    static int count = 0;
    return count;
}

// Routines take the ids 1, 2 and so on, so a script must have fewer than 1000 of them to stay
// clear of the main body and the variables.
constexpr DispId kMainId = 1000;
constexpr DispId kFirstVarId = 2000;

// The compiled script as the scripter sees it: routines by name, the main body under the empty
// name, and the global variables.
class TTestScriptDispatch : public IDispatch {
public:
    // Keeps a plain reference, so a call through the dispatch needs the runner to be alive,
    // however long the shared pointer is held.
    explicit TTestScriptDispatch(TTestRunner& runner) : runner_(runner) {}

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        const std::string& name = names[0];
        if (name.empty()) {
            if (!runner_.HasMain) return DISP_E_UNKNOWNNAME;
            ids[0] = kMainId;
            return S_OK;
        }
        for (std::size_t i = 0; i < runner_.Routines.size(); ++i) {
            if (platform::SameText(runner_.Routines[i], name)) {
                ids[0] = static_cast<DispId>(i + 1);
                return S_OK;
            }
        }
        // A variable's id is its position in the sorted map: with variables A and B, B gets 2001
        // and Invoke steps one entry past begin(). Adding a name that sorts earlier would shift
        // ids already handed out.
        DispId id = kFirstVarId;
        for (const auto& [var, value] : runner_.Vars) {
            if (platform::SameText(var, name)) {
                ids[0] = id;
                return S_OK;
            }
            ++id;
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   ExcepInfo*) override {
        if (id >= kFirstVarId) {
            auto var = std::next(runner_.Vars.begin(), id - kFirstVarId);
            if (flags & DISPATCH_PROPERTYGET) {
                if (result) *result = var->second;
            } else {
                var->second = args[0];
            }
            return S_OK;
        }
        std::string name =
            id == kMainId ? std::string() : runner_.Routines[static_cast<std::size_t>(id - 1)];
        // The main body's empty name gives the entry "call " with its trailing space, and tests
        // look for exactly that.
        RunnerLog().push_back("call " + name);
        // Behaviours take the result by reference, so a caller that wants none gets a throwaway
        // Variant.
        Variant ignored;
        Variant& out = result != nullptr ? *result : ignored;
        auto behaviour = Behaviours().find(name);
        if (behaviour != Behaviours().end()) behaviour->second(runner_, args, out);
        return S_OK;
    }

private:
    TTestRunner& runner_;
};

}  // namespace

std::map<std::string, TTestBehaviour, NameLess>& Behaviours() {
    static std::map<std::string, TTestBehaviour, NameLess> behaviours;
    return behaviours;
}

std::vector<std::string>& RunnerLog() {
    static std::vector<std::string> log;
    return log;
}

int LiveTestRunners() {
    return LiveCount();
}

TTestRunner::TTestRunner(TQXScripter* scripter, const std::string& name)
    : TScriptRunner(scripter, name) {
    ++LiveCount();
}

TTestRunner::~TTestRunner() {
    RunnerLog().push_back("free");
    --LiveCount();
}

const platform::TClassInfo& TTestRunner::StaticClassInfo() {
    static const platform::TClassInfo info("TTestRunner", &TScriptRunner::StaticClassInfo(), {});
    return info;
}

IDispatchRef TTestRunner::GetScriptDispatch() {
    return dispatch_;
}

void TTestRunner::AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch) {
    if (dispatch) RunnerLog().push_back("item " + name);
    TScriptRunner::AddItem(name, globalMembers, std::move(dispatch));
}

void TTestRunner::StopScript() {
    RunnerLog().push_back("stop");
}

bool TTestRunner::ReportError(const std::string& text, std::int32_t line, std::int32_t column) {
    ExcepInfo info;
    info.bstrSource = "Test error";
    info.bstrDescription = text;
    bool handled = false;
    // HandleError takes the column before the line, the reverse of this method's own parameters.
    HandleError(this, info, column, line, handled);
    return handled;
}

bool TTestRunner::Parse(const std::string& text) {
    text_ = text;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "routine") {
            words >> word;
            Routines.push_back(word);
        } else if (word == "var") {
            words >> word;
            Vars[word] = Variant();
        } else if (word == "main") {
            HasMain = true;
        } else if (word == "error") {
            // For "error 0 0 Nope" the numbers are read first, and the rest, " Nope", loses its
            // leading space. An unhandled error returns before dispatch_ is set, while a handled
            // one lets parsing go on.
            std::int32_t errorLine = 0;
            std::int32_t column = 0;
            words >> errorLine >> column;
            std::string message;
            std::getline(words, message);
            if (!message.empty() && message[0] == ' ') message.erase(0, 1);
            if (!ReportError(message, errorLine, column)) return false;
        }
    }
    dispatch_ = std::make_shared<TTestScriptDispatch>(*this);
    return true;
}

bool TTestRunner::ParseScript(const std::string& text) {
    // Logged here and not in Parse, so that loading from a stream shows as "load" without a
    // "parse".
    RunnerLog().push_back("parse " + ScriptName());
    return Parse(text);
}

void TTestRunner::GetVarList(std::vector<std::string>& list) {
    for (const auto& [name, value] : Vars) list.push_back(name);
}

void TTestRunner::SaveToStream(platform::TStream& stream) {
    RunnerLog().push_back("save");
    // The saved form is the source text behind a 32-bit length. LoadFromStream reads both in the
    // same order and parses the text again.
    auto size = static_cast<std::uint32_t>(text_.size());
    stream.WriteBuffer(&size, sizeof size);
    stream.WriteBuffer(text_.data(), text_.size());
}

void TTestRunner::LoadFromStream(platform::TStream& stream) {
    RunnerLog().push_back("load");
    std::uint32_t size = 0;
    stream.ReadBuffer(&size, sizeof size);
    std::string text(size, '\0');
    stream.ReadBuffer(text.data(), size);
    Parse(text);
}

void ResetTestLanguage() {
    RegisterScriptEngineBindings();
    RegisterRunner<TTestRunner>("tst", "TestScript");
    RegisterCodeDesigner("tst", [] { return std::make_unique<tokenizer::TVbsCodeDesigner>(); });
    RunnerLog().clear();
    // Behaviours may capture a test's locals by reference, so none may be left to run in the next
    // test.
    Behaviours().clear();
}

}  // namespace koralind::script::testing

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "js_test_support.h"
#include "script/javascript/javascript_engine.h"

namespace koralind::script::javascript::testing {

// The values the tests hand to scripts: a text as scripts receive it, and an Integer.
inline platform::Variant Text(const char* text) {
    return platform::Variant::FromOleStr(text);
}

inline platform::Variant Int(std::int32_t value) {
    return platform::Variant(value);
}

// One engine with a recording site, connected to the scripts a test loads.
class JsEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = CreateJavaScriptEngine();
        ASSERT_EQ(engine->SetScriptSite(&site), S_OK);
        ASSERT_EQ(engine->InitNew(), S_OK);
    }
    void TearDown() override { engine->Close(); }

    void AddItem(const std::string& name, IDispatchRef object, bool globalMembers = false) {
        site.items[name] = std::move(object);
        std::uint32_t flags = SCRIPTITEM_ISVISIBLE | (globalMembers ? SCRIPTITEM_GLOBALMEMBERS : 0);
        ASSERT_EQ(engine->AddNamedItem(name, flags), S_OK);
    }

    // Parses and connects, as the runner does.
    HRESULT Load(const std::string& text) {
        HRESULT parsed =
            engine->ParseScriptText(text, {}, 0, 0, SCRIPTTEXT_HOSTMANAGESSOURCE, nullptr);
        if (parsed != S_OK) return parsed;
        return engine->SetScriptState(ScriptState::Connected);
    }

    // Calls a routine of the script with arguments in script order; DISP_E_UNKNOWNNAME as the
    // answer when the script lacks it.
    Variant Call(const std::string& name, std::vector<Variant> args = {},
                 HRESULT* answer = nullptr) {
        std::reverse(args.begin(), args.end());
        IDispatchRef script = engine->GetScriptDispatch({});
        Variant result;
        std::string names[] = {name};
        DispId ids[] = {DISPID_UNKNOWN};
        HRESULT found = script ? script->GetIDsOfNames(names, ids) : E_UNEXPECTED;
        HRESULT invoked = Succeeded(found)
                              ? script->Invoke(ids[0], DISPATCH_METHOD, args, &result, nullptr)
                              : found;
        if (answer != nullptr) *answer = invoked;
        return result;
    }

    RecordingSite site;
    IActiveScriptRef engine;
};

}  // namespace koralind::script::javascript::testing

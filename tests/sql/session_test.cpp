/*
 * Checks sessions from the list that holds them down to the engine session behind each one:
 * activation, settings, automatic names and passwords. Calls go through the components, and the
 * results are often read from the engine's own session object to show what arrived there. The
 * session list, the engine and the installed password request are shared by the whole process, and
 * the fixture's TearDown resets them. Sessions declared as locals are destroyed before that, when
 * the test body returns. The aliases of the fixture only group the tests under different names.
 */
#include "sql/session.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "engine/table/data_session.h"
#include "engine/table/engine_globals.h"
#include "platform/exception_handler.h"
#include "platform/variant_convert.h"
#include "session_fixture.h"
#include "sql/session_list.h"

namespace koralind::sql::sessions_test {
namespace {

using platform::Variant;

// ---- the list and the default session ------------------------------------------------------

using SessionListTest = SessionsTest;

// The default session is made on demand and is not active yet. Names are matched without regard to
// case, the empty name stands for the default session, and an unknown name gives null instead of
// an error.
TEST_F(SessionListTest, TheDefaultSessionIsFirstAndFoundByAnEmptyName) {
    TOSTRELSession& standard = Session();
    EXPECT_EQ(standard.SessionName(), "Default");
    EXPECT_TRUE(standard.IsDefault());
    EXPECT_FALSE(standard.Active()) << "the engine starts with the first activation";
    EXPECT_EQ(Sessions().Count(), 1u);
    EXPECT_EQ(Sessions().Sessions(0), &standard);
    EXPECT_EQ(Sessions().FindSession(""), &standard);
    EXPECT_EQ(Sessions().FindSession("dEFAULT"), &standard);
    EXPECT_EQ(Sessions().FindSession("Other"), nullptr);
}

// List differs from FindSession only in how an unknown name ends: it raises where the other
// returns null.
TEST_F(SessionListTest, ListRaisesForANameNoSessionHas) {
    EXPECT_EQ(ErrorText([] { Sessions().List("Nowhere"); }), "Session name Nowhere is not valid.");
    EXPECT_EQ(&Sessions().List("default"), &Session());
}

TEST_F(SessionListTest, OpenSessionMakesAndActivatesANamedSessionOnce) {
    TOSTRELSession& opened = Sessions().OpenSession("Reports");
    EXPECT_TRUE(opened.Active());
    EXPECT_FALSE(opened.IsDefault());
    EXPECT_TRUE(Session().Active()) << "another session's activation activates the default one";
    // The second call must find the existing session despite the different case; a second session
    // named REPORTS would break the rule that names are unique.
    EXPECT_EQ(&Sessions().OpenSession("REPORTS"), &opened);

    // The stale entry shows that GetSessionNames replaces what the vector held instead of
    // appending to it.
    std::vector<std::string> names{"stale"};
    Sessions().GetSessionNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "Reports"}));
}

TEST_F(SessionListTest, CurrentSessionFollowsTheEngineAndActivatesOnTheWay) {
    // With no session activated there is no engine to ask, and the engine's error is passed on
    // rather than turned into null.
    EXPECT_EQ(EngineCode([] { Sessions().CurrentSession(); }), engine::errEngineNotInitialized);

    // The order of construction matters: second enters the list before third, so the search for
    // the current session has to pass it.
    TOSTRELSession second(nullptr);
    second.SetSessionName("Second");
    TOSTRELSession third(nullptr);
    third.SetSessionName("Third");
    // Only third is opened, so the activation of second seen below is a side effect of the search.
    third.Open();
    EXPECT_EQ(Sessions().CurrentSession(), &third);
    EXPECT_TRUE(second.Active()) << "a candidate before the match is asked for its handle";

    Sessions().SetCurrentSession(second);
    EXPECT_EQ(engine::GetEngineSession(), second.Handle());
    EXPECT_EQ(Sessions().CurrentSession(), &second);
}

// The list is not gone for good: the next use builds one that holds just the default session, so
// the count is 1 and session A is not in it.
TEST_F(SessionListTest, FreeSessionsFreesEverySessionAndFinalisesTheEngine) {
    Sessions().OpenSession("A");
    ASSERT_TRUE(engine::EngineInitialized());
    FreeSessions();
    EXPECT_FALSE(engine::EngineInitialized());
    EXPECT_EQ(Sessions().Count(), 1u) << "a later use starts a fresh list";
    EXPECT_TRUE(Session().IsDefault());
}

// ---- activation and settings ---------------------------------------------------------------

using SessionActivationTest = SessionsTest;

// Reads the properties by name through the class information, without ever opening the session.
// Reading alone must not start the engine, which the last line checks.
TEST_F(SessionActivationTest, AFreshSessionHasItsDefaultsBeforeActivation) {
    TOSTRELSession session(nullptr);
    const platform::TClassInfo& info = session.ClassInfo();
    const struct {
        const char* property;
        Variant expected;
    } cases[] = {
        {"EngineVersion", Variant(std::string("2.08"))},
        {"Active", Variant(false)},
        {"AutoSessionName", Variant(false)},
        {"ForceBufferFlush", Variant(false)},
        {"KeepConnections", Variant(true)},
        {"LockRetryCount", Variant(std::int32_t{15})},
        {"LockWaitTime", Variant(std::int32_t{100})},
        {"PrivateDir", Variant(std::string())},
        {"SessionName", Variant(std::string())},
        {"StrictChangeDetection", Variant(false)},
        {"LanguageID", Variant(std::int32_t{engine::TDataSession().LanguageID})},
        {"SortID", Variant(std::int32_t{0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        const platform::TPropInfo* prop = info.FindProperty(c.property);
        ASSERT_NE(prop, nullptr);
        // Both sides are compared as text, so the check is on the value shown and not on the
        // variant's exact type.
        EXPECT_EQ(platform::VarToStr(prop->GetValue(session)), platform::VarToStr(c.expected));
    }
    for (const char* event : {"OnPassword", "OnStartup"}) {
        const platform::TPropInfo* prop = info.FindProperty(event);
        ASSERT_NE(prop, nullptr) << event;
        // The events are only required to be published as method properties; no handler is
        // assigned or called.
        EXPECT_EQ(prop->Kind, platform::TTypeKind::tkMethod);
    }
    EXPECT_FALSE(engine::EngineInitialized());
}

// The write must neither raise nor change the value that is read back.
TEST_F(SessionActivationTest, WritingTheEngineVersionIsIgnored) {
    TOSTRELSession session(nullptr);
    session.ClassInfo().FindProperty("EngineVersion")->SetValue(session, Variant(std::string("9")));
    EXPECT_EQ(session.EngineVersion(), "2.08");
}

TEST_F(SessionActivationTest, SettingsOfAnInactiveSessionApplyOnActivation) {
    TOSTRELSession session(nullptr);
    // The name is needed for Open further down; a session without one cannot be activated.
    session.SetSessionName("S");
    session.SetSortID(1);
    session.SetLanguageID(0x0407);
    session.SetLockRetryCount(3);
    session.SetLockWaitTime(7);
    session.SetForceBufferFlush(true);
    session.SetStrictChangeDetection(true);
    session.SetPrivateDir("/tmp/private");
    EXPECT_FALSE(session.Active());

    session.Open();
    engine::TDataSession* handle = session.Handle();
    EXPECT_NE(handle, Session().Handle()) << "a session other than the default has its own";
    EXPECT_EQ(handle->SortID, 1);
    EXPECT_EQ(handle->LanguageID, 0x0407);
    EXPECT_EQ(handle->LockRetryCount, 3);
    EXPECT_EQ(handle->LockWaitTime, 7);
    EXPECT_TRUE(handle->ForceBufferFlush);
    EXPECT_TRUE(handle->StrictChangeDetection);
    // The engine session adds the trailing slash: /tmp/private goes in and /tmp/private/ comes
    // out.
    EXPECT_EQ(handle->GetPrivateDir(), "/tmp/private/");
}

TEST_F(SessionActivationTest, SettingsOfAnActiveSessionReachItsEngineSession) {
    TOSTRELSession& session = Session();
    // Opening first is the point of this test: each setter must now pass its value on at once
    // instead of keeping it for the next activation.
    session.Open();
    session.SetLockWaitTime(250);
    session.SetSortID(1);
    session.SetPrivateDir("/tmp/elsewhere");
    EXPECT_EQ(session.Handle()->LockWaitTime, 250);
    EXPECT_EQ(session.Handle()->SortID, 1);
    EXPECT_EQ(session.Handle()->GetPrivateDir(), "/tmp/elsewhere/");
    // From here the component and its engine session differ: the property reads back empty while
    // the engine goes on using the last directory it accepted.
    session.SetPrivateDir("");
    EXPECT_EQ(session.PrivateDir(), "");
    EXPECT_EQ(session.Handle()->GetPrivateDir(), "/tmp/elsewhere/")
        << "the engine ignores an empty private directory";
}

// OnStartup runs before the name is checked, so the failed attempt counts too: 1 after the error,
// 2 after the successful Open, and still 2 when Open is called on a session that is already
// active.
TEST_F(SessionActivationTest, ActivationFiresOnStartupAndNeedsASessionName) {
    TOSTRELSession session(nullptr);
    int startups = 0;
    session.OnStartup = [&](platform::TObject* sender) {
        EXPECT_EQ(sender, &session);
        ++startups;
    };
    EXPECT_EQ(ErrorText([&] { session.Open(); }), "Session name is missing.");
    EXPECT_FALSE(session.Active()) << "a failed activation leaves the session inactive";
    session.SetSessionName("Named");
    session.Open();
    EXPECT_EQ(startups, 2);
    session.Open();
    EXPECT_EQ(startups, 2) << "no change, no startup";
}

TEST_F(SessionActivationTest, DeactivatingTheDefaultSessionFinalisesTheEngine) {
    TOSTRELSession& other = Sessions().OpenSession("Other");
    // The default session carries the engine, so closing it takes down every other session as
    // well.
    Session().Close();
    EXPECT_FALSE(other.Active()) << "no engine session outlives the engine";
    EXPECT_FALSE(engine::EngineInitialized());
    try {
        engine::GetEngineSession();
        FAIL() << "no error";
    } catch (const engine::EOSTRELEngineError& error) {
        // The full text is compared, which fixes the message format as well as the code 10758.
        EXPECT_STREQ(error.what(), "OSTREL Engine Error # 10758 Engine not initialized");
    }
    // Activating any other session brings the default session and the engine back first.
    other.Open();
    EXPECT_TRUE(Session().Active());
    EXPECT_TRUE(engine::EngineInitialized());
}

// Closing a session that is not the default leaves the engine running, but the engine must not
// keep pointing at the closed one, so the default takes its place.
TEST_F(SessionActivationTest, DeactivatingAnotherSessionMakesTheDefaultOneCurrent) {
    TOSTRELSession& other = Sessions().OpenSession("Other");
    EXPECT_EQ(engine::GetEngineSession(), other.Handle());
    other.Close();
    EXPECT_TRUE(Session().Active());
    EXPECT_EQ(engine::GetEngineSession(), Session().Handle());
}

TEST_F(SessionActivationTest, SessionNamesAreUniqueAndFixedWhileActive) {
    TOSTRELSession session(nullptr);
    // DEFAULT clashes with the default session's name Default, so uniqueness ignores case.
    EXPECT_EQ(ErrorText([&] { session.SetSessionName("DEFAULT"); }),
              "Session name DEFAULT already exists.");
    session.SetSessionName("Mine");
    // Setting the name a session already has is accepted; a session does not clash with itself.
    session.SetSessionName("Mine");
    session.Open();
    EXPECT_EQ(ErrorText([&] { session.SetSessionName("Other"); }),
              "Cannot perform this operation on an active session.");
    EXPECT_EQ(session.SessionName(), "Mine");
}

// While the component is loading, SetActive only records the wish, because other properties such
// as the name may still be to come. EndLoading carries it out.
TEST_F(SessionActivationTest, StreamedActiveWaitsForLoaded) {
    TOSTRELSession session(nullptr);
    session.SetSessionName("Streamed");
    session.BeginLoading();
    session.SetActive(true);
    EXPECT_FALSE(session.Active());
    session.EndLoading();
    EXPECT_TRUE(session.Active());
}

TEST_F(SessionActivationTest, ALoadedActivationThatFailsGoesToTheHandlerOnlyAtDesignTime) {
    std::vector<std::string> handled;
    platform::SetApplicationExceptionHandler([&](std::exception_ptr error) {
        try {
            // An exception pointer can only be read by throwing it again, so the handler does that
            // to get at the message.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            handled.push_back(e.what());
        }
    });
    for (const bool designing : {true, false}) {
        SCOPED_TRACE(designing);
        // The list is shared by both rounds and must not carry the design-time message into the
        // second.
        handled.clear();
        TOSTRELSession unnamed(nullptr);
        unnamed.SetDesigning(designing);
        unnamed.BeginLoading();
        unnamed.SetActive(true);
        // The session has no name, so the postponed activation fails here. When designing, the
        // handler gets the message and nothing is raised; otherwise the error reaches the caller
        // and the handler sees nothing.
        const std::string raised = ErrorText([&] { unnamed.EndLoading(); });
        const std::string expected = "Session name is missing.";
        EXPECT_EQ(raised, designing ? "" : expected);
        EXPECT_EQ(handled,
                  designing ? std::vector<std::string>{expected} : std::vector<std::string>{});
        EXPECT_FALSE(unnamed.Active());
    }
    // The handler refers to a local of this test, so it has to be removed before the function
    // returns.
    platform::SetApplicationExceptionHandler({});
}

TEST_F(SessionActivationTest, TheEngineLockNestsAndMakesTheSessionCurrent) {
    TOSTRELSession& other = Sessions().OpenSession("Other");
    // Opening other made it current; this moves the engine back so that the lock has something to
    // change.
    Sessions().SetCurrentSession(Session());
    {
        TSessionLock outer(other);
        EXPECT_EQ(engine::GetEngineSession(), other.Handle());
        // Switches away while the outer lock is held. If the inner lock selected its session
        // again, the engine would be back on other and the check below would fail.
        Sessions().SetCurrentSession(Session());
        // A level the analysis does not count, hence the call of its own.
        [&] {
            TSessionLock inner(other);
            EXPECT_EQ(engine::GetEngineSession(), Session().Handle()) << "deeper levels only count";
        }();
    }
    TOSTRELSession inactive(nullptr);
    inactive.SetSessionName("Inactive");
    { TSessionLock lock(inactive); }
    EXPECT_TRUE(inactive.Active()) << "taking the lock activates the session";
}

// ---- automatic session names ---------------------------------------------------------------

using AutoSessionNameTest = SessionsTest;

// Each session gets a form of its own because an automatic session must be the only session of its
// owner. The forms own them, so nothing is deleted here.
TEST_F(AutoSessionNameTest, NamesTakeTheLowestFreeNumber) {
    Form first;
    Form second;
    Form third;
    auto* a = new TOSTRELSession(&first);
    a->SetName("Session1");
    auto* b = new TOSTRELSession(&second);
    b->SetName("Session1");
    auto* c = new TOSTRELSession(&third);
    c->SetName("Other");

    a->SetAutoSessionName(true);
    b->SetAutoSessionName(true);
    EXPECT_EQ(a->SessionName(), "Session1_1");
    EXPECT_EQ(b->SessionName(), "Session1_2");
    // Releases number 1. Session c takes it although its component name differs, so the numbers
    // are shared by all automatic sessions and not counted per name. Number 2 still belongs to b.
    a->SetAutoSessionName(false);
    c->SetAutoSessionName(true);
    EXPECT_EQ(c->SessionName(), "Other_1") << "a released number is taken again";

    // Renaming the component renames the session too, and the number 1 is kept.
    c->SetName("Renamed");
    EXPECT_EQ(c->SessionName(), "Renamed_1");
    EXPECT_EQ(ErrorText([&] { c->SetSessionName("Manual"); }),
              "Renamed: Cannot perform this operation on the active auto-session.")
        << "a misused component is named";
}

TEST_F(AutoSessionNameTest, AnAutoSessionIsTheOnlySessionOfItsOwner) {
    Form form;
    auto* first = new TOSTRELSession(&form);
    auto* second = new TOSTRELSession(&form);
    EXPECT_EQ(ErrorText([&] { second->SetAutoSessionName(true); }),
              "The active auto-session can be the only active session.");
    // Once the second session is gone the first is alone on the form and may become automatic.
    delete second;
    first->SetAutoSessionName(true);
    // The constructor itself raises, so the half-made session must already have left both its
    // owner and the session list. The counts below are the first session on the form, and that one
    // plus the default in the list.
    EXPECT_EQ(ErrorText([&] { new TOSTRELSession(&form); }), "This auto-session already exists.");
    EXPECT_EQ(form.ComponentCount(), 1u);
    EXPECT_EQ(Sessions().Count(), 2u) << "the refused session is in no list";
}

TEST_F(AutoSessionNameTest, SwitchingOnAnActiveSessionIsRefused) {
    TOSTRELSession& active = Sessions().OpenSession("Active");
    EXPECT_EQ(ErrorText([&] { active.SetAutoSessionName(true); }),
              "Cannot perform this operation on an active session.");
    EXPECT_FALSE(active.AutoSessionName());
}

TEST_F(AutoSessionNameTest, ANameAnotherSessionHasLeavesTheSessionAsItWas) {
    TOSTRELSession taken(nullptr);
    // Occupies the name the component S would get with number 1.
    taken.SetSessionName("S_1");
    Form form;
    auto* session = new TOSTRELSession(&form);
    session->SetName("S");
    EXPECT_EQ(ErrorText([&] { session->SetAutoSessionName(true); }),
              "Session name S_1 already exists.");
    EXPECT_FALSE(session->AutoSessionName());
    // Frees the name S_1. The retry has to use number 1 again; had the failed attempt kept it, the
    // result would be S_2.
    taken.SetSessionName("T");
    session->SetAutoSessionName(true);
    EXPECT_EQ(session->SessionName(), "S_1") << "the number was given back";
}

TEST_F(AutoSessionNameTest, TheOwnersDatabasesAndDataSetsFollowTheSession) {
    Form form;
    // This database and the data set exist before the session, so switching the automatic name on
    // has to reach components already on the form.
    auto* earlier = new TOSTRELDatabase(&form);
    auto* dataSet = new FakeDataSet(&form);
    auto* session = new TOSTRELSession(&form);
    session->SetName("Auto");
    session->SetAutoSessionName(true);
    EXPECT_EQ(earlier->SessionName(), "Auto_1");
    EXPECT_EQ(earlier->Session(), session);
    EXPECT_EQ(dataSet->SessionName(), "Auto_1");

    auto* later = new TOSTRELDatabase(&form);
    EXPECT_EQ(later->Session(), session) << "a database inserted later takes the session";
    EXPECT_EQ(later->SessionName(), "Auto_1");
    // Created without an owner and inserted afterwards, which covers the second way a component
    // can join the form.
    auto* laterDataSet = new FakeDataSet(nullptr);
    form.InsertComponent(laterDataSet);
    EXPECT_EQ(laterDataSet->SessionName(), "Auto_1");
    // Counts the two databases; the data sets never took a database and add nothing.
    EXPECT_EQ(session->DatabaseCount(), 2u);
}

// Both settings wait for EndLoading, and their order matters there: activation without a name
// would fail, so Loaded_1 has to be in place first.
TEST_F(AutoSessionNameTest, LoadedAppliesTheNameBeforeTheStreamedActivation) {
    Form form;
    auto* session = new TOSTRELSession(&form);
    session->SetName("Loaded");
    session->BeginLoading();
    session->SetAutoSessionName(true);
    session->SetActive(true);
    EXPECT_EQ(session->SessionName(), "");
    session->EndLoading();
    EXPECT_EQ(session->SessionName(), "Loaded_1");
    EXPECT_TRUE(session->Active());
}

// ---- passwords -----------------------------------------------------------------------------

using SessionPasswordTest = SessionsTest;

// Four calls leave two entries: the repeated Secret and the empty one are dropped, while secret
// counts as another password because case matters. Removal is as strict, so SECRET removes
// nothing.
TEST_F(SessionPasswordTest, PasswordsAreExactWithoutDuplicatesAndNeverEmpty) {
    TOSTRELSession& session = Session();
    session.AddPassword("Secret");
    session.AddPassword("Secret");
    session.AddPassword("secret");
    session.AddPassword("");
    engine::TDataSession* handle = session.Handle();
    EXPECT_EQ(handle->PasswordCount(), 2u);
    EXPECT_TRUE(handle->HasPassword("secret"));

    session.RemovePassword("SECRET");
    EXPECT_EQ(handle->PasswordCount(), 2u);
    session.RemovePassword("Secret");
    EXPECT_FALSE(handle->HasPassword("Secret"));
    session.RemoveAllPasswords();
    EXPECT_EQ(handle->PasswordCount(), 0u);
}

TEST_F(SessionPasswordTest, ALongPasswordIsCutWithoutSplittingACharacter) {
    // After 254 single bytes comes a two-byte character, which fills bytes 255 and 256. A cut
    // between them would leave half a character, so the stored password has to end at 254.
    const std::string longPassword = std::string(254, 'x') + "\xC3\xA9" + "tail";
    Session().AddPassword(longPassword);
    engine::TDataSession* handle = Session().Handle();
    EXPECT_TRUE(handle->HasPassword(std::string(254, 'x')));
    Session().RemovePassword(longPassword);
    EXPECT_EQ(handle->PasswordCount(), 0u) << "removal cuts the same way";
}

// Three stages: nobody to ask gives false, then the installed request answers, and at last the
// event does, which keeps the request from being called. The request refers to locals of this test
// and stays installed until TearDown clears it.
TEST_F(SessionPasswordTest, GetPasswordAsksTheEventFirstAndTheInstalledRequestOtherwise) {
    TOSTRELSession& session = Session();
    EXPECT_FALSE(session.GetPassword()) << "nobody to ask";

    int requests = 0;
    SetPasswordRequest([&](TSessionPasswords& passwords) {
        ++requests;
        // The cast gives the address of the session's TSessionPasswords part, which is what the
        // request receives.
        EXPECT_EQ(&passwords, static_cast<TSessionPasswords*>(&session));
        passwords.AddPassword("typed");
        return true;
    });
    EXPECT_TRUE(session.GetPassword());
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(session.Handle()->HasPassword("typed"));

    // Starts true so that the later check can only pass if the event ran and was handed false.
    bool preset = true;
    session.OnPassword = [&](platform::TObject* sender, bool& continueOpen) {
        EXPECT_EQ(sender, &session);
        preset = continueOpen;
    };
    // The handler leaves the flag alone, so its initial false becomes the answer.
    EXPECT_FALSE(session.GetPassword());
    EXPECT_FALSE(preset) << "continue starts false";
    EXPECT_EQ(requests, 1) << "the event takes the request's place";
    session.OnPassword = [](platform::TObject*, bool& continueOpen) { continueOpen = true; };
    EXPECT_TRUE(session.GetPassword());
}

}  // namespace
}  // namespace koralind::sql::sessions_test

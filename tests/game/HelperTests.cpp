// The game's small helpers: the clock and its short texts, digests and Base64, the key-value
// parser, the application strings before and after their table arrives, the platform name, the
// MessagePack files of scripts and the dialog wrappers over the dialog plugin.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "game/AppStringHelper.h"
#include "game/DeviceHelper.h"
#include "game/DialogHelper.h"
#include "game/HashtableHelper.h"
#include "game/MsgPackHelper.h"
#include "game/StringHelper.h"
#include "game/TimeHelper.h"
#include "game/UserData.h"
#include "scripting/engine/ObjectModel.h"
#include "substitutes/dialogs/Dialogs.h"
#include "talvex/corlib/String.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/ConsoleCapture.h"

// Receives the message a yes-or-no question sends.
struct DialogAnswerProbe : KyrelEngine::TalvexBehaviour
{
    // Nothing in the test sets this before expecting 2, so it relies on a newly added component
    // starting at zero.
    int32_t answers;
    TALVEX_OBJECT(DialogAnswerProbe);
};

namespace helpertest
{
// Takes no argument and counts every call, so a yes and a no leave the same trace; the test tells
// them apart only by the button it presses.
void DialogAnswerProbe_Answered(DialogAnswerProbe* self) { self->answers += 1; }
} // namespace helpertest

// The message is delivered by name, so the method's registered name must stay the same text that
// the dialog test hands to YesNo, "Answered".
TALVEX_CLASS(DialogAnswerProbe, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "DialogAnswerProbe", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(answers, kTalvexFieldPublic);
    TALVEX_METHOD("Answered", helpertest::DialogAnswerProbe_Answered, kTalvexMethodPublic);
}

namespace helpertest
{
using gametest::GameLive;

::testing::Environment* const s_HelperUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// A null becomes "(null)", so an unexpected null shows up as a readable mismatch and is never
// passed to the conversion.
std::string Text(TalvexString* text) { return text != nullptr ? TalvexStringToUtf8(text) : "(null)"; }
// The length is in UTF-8 bytes, not characters: "日本語" is passed as 9.
TalvexString* Managed(const std::string& text) { return TalvexStringNewLength(text.data(), uint32_t(text.size())); }

class Helpers : public GameLive
{
};

// Seconds count from the start of year 1: 730,119 days to 2000-01-01 times 86,400 gives
// 63,082,281,600. In the second check the 999 ms are dropped, not rounded up.
TEST_F(Helpers, TheClockCountsWholeSecondsAndNamesSpans)
{
    EXPECT_EQ(63082281600, TimeHelper::TickSec(TalvexDateTime_New(2000, 1, 1)));
    EXPECT_EQ(63082281601, TimeHelper::TickSec(TalvexDateTime_New(2000, 1, 1, 0, 0, 1, 999)));
    struct Case { int64_t seconds; const char* text; };
    // The values sit on both sides of each unit's limit, and the division rounds down: 3599 s is
    // 59 min, and 86399 s is still 23 h. Days are the largest unit tried, so 864000 s stays "10
    // d".
    for (Case c : {Case{0, "just now"}, {59, "just now"}, {60, "1 min"}, {3599, "59 min"}, {3600, "1 h"}, {86399, "23 h"},
                   {86400, "1 d"}, {864000, "10 d"}})
        EXPECT_EQ(c.text, Text(TimeHelper::ShortTime(c.seconds))) << c.seconds;
}

TEST_F(Helpers, DigestsAndBase64WorkOnUtf8)
{
    struct Case { const char* text; const char* md5; const char* base64; };
    // The last two rows would fail if the text were hashed or encoded in another form than UTF-8:
    // "é" is two bytes and so needs one padding sign, while "日本語" is nine bytes and fills twelve
    // Base64 characters with none.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", ""},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "YWJj"},
        {"é", "66ddcd97cfdeabb2f6fb8a999b4bc76f", "w6k="},
        {"日本語", "00110af8b4393ef3f72c50be5b332bec", "5pel5pys6Kqe"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.md5, Text(StringHelper::MD5(Managed(c.text)))) << c.text;
        EXPECT_EQ(c.base64, Text(StringHelper::ToBase64(Managed(c.text)))) << c.text;
        EXPECT_EQ(c.text, Text(StringHelper::FromBase64(StringHelper::ToBase64(Managed(c.text))))) << c.text;
    }
    // Comparing the position with 0 requires the report to begin with the exception's name; a
    // report without it gives npos and fails.
    EXPECT_EQ(0u, liveengine::RaisedBy([] { StringHelper::FromBase64(TalvexStringNew("not*base64")); }).find("FormatException:"));
}

TEST_F(Helpers, TheKeyValueTextParsesPiecesOfOnePairOnly)
{
    struct Case { const char* text; std::vector<std::pair<std::string, std::string>> pairs; };
    // The text is cut at each '}' and every piece at '{'; only a piece of exactly two parts is
    // kept. So "a{1{2" (three parts) and "no pair" (one) are dropped, while "{" gives an empty key
    // with an empty value. A repeated key keeps its last value, a missing final '}' does no harm,
    // and line breaks between pairs don't become part of the next key.
    const Case cases[] = {
        {"a{1}b{2}", {{"a", "1"}, {"b", "2"}}},
        {"a{1{2}b{3}", {{"b", "3"}}},
        {"a{1}a{2}", {{"a", "2"}}},
        {"", {}},
        {"a{https://example.invalid/x?y=1}\r\nb{2}\n\t", {{"a", "https://example.invalid/x?y=1"}, {"b", "2"}}},
        {"no pair}{}", {{"", ""}}},
        {"a{1", {{"a", "1"}}},
    };
    for (const Case& c : cases)
    {
        StringTable* table = HashtableHelper::ParseStrToTable(Managed(c.text), u'}', u'{');
        // The look-ups below only prove that the expected pairs are there; the count catches a
        // malformed piece that was kept as well.
        EXPECT_EQ(int32_t(c.pairs.size()), TalvexDictionary_get_Count(table)) << c.text;
        for (const auto& [key, value] : c.pairs)
        {
            TalvexString* found = nullptr;
            EXPECT_TRUE(TalvexDictionary_TryGetValue(table, Managed(key), found)) << c.text << " / " << key;
            EXPECT_EQ(value, Text(found)) << c.text << " / " << key;
        }
    }
    EXPECT_EQ(0u, liveengine::RaisedBy([] { HashtableHelper::ParseStrToTable(nullptr, u'}', u'{'); }).find("NullReferenceException:"));
}

TEST_F(Helpers, ApplicationStringsAreEmptyUntilTheirTableArrives)
{
    // The bundled data has no address resource: the download ends at once, nothing arrives.
    EXPECT_EQ("", Text(AppStringHelper::AppName()));
    EXPECT_EQ("", Text(AppStringHelper::ReviewURL()));
    liveengine::RunFrames(2);
    // The table is put in place through the class's metadata, standing in for a finished download.
    // The field is found by its name as text, so a rename shows up only at the check below.
    TalvexField* loaded = TalvexClassGetFieldFromName(TalvexClassFromName(TalvexImageLoaded("Assembly-CSharp"), "", "AppStringHelper"), "LoadedData");
    ASSERT_NE(nullptr, loaded);
    StringTable* table = HashtableHelper::ParseStrToTable(
        TalvexStringNew("AppName{Haunt}IOSReviewURL{https://i.invalid/r}AndroidReviewURL{https://a.invalid/r}"), u'}', u'{');
    TalvexFieldStaticSetValue(loaded, &table);
    EXPECT_EQ("Haunt", Text(AppStringHelper::AppName()));
    EXPECT_EQ("", Text(AppStringHelper::Text("TwitterURL"))) << "a key the table lacks";
    EXPECT_EQ("https://i.invalid/r", Text(AppStringHelper::ReviewURL())) << "this player is the iOS one";
    // The platform code picks the key: 8 the first, 11 the second, and 2 ends in an empty string,
    // the table having no AltStoreReviewURL entry.
    struct Case { int32_t platform; const char* review; };
    for (Case c : {Case{8, "https://i.invalid/r"}, {11, "https://a.invalid/r"}, {2, ""}})
        EXPECT_EQ(c.review, Text(AppStringHelper::ForPlatform(c.platform, "IOSReviewURL", "AndroidReviewURL", "AltStoreReviewURL")))
            << c.platform;
    // The field is static and outlives this test, so it is cleared to keep "Haunt" from reaching
    // later tests on the same engine.
    StringTable* none = nullptr;
    TalvexFieldStaticSetValue(loaded, &none);
    EXPECT_FALSE(DeviceHelper::IsAltStore());
    EXPECT_EQ("IPhonePlayer", Text(DeviceHelper::PlatformString()));
}

TEST_F(Helpers, MessagePackFilesStayInTheDataFolder)
{
    StoredData* record = StoredData::New();
    record->fire = 77;
    MsgPackHelper::Save(TalvexStringNew("record.pack"), record);
    StoredData* back = TalvexCast<StoredData>(MsgPackHelper::Load(TalvexStringNew("record.pack"), KyrelEngine::TypeOf<StoredData>()));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(77, back->fire);
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/record.pack"));
    // A file that isn't there is an ordinary result, null, unlike the bad names below, which
    // raise.
    EXPECT_EQ(nullptr, MsgPackHelper::Load(TalvexStringNew("missing.pack"), KyrelEngine::TypeOf<StoredData>()));
    // Both calls refuse an empty name, either kind of slash and two dots in a row, even inside a
    // harmless-looking name such as "x..y".
    for (const char* name : {"", "a/b", "/etc/passwd", "..", "../outside", "a\\b", "x..y"})
    {
        EXPECT_EQ(0u, liveengine::RaisedBy([&] { MsgPackHelper::Save(TalvexStringNew(name), record); }).find("ArgumentException:")) << name;
        EXPECT_EQ(0u, liveengine::RaisedBy([&] { MsgPackHelper::Load(TalvexStringNew(name), KyrelEngine::TypeOf<StoredData>()); })
                          .find("ArgumentException:"))
            << name;
    }
    EXPECT_EQ(0u, liveengine::RaisedBy([] { MsgPackHelper::Save(nullptr, nullptr); }).find("ArgumentNullException:"));
}

// The dialog manager is shared by the whole process, so it is reset on both sides of each test; an
// alert left open would otherwise upset the next test's count and LastAlert.
class Dialogs : public GameLive
{
protected:
    void SetUp() override
    {
        GameLive::SetUp();
        UNDialogManager::sharedManager().reset();
    }
    void TearDown() override
    {
        UNDialogManager::sharedManager().reset();
        GameLive::TearDown();
    }
    // Needs at least one open alert, and the reference is only good while that alert stays open.
    const UNDialogManager::Alert& LastAlert() { return UNDialogManager::sharedManager().openAlerts().back(); }
};

TEST_F(Dialogs, AQuestionsAnswerSendsTheMessageEitherWay)
{
    KyrelEngine::GameObject* holder = KyrelEngine::GameObject_New(TalvexStringNew("Asker"));
    DialogAnswerProbe* probe = KyrelEngine::GameObject_AddComponent<DialogAnswerProbe>(holder);
    for (bool yes : {true, false})
    {
        // The message comes first and the title second, as the checks below confirm.
        DialogHelper::YesNo(TalvexStringNew("Reset?"), TalvexStringNew("Settings"), holder, TalvexStringNew("Answered"),
                           TalvexStringNew("Yes"), TalvexStringNew("No"));
        ASSERT_EQ(1u, UNDialogManager::sharedManager().openAlerts().size());
        // A copy, because pressing a button closes the alert: the second pass again finds exactly
        // one open.
        const UNDialogManager::Alert alert = LastAlert();
        EXPECT_EQ("Settings", alert.title);
        EXPECT_EQ("Reset?", alert.message);
        EXPECT_EQ((std::vector<std::string>{"Yes", "No"}), alert.buttons);
        ASSERT_TRUE(UNDialogManager::sharedManager().pressButton(alert.id, yes));
        liveengine::RunFrames(1);
    }
    EXPECT_EQ(2, probe->answers);

    // An object gone by the time of the answer gets nothing, and nothing fails.
    DialogHelper::YesNo(TalvexStringNew("Again?"), TalvexStringNew("T"), holder, TalvexStringNew("Answered"), TalvexStringNew("Y"),
                       TalvexStringNew("N"));
    // Only the id is kept, which is all that pressButton needs once the holder is gone.
    const int id = LastAlert().id;
    KyrelEngine::Object_DestroyImmediate(holder);
    // Capturing starts after the holder is destroyed, so the log checked below holds only what the
    // late answer causes.
    ConsoleCapture console;
    ASSERT_TRUE(UNDialogManager::sharedManager().pressButton(id, true));
    liveengine::RunFrames(1);
    EXPECT_EQ("", console.Text());
}

TEST_F(Dialogs, ANoticeHasOneButtonAndUnknownAnswersAreLogged)
{
    DialogHelper::Show(TalvexStringNew("Saved."), TalvexStringNew("Note"), TalvexStringNew("OK!"));
    const UNDialogManager::Alert alert = LastAlert();
    EXPECT_EQ((std::vector<std::string>{"OK!"}), alert.buttons);
    EXPECT_FALSE(UNDialogManager::sharedManager().pressButton(alert.id, false)) << "no cancel button";
    ConsoleCapture console;
    ASSERT_TRUE(UNDialogManager::sharedManager().pressButton(alert.id, true));
    liveengine::RunFrames(1);
    EXPECT_EQ("", console.Text()) << "the notice's callback does nothing";
    // Calls the manager's object directly, past the plugin, with an id that no dialog here was
    // given, to reach the branch for an unknown answer.
    KyrelEngine::GameObject_SendMessage(KyrelEngine::GameObject_Find(TalvexStringNew("DialogManager")), TalvexStringNew("OnCancel"),
                                        TalvexStringNew("9999"), 0);
    EXPECT_TRUE(console.Contains("no callback for dialog 9999")) << console.Text();
}
} // namespace helpertest

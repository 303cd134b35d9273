// KyrelEngine.Display over the started player without a host: the placeholder until the host's
// list arrives, new objects for every list, a bad list refused before anything changes, and
// the change event's subscribers in order.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "scripting/engine/Display.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/LiveEngine.h"

// Holds no state. It gives the two static handlers a managed class, from which Listener looks them
// up by name to build delegates.
struct DisplayWrapperWatcher : TalvexObject
{
    TALVEX_OBJECT(DisplayWrapperWatcher);
};

namespace displaywrappertest
{
std::vector<std::string>& Heard()
{
    // Created on the first call and shared by the whole suite, which is why SetUp empties it
    // before each test.
    static std::vector<std::string> heard;
    return heard;
}
void OnFirst() { Heard().push_back("first"); }
void OnSecond() { Heard().push_back("second"); }
} // namespace displaywrappertest

TALVEX_CLASS(DisplayWrapperWatcher, TalvexObject, "Assembly-CSharp", "Tests", "DisplayWrapperWatcher", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("OnFirst", displaywrappertest::OnFirst, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("OnSecond", displaywrappertest::OnSecond, kTalvexMethodPublic);
}

namespace displaywrappertest
{
namespace KE = KyrelEngine;

// Looks the method up with 0 parameters and binds it without a target, since the handlers are
// static. Each call makes a new delegate, so a test keeps the pointer to unsubscribe with the same
// object.
KE::DisplaysUpdatedDelegate* Listener(const char* name)
{
    TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<DisplayWrapperWatcher>(), name, 0);
    return TalvexCast<KE::DisplaysUpdatedDelegate>(TalvexDelegateNew(TalvexClassOf<KE::DisplaysUpdatedDelegate>(), nullptr, method));
}

// Packs plain numbers as pointer-sized handles, in order. The tests only compare them, so {0x10,
// 0x20} needs no real screens behind it, and {} gives an array of length 0.
TalvexArrayOf<void*>* Handles(std::vector<uintptr_t> values)
{
    TalvexArrayOf<void*>* handles = TalvexArrayNewOf<void*>(intptr_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        TalvexArraySet(handles, intptr_t(i), reinterpret_cast<void*>(values[i]));
    return handles;
}

class DisplayWrapper : public ::testing::Test
{
protected:
    // The result is ignored here. SetUp calls Start again with a text to fill, so a failed start
    // fails each test with its reason.
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        Heard().clear();
    }
};

TEST_F(DisplayWrapper, ThePlaceholderThenEveryListInNewObjects)
{
    // Needs the display list as the started player leaves it. RecreateDisplayList replaces that
    // shared list, so a test that calls it has to run after this one in the same process.
    KE::Display* placeholder = KE::Display_get_main();
    ASSERT_EQ(1, int(KE::Display_get_displays()->length));
    EXPECT_EQ(placeholder, TalvexArrayGet(KE::Display_get_displays(), 0));
    EXPECT_EQ(nullptr, placeholder->nativeDisplay);
    EXPECT_EQ(KE::Display_get_renderingWidth(placeholder), KE::Display_get_systemWidth(placeholder));
    EXPECT_EQ(KE::Display_get_renderingHeight(placeholder), KE::Display_get_systemHeight(placeholder));

    KE::Display_RecreateDisplayList(Handles({0x10, 0x20}));
    // Kept in a local so that the displays of this list can still be compared once the next list
    // has replaced it.
    TalvexArrayOf<KE::Display*>* two = KE::Display_get_displays();
    ASSERT_EQ(2, int(two->length));
    EXPECT_EQ(reinterpret_cast<void*>(0x10), TalvexArrayGet(two, 0)->nativeDisplay);
    EXPECT_EQ(reinterpret_cast<void*>(0x20), TalvexArrayGet(two, 1)->nativeDisplay);
    EXPECT_EQ(TalvexArrayGet(two, 0), KE::Display_get_main());
    EXPECT_NE(placeholder, KE::Display_get_main());
    EXPECT_EQ(nullptr, placeholder->nativeDisplay) << "a kept display keeps its handle";

    KE::Display_RecreateDisplayList(Handles({0x10}));
    // Both displays were made for handle 0x10, so differing pointers show that the object was not
    // reused.
    EXPECT_NE(TalvexArrayGet(two, 0), KE::Display_get_main()) << "a new object for the same screen";

    KE::Display* main = KE::Display_get_main();
    TalvexArrayOf<KE::Display*>* kept = KE::Display_get_displays();
    // rfind with position 0 gives 0 only when the text starts with the type name, so the rest of
    // the message is left open.
    EXPECT_EQ(0u, liveengine::RaisedBy([] { KE::Display_RecreateDisplayList(Handles({})); }).rfind("IndexOutOfRangeException", 0));
    EXPECT_EQ(0u, liveengine::RaisedBy([] { KE::Display_RecreateDisplayList(nullptr); }).rfind("NullReferenceException", 0));
    // Compares the array itself, not its contents: even a rebuilt array with equal displays would
    // fail.
    EXPECT_EQ(kept, KE::Display_get_displays()) << "a bad list changes nothing";
    EXPECT_EQ(main, KE::Display_get_main());
}

TEST_F(DisplayWrapper, SubscribersRunInTheOrderTheyCame)
{
    // Firing with no subscriber has to be harmless, because the event holds no delegate yet.
    KE::Display_FireDisplaysUpdated();
    EXPECT_TRUE(Heard().empty());
    KE::DisplaysUpdatedDelegate* first = Listener("OnFirst");
    KE::DisplaysUpdatedDelegate* second = Listener("OnSecond");
    KE::Display_add_onDisplaysUpdated(first);
    KE::Display_add_onDisplaysUpdated(second);
    KE::Display_FireDisplaysUpdated();
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Heard());
    Heard().clear();
    KE::Display_remove_onDisplaysUpdated(first);
    KE::Display_FireDisplaysUpdated();
    EXPECT_EQ((std::vector<std::string>{"second"}), Heard());
    // The event belongs to the Display class, not to this fixture, so a subscriber left here would
    // still be called in later tests.
    KE::Display_remove_onDisplaysUpdated(second);
}
} // namespace displaywrappertest

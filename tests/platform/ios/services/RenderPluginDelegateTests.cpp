// Render plug-in delegates: what each member of an array delegate receives, the orientation
// argument and who observes the application's life cycle.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/ios/services/RenderPluginDelegate.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIKitAssert.h"

namespace
{
// A delegate whose two answer masks are fixed at construction, so a test decides which messages
// count as answered. Its handlers append to the log in call order, and since they override the
// base without calling it, the log is their only effect. The exception is mainDisplayInited, which
// still goes on to the base class.
struct RecordingDelegate : RenderPluginDelegate
{
    explicit RecordingDelegate(uint32_t answers, uint32_t lifeCycle = 0) : answers(answers), lifeCycle(lifeCycle) {}
    uint32_t Answers() const override { return answers; }
    uint32_t AnswersLifeCycle() const override { return lifeCycle; }
    void mainDisplayInited(KyrelDisplaySurfaceBase* surface) override
    {
        log.push_back("inited");
        // The base call has to stay: it stores the surface that the tests read back from
        // mainDisplaySurface, and it registers this delegate for the life-cycle messages it
        // answers.
        RenderPluginDelegate::mainDisplayInited(surface);
    }
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) override { log.push_back("before"); }
    void onAfterMainDisplaySurfaceRecreate() override { log.push_back("after"); }
    void onOrientationChange(intptr_t o) override { log.push_back("orientation " + std::to_string(o)); }
    void onFrameResolved() override { log.push_back("resolved"); }
    void didBecomeActive(const void*) override { log.push_back("active"); }

    uint32_t answers;
    uint32_t lifeCycle;
    std::vector<std::string> log;
};

// Overrides only the life-cycle part and leaves mainDisplayInited and the other messages to
// RenderPluginArrayDelegate, so the tests exercise the real forwarding to members.
struct RecordingArray : RenderPluginArrayDelegate
{
    uint32_t AnswersLifeCycle() const override { return kDidBecomeActive; }
    void didBecomeActive(const void*) override { activations++; }
    int activations = 0;
};

class RenderPluginDelegateTest : public testing::Test
{
protected:
    // The delegates are locals of each test body, so the global pointer must be cleared before the
    // next test could send a message through it.
    void TearDown() override { SetRenderDelegate(nullptr); }
};
} // namespace

TEST_F(RenderPluginDelegateTest, EachArrayMemberGetsOnlyWhatItAnswers)
{
    RecordingDelegate all(kMainDisplayInited | kOnBeforeMainDisplaySurfaceRecreate | kOnAfterMainDisplaySurfaceRecreate | kOnOrientationChange |
                          kOnFrameResolved);
    RecordingDelegate resolvedOnly(kOnFrameResolved);
    RecordingArray array;
    array.delegateArray = {&all, &resolvedOnly};
    SetRenderDelegate(&array);

    // The address of a plain int serves as a surface. Here it is only compared, so it must not
    // reach a delegate that would use it as a real surface.
    int surface = 0;
    array.mainDisplayInited(reinterpret_cast<KyrelDisplaySurfaceBase*>(&surface));
    RenderDelegateCallWithArg(kOnBeforeMainDisplaySurfaceRecreate, 0);
    RenderDelegateCall(kOnAfterMainDisplaySurfaceRecreate);
    RenderDelegateCallWithArg(kOnOrientationChange, 3);
    RenderDelegateCall(kOnFrameResolved);

    EXPECT_EQ(all.log, (std::vector<std::string>{"inited", "before", "after", "orientation 3", "resolved"}));
    // One of the five messages matches this mask, so the log also shows that the array checks each
    // member separately and not just itself.
    EXPECT_EQ(resolvedOnly.log, (std::vector<std::string>{"resolved"}));
    EXPECT_EQ(all.mainDisplaySurface, reinterpret_cast<KyrelDisplaySurfaceBase*>(&surface));
    EXPECT_EQ(array.mainDisplaySurface, reinterpret_cast<KyrelDisplaySurfaceBase*>(&surface));
}

TEST_F(RenderPluginDelegateTest, MessagesTheDelegateDoesNotAnswerAreNotSent)
{
    RecordingDelegate plain(kMainDisplayInited);
    SetRenderDelegate(&plain);
    RenderDelegateCallWithArg(kOnOrientationChange, 4);
    RenderDelegateCall(kOnFrameResolved);
    EXPECT_TRUE(plain.log.empty());
    // No delegate: nothing happens.
    SetRenderDelegate(nullptr);
    RenderDelegateCall(kOnFrameResolved);
}

TEST_F(RenderPluginDelegateTest, ArrayDelegateNotItsMembersObservesTheLifeCycle)
{
    RecordingDelegate member(kMainDisplayInited, kDidBecomeActive);
    RecordingArray array;
    array.delegateArray = {&member};
    array.mainDisplayInited(nullptr);
    PostNotification("UIApplicationDidBecomeActiveNotification", nullptr, nullptr);
    EXPECT_EQ(array.activations, 1);
    // The member registered itself from its own mainDisplayInited (the base class does so).
    EXPECT_EQ(member.log, (std::vector<std::string>{"inited", "active"}));

    // The life-cycle mask alone is not enough: with an answer mask of 0 the array skips this
    // member's mainDisplayInited, and that call is where registration happens.
    RecordingDelegate outsider(0, kDidBecomeActive);
    RecordingArray onlyArray;
    onlyArray.delegateArray = {&outsider};
    onlyArray.mainDisplayInited(nullptr);
    PostNotification("UIApplicationDidBecomeActiveNotification", nullptr, nullptr);
    EXPECT_EQ(onlyArray.activations, 1);
    EXPECT_TRUE(outsider.log.empty()) << "a member that does not answer mainDisplayInited never listens";
}

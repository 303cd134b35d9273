// Web streams inside a running player: unpacked files opened by the persistent manager when
// registration is on, and coroutine-style waits through the delayed calls.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"
#include "tests/Runtime/Web/HandDrivenWebRequest.h"
#include "tests/support/LiveEngine.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tools/lib/WebFileWriter.h"

namespace
{
// The player these suites start is taken down once, at the end.
::testing::Environment* const s_WebLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);


// Polls until the request's stream reports that it is finished, for at most 2000 × 5 ms, about ten
// seconds. It returns without a word on a timeout, so callers must check the outcome themselves.
// The request must already have a stream, since the pointer is not checked here.
void WebLiveWaitForWorker(WWW* request)
{
    for (int i = 0; i < 2000 && !request->GetWebStream()->IsFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class WebLive : public ::testing::Test
{
protected:
    // Runs before every test, while the player is taken down only once by the global environment,
    // so tests share one player and must undo what they load or create.
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};
} // namespace

TEST_F(WebLive, RegistrationOpensTheUnpackedFiles)
{
    SerializedFileWriter writer;
    const std::vector<uint8_t> file = writer.WriteToMemory();
    for (bool registerFiles : {false, true})
    {
        // The names differ between the two passes, so a stream left from one cannot answer for the
        // other.
        const std::string name = registerFiles ? "CAB-registered" : "CAB-unregistered";
        HandDrivenWebRequest* request = new HandDrivenWebRequest("http://127.0.0.1/live.kyrel");
        WebFileWriterOptions options;
        request->DeliverAll(WriteWebFile({{name, file}}, options));
        ASSERT_NE(nullptr, request->GetWebStream());
        request->GetWebStream()->SetRegisterFiles(registerFiles);
        WebLiveWaitForWorker(request);
        UpdateAllWebStreams();
        EXPECT_TRUE(WWW::IsDone(request));
        EXPECT_EQ(nullptr, request->GetError());
        EXPECT_EQ(registerFiles, GetPersistentManager().IsStreamLoaded(name)) << name;
        // The persistent manager outlives the request, so the registered stream is unloaded by
        // hand.
        if (registerFiles)
            GetPersistentManager().UnloadStream(name);
        WWW::Release(request);
    }
}

namespace
{
// Plain counters, because the callbacks are bare function pointers and cannot capture anything.
// The test sets them to zero before use.
int s_WebLiveContinuations = 0;
int s_WebLiveCleanups = 0;
void WebLiveContinue(Object*, void*) { ++s_WebLiveContinuations; }
void WebLiveCleanup(void*) { ++s_WebLiveCleanups; }
} // namespace

TEST_F(WebLive, CallWhenDoneRunsInTheNextFrame)
{
    GameObject* waiter = CreateGameObjectWithComponents("WebWaiter", "Transform", nullptr);
    HandDrivenWebRequest* request = new HandDrivenWebRequest("http://127.0.0.1/live.kyrel");
    // The transfer is over before the wait is set up, which shows that CallWhenDone does not call
    // back at once even then.
    request->MarkDone();
    s_WebLiveContinuations = s_WebLiveCleanups = 0;
    WWW::CallWhenDone(request, &WebLiveContinue, static_cast<Object*>(waiter), nullptr, &WebLiveCleanup);
    // One reference is the test's own from creating the request; the other is held by the pending
    // wait and is gone once the callback has run.
    EXPECT_EQ(2, request->GetReferenceCount());
    EXPECT_EQ(0, s_WebLiveContinuations);
    liveengine::RunFrames(1);
    EXPECT_EQ(1, s_WebLiveContinuations);
    EXPECT_EQ(1, s_WebLiveCleanups);
    // Further frames must not repeat the call.
    liveengine::RunFrames(2);
    EXPECT_EQ(1, s_WebLiveContinuations);
    EXPECT_EQ(1, request->GetReferenceCount());
    WWW::Release(request);
    DestroyObjectChecked(static_cast<Object*>(waiter));
}


// Web streams inside a running player: unpacked files opened by the persistent manager when
// registration is on, and coroutine-style waits through the delayed calls.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"
#include "tests/support/LiveEngine.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tools/lib/WebFileWriter.h"

namespace
{
// The player these suites start is taken down once, at the end.
::testing::Environment* const s_WebLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class WebLiveRequest : public WWW
{
public:
    WebLiveRequest() : WWW(false, 0, 0) {}
    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetPartialData() override { return m_Bytes.data(); }
    int GetSize() override { return int(m_Bytes.size()); }
    int GetPartialSize() override { return int(m_Bytes.size()); }
    double GetETA() override { return 0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return 0; }
    float GetUploadProgress() override { return 0; }
    const char* GetUrl() override { return "http://127.0.0.1/live.kyrel"; }
    bool IsDataReady() override { return m_Done; }
    void IntegrateWebStreamNow() override {}
    int GetType() override { return kTypePlain; }
    bool IsTransferDone() override { return m_Done; }
    void DeliverAll(const std::vector<uint8_t>& bytes)
    {
        m_Bytes = bytes;
        UpdateWebStream(false);
        m_Done = true;
        UpdateWebStream(true);
    }
    void MarkDone() { m_Done = true; }

private:
    std::vector<uint8_t> m_Bytes;
    bool m_Done = false;
};

void WebLiveWaitForWorker(WWW* request)
{
    for (int i = 0; i < 2000 && !request->GetWebStream()->IsFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class WebLive : public ::testing::Test
{
protected:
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
        const std::string name = registerFiles ? "CAB-registered" : "CAB-unregistered";
        WebLiveRequest* request = new WebLiveRequest();
        WebFileWriterOptions options;
        request->DeliverAll(WriteWebFile({{name, file}}, options));
        ASSERT_NE(nullptr, request->GetWebStream());
        request->GetWebStream()->SetRegisterFiles(registerFiles);
        WebLiveWaitForWorker(request);
        UpdateAllWebStreams();
        EXPECT_TRUE(WWW::IsDone(request));
        EXPECT_EQ(nullptr, request->GetError());
        EXPECT_EQ(registerFiles, GetPersistentManager().IsStreamLoaded(name)) << name;
        if (registerFiles)
            GetPersistentManager().UnloadStream(name);
        WWW::Release(request);
    }
}

namespace
{
int s_WebLiveContinuations = 0;
int s_WebLiveCleanups = 0;
void WebLiveContinue(Object*, void*) { ++s_WebLiveContinuations; }
void WebLiveCleanup(void*) { ++s_WebLiveCleanups; }
} // namespace

TEST_F(WebLive, CallWhenDoneRunsInTheNextFrame)
{
    GameObject* waiter = CreateGameObjectWithComponents("WebWaiter", "Transform", nullptr);
    WebLiveRequest* request = new WebLiveRequest();
    request->MarkDone();
    s_WebLiveContinuations = s_WebLiveCleanups = 0;
    WWW::CallWhenDone(request, &WebLiveContinue, static_cast<Object*>(waiter), nullptr, &WebLiveCleanup);
    EXPECT_EQ(2, request->GetReferenceCount());
    EXPECT_EQ(0, s_WebLiveContinuations);
    liveengine::RunFrames(1);
    EXPECT_EQ(1, s_WebLiveContinuations);
    EXPECT_EQ(1, s_WebLiveCleanups);
    liveengine::RunFrames(2);
    EXPECT_EQ(1, s_WebLiveContinuations);
    EXPECT_EQ(1, request->GetReferenceCount());
    WWW::Release(request);
    DestroyObjectChecked(static_cast<Object*>(waiter));
}


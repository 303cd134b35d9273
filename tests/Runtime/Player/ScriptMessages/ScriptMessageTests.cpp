// Messages from native code to scripts over the started player: delivery by path, order, the
// console lines for a missing object or receiver, empty texts, other threads and messages
// queued during delivery.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Player/ScriptMessageDelivery.h"
#include "platform/ios/ScriptMessageQueue.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace messagetest
{
using KyrelEngine::GameObject;

// Filled by the listeners on both game objects, so this one list shows the order across receivers
// too.
std::vector<std::string> s_Received;

// Notes "<game object>:<text>", with "null" for a null argument.
struct Listener : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Listener); };
// The object name of self is that of the game object it sits on, which tells Root's listener from
// Child's.
void Listener_OnMessage(Listener* self, TalvexString* text)
{
    const std::string name = TalvexStringToUtf8(KyrelEngine::Object_get_name(self));
    // A null argument is written out as "null", so a test that expects "Root:" also proves that a
    // real, empty string arrived.
    s_Received.push_back(name + ":" + (text != nullptr ? TalvexStringToUtf8(text) : std::string("null")));
    // A plugin answering from inside the script: delivered in the same pass.
    if (text != nullptr && TalvexStringToUtf8(text) == "again")
        QueueScriptMessage("Root/Child", "OnMessage", "queued during delivery");
}
TALVEX_CLASS(Listener, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "MessageTests", "Listener", kTalvexTypeAttrPublic)
{
    // Messages name their receiver by this string, so it must match the second argument of the
    // QueueScriptMessage calls.
    TALVEX_METHOD("OnMessage", Listener_OnMessage, kTalvexMethodPublic);
}

namespace
{
::testing::Environment* const s_Engine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Each test starts with an empty queue and a Root with Child below it, both listening, so "Root"
// and "Root/Child" are valid paths.
class ScriptMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        s_Received.clear();
        // This runs before Root and Child are made, so a leftover message for those paths can't
        // reach this test's listeners.
        DeliverScriptMessages(); // nothing left from before
        m_Root = KyrelEngine::GameObject_New(TalvexStringNew("Root"));
        m_Child = KyrelEngine::GameObject_New(TalvexStringNew("Child"));
        KyrelEngine::Transform_SetParent(KyrelEngine::GameObject_get_transform(m_Child), KyrelEngine::GameObject_get_transform(m_Root), false);
        KyrelEngine::GameObject_AddComponent<Listener>(m_Child);
        KyrelEngine::GameObject_AddComponent<Listener>(m_Root);
        // Only the root is recorded, since Child hangs below it and TearDown does not destroy it
        // separately.
        m_Made.push_back(m_Root);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            KyrelEngine::Object_DestroyImmediate(gameObject);
        m_Made.clear();
    }
    GameObject* m_Root = nullptr;
    GameObject* m_Child = nullptr;
    TalvexGCVector<GameObject*> m_Made;
};

TEST_F(ScriptMessages, DeliveredByPathInQueueOrderByThePlayerLoop)
{
    QueueScriptMessage("Root/Child", "OnMessage", "first");
    QueueScriptMessage("Root/Child", "OnMessage", "second");
    QueueScriptMessage("Root", "OnMessage", "third");
    EXPECT_TRUE(s_Received.empty()); // never inside the call
    // Going through the player loop instead of calling DeliverScriptMessages also proves that a
    // frame runs the delivery.
    liveengine::RunFrames(1);
    EXPECT_EQ(s_Received, (std::vector<std::string>{"Child:first", "Child:second", "Root:third"}));
    EXPECT_EQ(GetQueuedScriptMessageCount(), 0u);
}

TEST_F(ScriptMessages, MissingObjectsAndReceiversArePrintedAndDropped)
{
    ConsoleCapture capture;
    QueueScriptMessage("Nowhere", "OnMessage", "x");
    QueueScriptMessage("Root", "NoSuchMethod", "x");
    QueueScriptMessage("", "OnMessage", "x");
    // Queued behind three messages that fail, so its arrival shows that a failure drops one
    // message and does not end the pass.
    QueueScriptMessage("Root", "OnMessage", "still delivered");
    DeliverScriptMessages();
    EXPECT_TRUE(capture.Contains("SendMessage: object Nowhere not found!\n")) << capture.Text();
    EXPECT_TRUE(capture.Contains("SendMessage: object Root does not have receiver for function NoSuchMethod!\n")) << capture.Text();
    // The empty path is printed as it is, which leaves two spaces after "object".
    EXPECT_TRUE(capture.Contains("SendMessage: object  not found!\n")) << capture.Text();
    EXPECT_EQ(s_Received, (std::vector<std::string>{"Root:still delivered"}));
    // Not retried.
    capture.Clear();
    DeliverScriptMessages();
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(ScriptMessages, AnEmptyOrNullTextArrivesAsAnEmptyString)
{
    QueueScriptMessage("Root", "OnMessage", "");
    QueueScriptMessage("Root", "OnMessage", nullptr);
    DeliverScriptMessages();
    EXPECT_EQ(s_Received, (std::vector<std::string>{"Root:", "Root:"}));
}

TEST_F(ScriptMessages, OneQueuedFromAnotherThreadArrivesAtTheNextFrame)
{
    std::thread plugin([] { QueueScriptMessage("Root", "OnMessage", "from a thread"); });
    // Joining first guarantees that the message is queued before the frame runs; otherwise the
    // result would depend on thread timing.
    plugin.join();
    liveengine::RunFrames(1);
    EXPECT_EQ(s_Received, (std::vector<std::string>{"Root:from a thread"}));
}

TEST_F(ScriptMessages, OneQueuedDuringDeliveryArrivesInTheSamePass)
{
    QueueScriptMessage("Root", "OnMessage", "again");
    QueueScriptMessage("Root", "OnMessage", "after");
    DeliverScriptMessages();
    // The listener's own message joins the end of the queue, behind "after", yet the single
    // DeliverScriptMessages call still reaches it.
    EXPECT_EQ(s_Received, (std::vector<std::string>{"Root:again", "Root:after", "Child:queued during delivery"}));
}
} // namespace
} // namespace messagetest

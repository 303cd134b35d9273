// A serialisable event as a script field: its persistent listeners travel through the script
// field serializer and are rebuilt after every read.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Talvex/Bindings/ProjectInternalCalls.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/Events.h"
#include "tests/Runtime/Talvex/Serialization/SerializationFixture.h"

namespace sertest
{
using namespace KyrelEngine::Events;

struct EventHolder : KyrelEngine::TalvexBehaviour
{
    KyrelEvent* onTap;
    TALVEX_OBJECT(EventHolder);
};

namespace
{
void EventHolder_ctor(EventHolder* self) { self->onTap = KyrelEvent_New(); }
} // namespace

TALVEX_CLASS(EventHolder, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "SerTest", "EventHolder", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(onTap, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(EventHolder_ctor);
}

namespace
{
// A holder whose event calls SetActive(active) of the game object.
EventHolder* HolderCalling(GameObject& target, bool active)
{
    EventHolder* holder = NewScript<EventHolder>("EventHolder");
    PersistentCall* record = PersistentCall_New();
    record->m_Target = reinterpret_cast<KyrelEngine::Object*>(ObjectToScriptingObject(&target));
    record->m_MethodName = TalvexStringNew("SetActive");
    record->m_Mode = PersistentListenerMode::Bool;
    record->m_Arguments->m_BoolArgument = active;
    TalvexList_Add(holder->onTap->m_PersistentCalls->m_Calls, record);
    return holder;
}
} // namespace

TEST_F(ScriptSerializationTest, ASerialisedEventCallsItsPersistentListenerAndRebuildsAfterEachRead)
{
    RegisterProjectInternalCalls();   // the listener is an engine method; the event compares engine objects
    GameObject& target = MakeGameObject("switched");
    ASSERT_TRUE(target.IsSelfActive());
    const Bytes turnOff = WriteScript(HolderCalling(target, false));
    const Bytes turnOn = WriteScript(HolderCalling(target, true));

    EventHolder* copy = NewScript<EventHolder>("EventHolder");
    ReadScript(copy, turnOff);
    ASSERT_EQ(1, copy->onTap->m_PersistentCalls->m_Calls->_size);
    EXPECT_TRUE(copy->onTap->m_CallsDirty);
    KyrelEvent_Invoke(copy->onTap);
    EXPECT_FALSE(target.IsSelfActive());
    EXPECT_EQ("KyrelEngine.Events.KyrelEvent, KyrelEngine", TalvexStringToUtf8(copy->onTap->m_TypeName));

    // A second read drops the calls built from the first and the next Invoke builds anew.
    ReadScript(copy, turnOn);
    EXPECT_EQ(0, copy->onTap->m_Calls->m_PersistentCalls->_size);
    KyrelEvent_Invoke(copy->onTap);
    EXPECT_TRUE(target.IsSelfActive());
    EXPECT_EQ(1, copy->onTap->m_Calls->m_PersistentCalls->_size);

    // A holder without an event gets a working one from the read.
    EventHolder* empty = NewScript<EventHolder>("EventHolder");
    empty->onTap = nullptr;
    ReadScript(empty, turnOff);
    ASSERT_NE(nullptr, empty->onTap);
    KyrelEvent_Invoke(empty->onTap);
    EXPECT_FALSE(target.IsSelfActive());
}
} // namespace sertest

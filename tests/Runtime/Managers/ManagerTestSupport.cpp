/*
 * Holds the shared state behind the manager and awake-order tests. Awakening objects call
 * RecordAwake, which appends to a file-wide log and may delete another object named in a trigger
 * table. The ManagerTest fixture registers the classes on first use and empties the log, the table
 * and the manager slots before each test. After the base teardown it checks that the slots are
 * null again.
 */
#include "tests/Runtime/Managers/ManagerTestSupport.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include <map>
#include "Runtime/BaseClasses/ObjectSerialize.h"

namespace mgrtest
{
IMPLEMENT_CLASS(PlayerSettings)
IMPLEMENT_CLASS(BuildSettings)
IMPLEMENT_CLASS(GraphicsSettings)
IMPLEMENT_CLASS(QualitySettings)
IMPLEMENT_CLASS(NetworkManager)
IMPLEMENT_CLASS(RenderSettings)
IMPLEMENT_CLASS(LightmapSettings)
IMPLEMENT_CLASS(Texture2D)
IMPLEMENT_CLASS(Rigidbody)
IMPLEMENT_CLASS(Animator)
IMPLEMENT_CLASS(InputManager)

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
}
IMPLEMENT_OBJECT_SERIALIZE(InputManager)

namespace
{
std::vector<AwakeCall> s_AwakeLog;
std::map<int, int> s_DestroyOnAwake;
} // namespace

std::vector<AwakeCall>& AwakeLog()
{
    return s_AwakeLog;
}

std::vector<int> AwakenedIds()
{
    std::vector<int> ids;
    for (const AwakeCall& call : s_AwakeLog)
        ids.push_back(call.instanceID);
    return ids;
}

// A trigger has one victim; a second call for the same trigger replaces it.
void DestroyOnAwake(int trigger, int victim)
{
    s_DestroyOnAwake[trigger] = victim;
}

// Logs the identifier and not the object, so entries stay readable after the object is gone. The
// deletion runs inside the trigger's own awakening, after its entry is written.
void RecordAwake(Object& object, AwakeMode mode)
{
    s_AwakeLog.push_back(AwakeCall{object.GetInstanceID(), mode});
    std::map<int, int>::iterator found = s_DestroyOnAwake.find(object.GetInstanceID());
    if (found != s_DestroyOnAwake.end())
        DeleteObject(FindObjectById(found->second));
}

void EnsureManagerTestClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    objtest::EnsureTestClassesRegistered();
    PlayerSettings::RegisterClassCallbacks();
    InputManager::RegisterClassCallbacks();
    BuildSettings::RegisterClassCallbacks();
    GraphicsSettings::RegisterClassCallbacks();
    QualitySettings::RegisterClassCallbacks();
    NetworkManager::RegisterClassCallbacks();
    RenderSettings::RegisterClassCallbacks();
    LightmapSettings::RegisterClassCallbacks();
    Texture2D::RegisterClassCallbacks();
    Rigidbody::RegisterClassCallbacks();
    Animator::RegisterClassCallbacks();
    TimeManager::RegisterClassCallbacks();
    // Runs after the registrations above, so that those classes are known when the tables are
    // built.
    BuildClassTables();
    InitializeManagerContext();
}

void ManagerTest::SetUp()
{
    objtest::ObjectRegistryTest::SetUp();
    EnsureManagerTestClasses();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        SetManagerByIndex(slot, nullptr);
    s_AwakeLog.clear();
    s_DestroyOnAwake.clear();
    SetScriptBridgeHooks(nullptr);
}

void ManagerTest::TearDown()
{
    // Removes a test's hooks first, so the base teardown runs without them.
    SetScriptBridgeHooks(nullptr);
    objtest::ObjectRegistryTest::TearDown();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_EQ(nullptr, GetManagerByIndex(slot)) << "slot " << slot << " outlived its manager";
}
} // namespace mgrtest

#pragma once
// Stand-ins for the manager, asset and component classes the manager and awake-queue suites
// need, under their real names and class identifiers. Each records its awakenings in one
// shared log so orderings can be checked.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/support/ObjectTestClasses.h"

namespace mgrtest
{
struct AwakeCall
{
    int instanceID;
    AwakeMode mode;
};

// Every awakening of a recording object, in call order.
std::vector<AwakeCall>& AwakeLog();
std::vector<int> AwakenedIds();
// Awakening `trigger` deletes `victim` first (an awake that destroys a queued object).
void DestroyOnAwake(int trigger, int victim);
void RecordAwake(Object& object, AwakeMode mode);

#define MGRTEST_CLASS(Name, Base, Id)                                                \
    class Name : public Base                                                         \
    {                                                                                \
        REGISTER_CLASS(Name, Base, Id);                                              \
    public:                                                                          \
        Name(MemLabel label, ObjectCreationMode mode) : Base(label, mode) {}         \
        void AwakeAfterLoad(AwakeMode mode) override                                 \
        {                                                                            \
            Base::AwakeAfterLoad(mode);                                              \
            RecordAwake(*this, mode);                                                \
        }                                                                            \
    };
// Global managers.
MGRTEST_CLASS(PlayerSettings, GlobalGameManager, kClassID_PlayerSettings)
MGRTEST_CLASS(BuildSettings, GlobalGameManager, kClassID_BuildSettings)
MGRTEST_CLASS(GraphicsSettings, GlobalGameManager, kClassID_GraphicsSettings)
MGRTEST_CLASS(QualitySettings, GlobalGameManager, kClassID_QualitySettings)
MGRTEST_CLASS(NetworkManager, GlobalGameManager, kClassID_NetworkManager)
// Level managers.
MGRTEST_CLASS(RenderSettings, LevelGameManager, kClassID_RenderSettings)
MGRTEST_CLASS(LightmapSettings, LevelGameManager, kClassID_LightmapSettings)
// An asset and components that leave the common component bucket.
MGRTEST_CLASS(Texture2D, NamedObject, kClassID_Texture2D)
MGRTEST_CLASS(Rigidbody, Component, kClassID_Rigidbody)
MGRTEST_CLASS(Animator, Component, kClassID_Animator)
#undef MGRTEST_CLASS

// A global manager with one stored value, to see that the file's data arrived.
class InputManager : public GlobalGameManager
{
    REGISTER_CLASS(InputManager, GlobalGameManager, kClassID_InputManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    InputManager(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override { RecordAwake(*this, mode); }
    void ResetFields() override { m_Value = 77; }

    int32_t m_Value = 0;
};

// Records the awakenings of an existing class without a registry entry of its own: the
// object answers its base's class identifier.
template<class Base>
class Recording : public Base
{
public:
    Recording(MemLabel label, ObjectCreationMode mode) : Base(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override
    {
        Base::AwakeAfterLoad(mode);
        RecordAwake(*this, mode);
    }
};

// A registered run-time object of T made the way class factories make objects.
template<class T>
T* NewRegistered()
{
    Object* object = ProduceObject<T>(kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceId(object);
    return static_cast<T*>(object);
}

// Registers the stand-ins, the time manager and the object test classes once per process,
// then fills the manager context's class identifiers.
void EnsureManagerTestClasses();

// Objects, awake log, manager slots and execution-order hook start empty in every test.
class ManagerTest : public objtest::ObjectRegistryTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};
} // namespace mgrtest

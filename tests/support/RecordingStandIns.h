#pragma once
// Stand-ins for engine classes that record how they are awakened, shared by the suites that
// check awakening order (the awake queue, the managers, cloning): settings and other managers,
// a texture, a rigid body, an animator, an input manager with one stored value, and a material
// holding references. Every awakening goes to one log; an awakening can be made to delete
// another object first.
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "tests/support/ObjectTestClasses.h"

namespace objtest
{
struct AwakeCall
{
    int instanceID;
    AwakeMode mode;
};

// Every awakening of a recording object, in call order.
std::vector<AwakeCall>& AwakeLog();
std::vector<int> AwakenedIds();
// The log as (instance ID, mode) pairs.
std::vector<std::pair<int, int>> AwakePairs();
// Awakening `trigger` deletes `victim` first (an awake that destroys a queued object).
void DestroyOnAwake(int trigger, int victim);
// Empties the log and forgets every DestroyOnAwake.
void ResetAwakeLog();
void RecordAwake(Object& object, AwakeMode mode);

#define OBJTEST_RECORDING_CLASS(Name, Base, Id)                                      \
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
OBJTEST_RECORDING_CLASS(PlayerSettings, GlobalGameManager, kClassID_PlayerSettings)
OBJTEST_RECORDING_CLASS(BuildSettings, GlobalGameManager, kClassID_BuildSettings)
OBJTEST_RECORDING_CLASS(GraphicsSettings, GlobalGameManager, kClassID_GraphicsSettings)
OBJTEST_RECORDING_CLASS(QualitySettings, GlobalGameManager, kClassID_QualitySettings)
OBJTEST_RECORDING_CLASS(NetworkManager, GlobalGameManager, kClassID_NetworkManager)
// Level managers.
OBJTEST_RECORDING_CLASS(RenderSettings, LevelGameManager, kClassID_RenderSettings)
OBJTEST_RECORDING_CLASS(LightmapSettings, LevelGameManager, kClassID_LightmapSettings)
// An asset and components that leave the common component bucket.
OBJTEST_RECORDING_CLASS(Texture2D, NamedObject, kClassID_Texture2D)
OBJTEST_RECORDING_CLASS(Rigidbody, Component, kClassID_Rigidbody)
OBJTEST_RECORDING_CLASS(Animator, Component, kClassID_Animator)
#undef OBJTEST_RECORDING_CLASS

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

// A named asset with references: to a texture (another asset) and to itself.
class Material : public NamedObject
{
    REGISTER_CLASS(Material, NamedObject, kClassID_Material);
    DECLARE_OBJECT_SERIALIZE();
public:
    Material(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override { RecordAwake(*this, mode); }

    PPtr<Object> m_Texture;
    PPtr<Object> m_Self;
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

// Registers the classes above on top of EnsureTestClassesRegistered, once per process, and
// builds the class tables.
void EnsureRecordingStandInsRegistered();
} // namespace objtest

// The binding rules the scene wrappers follow, over the started player: a call is looked up once
// by its signature text and every member using it shares its slot; value arguments go by copy.
// Particle systems over recording doubles of their internal calls: the systems below a system
// and the withChildren forms of Play, Clear and Simulate.
#include <gtest/gtest.h>
#include <list>
#include <string>
#include <vector>
#include "scripting/engine/Camera.h"
#include "scripting/engine/Light.h"
#include "talvex/TalvexCalls.h"
#include "talvex/TalvexRuntime.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/LiveEngine.h"

namespace scenewrapperstest
{
using KyrelEngine::Camera;
using KyrelEngine::GameObject;
using KyrelEngine::ParticleSystem;
using KyrelEngine::Transform;

class SceneWrappers : public LiveObjectsTest
{
protected:
    GameObject* MakeObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = KyrelEngine::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(gameObject);
        if (parent != nullptr)
            KyrelEngine::Transform_SetParent(KyrelEngine::GameObject_get_transform(gameObject), KyrelEngine::GameObject_get_transform(parent));
        return gameObject;
    }
    ParticleSystem* AddSystem(GameObject* gameObject)
    {
        return TalvexCast<ParticleSystem>(KyrelEngine::GameObject_AddComponent(gameObject, TalvexStringNew("ParticleSystem")));
    }
};

// Registers a double under a name and puts the earlier function back afterwards.
class ScopedInternalCall
{
public:
    ScopedInternalCall(const char* name, const void* function) : m_Name(name), m_Earlier(TalvexLookupInternalCall(name))
    {
        TalvexAddInternalCall(name, function);
    }
    ~ScopedInternalCall() { TalvexAddInternalCall(m_Name, m_Earlier); }
    ScopedInternalCall(const ScopedInternalCall&) = delete;
    ScopedInternalCall& operator=(const ScopedInternalCall&) = delete;

private:
    const char* m_Name;
    const void* m_Earlier;
};

bool AlwaysTrue(TalvexObject*) { return true; }
TalvexObject* NoTransform(TalvexObject*) { return nullptr; }

TEST_F(SceneWrappers, ACallIsLookedUpOnceAndItsMembersShareTheSlot)
{
    GameObject* gameObject = MakeObject("Eye");
    Camera* camera = static_cast<Camera*>(KyrelEngine::GameObject_AddComponent(gameObject, TalvexStringNew("Camera")));
    ASSERT_NE(nullptr, camera);
    KyrelEngine::Camera_set_fieldOfView(camera, 42.0f);

    // The full signature text finds the function registered under the bare name; the slot keeps it.
    using FieldOfViewBySignature = TalvexInternalCall<"KyrelEngine.Camera::get_fieldOfView()", float(TalvexObject*)>;
    ASSERT_EQ(nullptr, FieldOfViewBySignature::slot.function);
    EXPECT_EQ(42.0f, FieldOfViewBySignature::Call(camera));
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.Camera::get_fieldOfView"), FieldOfViewBySignature::slot.function);

    // Once a member has filled the slot, neither its next call nor another member of the same call
    // looks again: a function registered afterwards under the name is not reached.
    EXPECT_FALSE(KyrelEngine::Camera_get_orthographic(camera));
    {
        ScopedInternalCall replaced("KyrelEngine.Camera::get_orthographic", reinterpret_cast<const void*>(&AlwaysTrue));
        EXPECT_FALSE(KyrelEngine::Camera_get_orthographic(camera));
        EXPECT_FALSE(KyrelEngine::Camera_get_isOrthoGraphic(camera));
    }
    KyrelEngine::Camera_set_orthographic(camera, true);
    EXPECT_TRUE(KyrelEngine::Camera_get_isOrthoGraphic(camera));

    Transform* transform = KyrelEngine::GameObject_get_transform(gameObject);
    EXPECT_EQ(transform, KyrelEngine::Component_get_transform(camera));
    {
        ScopedInternalCall replaced("KyrelEngine.Component::InternalGetTransform", reinterpret_cast<const void*>(&NoTransform));
        EXPECT_EQ(transform, KyrelEngine::Component_InternalGetTransform(camera));
        EXPECT_EQ(transform, KyrelEngine::Component_get_transform(camera));
    }
}

TEST_F(SceneWrappers, ValueArgumentsGoByCopy)
{
    Camera* camera = static_cast<Camera*>(KyrelEngine::GameObject_AddComponent(MakeObject("Eye"), TalvexStringNew("Camera")));
    ASSERT_NE(nullptr, camera);
    const KyrelEngine::Rect asked{0.125f, 0.25f, 0.5f, 0.75f};
    KyrelEngine::Rect mine = asked;
    KyrelEngine::Camera_set_rect(camera, mine);
    const KyrelEngine::Rect back = KyrelEngine::Camera_get_rect(camera);
    EXPECT_EQ(0, memcmp(&asked, &back, sizeof(back)));
    EXPECT_EQ(0, memcmp(&asked, &mine, sizeof(mine)));
}

// ---- Particle systems over recording doubles ------------------------------------------------
std::vector<std::string>& ParticleCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}
std::string SystemName(TalvexObject* system)
{
    return TalvexStringToUtf8(KyrelEngine::Object_get_name(static_cast<KyrelEngine::Object*>(system)));
}
void RecordPlay(TalvexObject* system) { ParticleCalls().push_back("play " + SystemName(system)); }
void RecordClear(TalvexObject* system) { ParticleCalls().push_back("clear " + SystemName(system)); }
void RecordSimulate(TalvexObject* system, float t, bool restart)
{
    ParticleCalls().push_back("simulate " + SystemName(system) + " " + std::to_string(t).substr(0, 4) + (restart ? " restart" : ""));
}

class ParticleSystems : public SceneWrappers
{
protected:
    void SetUp() override
    {
        SceneWrappers::SetUp();
        m_Doubles.emplace_back("KyrelEngine.ParticleSystem::Internal_Play", reinterpret_cast<const void*>(&RecordPlay));
        m_Doubles.emplace_back("KyrelEngine.ParticleSystem::Internal_Clear", reinterpret_cast<const void*>(&RecordClear));
        m_Doubles.emplace_back("KyrelEngine.ParticleSystem::Internal_Simulate", reinterpret_cast<const void*>(&RecordSimulate));
        ParticleCalls().clear();
    }
    void TearDown() override
    {
        m_Doubles.clear();
        SceneWrappers::TearDown();
    }
    // A game object named after its system; no system when the name is in parentheses.
    ParticleSystem* Add(const char* name, GameObject* parent, GameObject** made = nullptr)
    {
        GameObject* gameObject = MakeObject(name, parent);
        if (made != nullptr)
            *made = gameObject;
        return name[0] == '(' ? nullptr : AddSystem(gameObject);
    }
    std::vector<std::string> Names(TalvexArrayOf<ParticleSystem*>* systems)
    {
        std::vector<std::string> names;
        for (intptr_t i = 0; systems != nullptr && i < intptr_t(systems->length); ++i)
            names.push_back(SystemName(TalvexArrayGet(systems, i)));
        return names;
    }
    std::list<ScopedInternalCall> m_Doubles;  // made in place: a copy would restore too early
};

TEST_F(ParticleSystems, TheSystemsBelowFollowTransformsThatEachCarryOne)
{
    // root -> a -> (b) -> c: c is cut off by b, which has no system.
    GameObject *root, *a, *b;
    ParticleSystem* system = Add("root", nullptr, &root);
    ASSERT_NE(nullptr, system);
    Add("a", root, &a);
    Add("(b)", a, &b);
    Add("c", b);
    EXPECT_EQ((std::vector<std::string>{"root", "a"}), Names(KyrelEngine::ParticleSystem_GetParticleSystems(system)));
    KyrelEngine::ParticleSystem_Play(system);
    KyrelEngine::ParticleSystem_Play(system, false);
    EXPECT_EQ((std::vector<std::string>{"play root", "play a", "play root"}), ParticleCalls());

    // root -> {a -> a1, b}: depth first, in child order.
    GameObject* other;
    ParticleSystem* tree = Add("top", nullptr, &other);
    GameObject* first;
    Add("first", other, &first);
    Add("second", other);
    Add("inner", first);
    EXPECT_EQ((std::vector<std::string>{"top", "first", "inner", "second"}), Names(KyrelEngine::ParticleSystem_GetParticleSystems(tree)));

    ParticleCalls().clear();
    KyrelEngine::ParticleSystem_Simulate(tree, 0.5f);
    KyrelEngine::ParticleSystem_Simulate(tree, 2.0f, false, false);
    KyrelEngine::ParticleSystem_Clear(tree);
    KyrelEngine::ParticleSystem_Clear(tree, false);
    EXPECT_EQ((std::vector<std::string>{"simulate top 0.50 restart", "simulate first 0.50 restart", "simulate inner 0.50 restart",
                                        "simulate second 0.50 restart", "simulate top 2.00", "clear top", "clear first", "clear inner",
                                        "clear second", "clear top"}),
              ParticleCalls());
}

TEST_F(ParticleSystems, ADestroyedSystemHasNoListAndItsWithChildrenFormsRaise)
{
    GameObject* root;
    ParticleSystem* system = Add("root", nullptr, &root);
    KyrelEngine::Object_DestroyImmediate(system);
    EXPECT_EQ(nullptr, KyrelEngine::ParticleSystem_GetParticleSystems(system));
    EXPECT_EQ(nullptr, KyrelEngine::ParticleSystem_GetParticleSystems(nullptr));
    EXPECT_EQ("NullReferenceException: ", liveengine::RaisedBy([&] { KyrelEngine::ParticleSystem_Play(system); }));
    EXPECT_EQ("NullReferenceException: ", liveengine::RaisedBy([&] { KyrelEngine::ParticleSystem_GetDirectParticleSystemChildrenRecursive(nullptr, TalvexList_New<ParticleSystem*>()); }));
    EXPECT_TRUE(ParticleCalls().empty());
}
} // namespace scenewrapperstest

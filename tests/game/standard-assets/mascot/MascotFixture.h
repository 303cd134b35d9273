#pragma once
// What the mascot suites share, on the started player: objects whose Animator plays a small
// controller of the mascot's four states (and the idle changer's flags, and a second layer), the
// input manager set by hand (axis values, keys, mouse buttons and position), and the level
// services replaced by a stand-in that records which level a script asks for. Scripts under test
// are added disabled and driven by calling their operations, so no frame runs them twice.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"

namespace mascottest
{
// The levels of a build as a script sees them; LoadLevel requests are recorded.
class LevelServices : public IScriptPlayerServices
{
public:
    int loaded = 0;
    int count = 1;
    int requested = -2;   // none yet
    int GetLoadedLevel() override { return loaded; }
    int GetLevelCount() override { return count; }
    float GetFixedDeltaTime() override { return 0.02f; }
    AsyncOperation* LoadLevelAsync(const char*, int index, bool, bool) override
    {
        requested = index;
        return nullptr;
    }
};

// Puts the stand-in in the player's place for a scope.
class ScopedLevelServices
{
public:
    explicit ScopedLevelServices(LevelServices& levels) : m_Player(GetScriptPlayerServices()) { SetScriptPlayerServices(&levels); }
    ~ScopedLevelServices() { SetScriptPlayerServices(&m_Player); }
    ScopedLevelServices(const ScopedLevelServices&) = delete;
    ScopedLevelServices& operator=(const ScopedLevelServices&) = delete;

private:
    IScriptPlayerServices& m_Player;
};

// Counts the jump-view messages the mascot controller sends its camera.
struct JumpViewCounter : KyrelEngine::TalvexBehaviour
{
    int32_t jumpViews;
    void setCameraPositionJumpView() { jumpViews += 1; }
    TALVEX_OBJECT(JumpViewCounter);
};
} // namespace mascottest

class MascotTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object at the origin with the named components, kept for the tear-down.
    KyrelEngine::GameObject* Make(const char* name, std::initializer_list<const char*> components = {});
    // A new object with an Animator playing the test controller (in "Idle") and the named
    // components.
    KyrelEngine::GameObject* MakeAnimated(const char* name, std::initializer_list<const char*> components = {});
    template<typename T>
    T* AddDisabled(KyrelEngine::GameObject* gameObject)
    {
        T* script = gameObject->AddComponent<T>();
        script->set_enabled(false);
        return script;
    }
    static KyrelEngine::Animator* ManagedAnimator(KyrelEngine::GameObject* gameObject);
    static Animator& NativeAnimator(KyrelEngine::GameObject* gameObject);
    // Makes the state (a full path) current on layer 0 at once, outside any transition.
    static void Enter(KyrelEngine::GameObject* gameObject, const char* state);
    // Starts a cross-fade of the given length from the current state to another.
    static void CrossFade(KyrelEngine::GameObject* gameObject, const char* state, float seconds);
    static int32_t CurrentState(KyrelEngine::GameObject* gameObject);
    static bool Flag(KyrelEngine::GameObject* gameObject, const char* name);
    static float LayerWeight(KyrelEngine::GameObject* gameObject, int layer);

    // Every axis of the name at the value (what GetAxis answers until a frame runs).
    static void SetAxis(const char* name, float value);
    static void Key(const char* keyName, bool down);
    static void MouseButton(int button, bool down);
    static void MousePosition(float x, float y);
    // Ends the input frame: keys pressed so far no longer count as pressed this frame.
    static void EndInputFrame();

    TalvexGCVector<KyrelEngine::Object*> m_Made;
    AnimatorController* m_Controller = nullptr;
    AnimationClip* m_Clip = nullptr;
};

#pragma once
// What the animator component suites share: the object model with transforms, renderers, clips,
// avatars, controllers and the Animator registered once, the animator manager on a manual
// clock, a script stand-in that answers the animator's callbacks, and builders of animated
// objects over built controllers and clips.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/Avatar/Avatar.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/Component/AnimatorManager.h"
#include "Runtime/Animator/Component/AnimatorOverrideController.h"
#include "Runtime/Animator/Component/AnimatorUpdate.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Physics/Interface/RootMotionData.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/TransformTestSupport.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"

namespace animatortest
{
// The manager's clock, set by hand.
struct ManualClock
{
    static float& Delta()
    {
        static float value = 0.0f;
        return value;
    }
    static float& Fixed()
    {
        static float value = 0.0f;
        return value;
    }
    static float& Real()
    {
        static float value = 0.0f;
        return value;
    }
    static float& Scale()
    {
        static float value = 1.0f;
        return value;
    }
    static void Install()
    {
        AnimatorClock clock;
        clock.deltaTime = [] { return Delta(); };
        clock.fixedDeltaTime = [] { return Fixed(); };
        clock.realDeltaTime = [] { return Real(); };
        clock.timeScale = [] { return Scale(); };
        SetAnimatorClock(clock);
        Delta() = 0.02f;
        Fixed() = 0.02f;
        Real() = 0.02f;
        Scale() = 1.0f;
    }
};

// A script on the animated object: says it has "OnAnimatorMove" and "OnAnimatorIK" when asked,
// records the calls, may take the builtin root motion as a body would, and runs an action on
// each callback.
class AnimatorScript : public Component
{
    REGISTER_CLASS(AnimatorScript, Component, 204);
public:
    AnimatorScript(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    uint32_t GetSupportedMessages() override { return (hasMove ? 64u : 0u) | (hasIK ? 128u : 0u); }
    // Says which callbacks the script has; its game object learns it anew.
    void Answer(bool move, bool ik)
    {
        hasMove = move;
        hasIK = ik;
        GetGameObject()->SetSupportedMessagesDirty();
    }

    bool hasMove = false;
    bool hasIK = false;
    bool takesBuiltin = false;
    int moves = 0;
    std::vector<int> ikLayers;
    std::vector<Vector3f> builtinDeltas;
    std::function<void()> onMove;
    std::function<void(int)> onIK;
};

// A user of a controller that counts what it hears.
class ControllerUser : public Object
{
    REGISTER_CLASS(ControllerUser, Object, 203);
public:
    ControllerUser(MemLabel label, ObjectCreationMode mode) : Object(label, mode), node(this) {}
    UserListNode node;
    int heard = 0;
    // Whether the watched controller still had its constant when the first message came.
    std::vector<bool> constantAtMessage;
    AnimatorController* watched = nullptr;
    // Whether the watched override controller still had its binding set when the first
    // message came.
    std::vector<bool> bindingsAtMessage;
    AnimatorOverrideController* watchedOverride = nullptr;
};

void RegisterAnimatorTestClasses();

// The texts logged during the capture, one line each (without where they were logged from).
inline std::string LoggedMessages(const ConsoleCapture& capture)
{
    std::string messages;
    for (const std::string& chunk : capture.Chunks())
        messages += chunk.substr(0, chunk.find('\n')) + "\n";
    return messages;
}

// A built controller: parameters, layers and state machines described as the builders take
// them, its clip list filled in slot order.
AnimatorController* NewController(const animatorbuilder::Controller& description, const std::vector<AnimationClip*>& clips,
                                  const char* name = "controller");
// A generic animator clip of streamed curves on transform paths: per binding its path, its
// attribute (1 position, 2 rotation, 3 scale) and one curve per component.
struct ClipCurve
{
    std::string path;
    int attribute = 1;
    std::vector<clipwriter::ScalarCurve> components;
};
// motionTo: when not null, the clip also carries root motion from the origin to there.
AnimationClip* NewMuscleClip(const char* name, float stopTime, const std::vector<ClipCurve>& curves, bool loop = true,
                             const Vector3f* motionTo = nullptr);
// An avatar over the hierarchy (human when the map is given), built into the avatar's allocator.
Avatar* NewAvatar(const std::vector<animatorbuilder::Transform>& hierarchy, const animatorbuilder::HumanMap* human = nullptr);
// The game objects of a hierarchy (the first the root), made active; returns the root.
GameObject& MakeHierarchy(const std::vector<animatorbuilder::Transform>& hierarchy);
// A one-state controller playing the clip.
animatorbuilder::Controller OneStateController();
// Curves of a linear move from a to b over duration.
ClipCurve MoveCurve(const std::string& path, const Vector3f& a, const Vector3f& b, float duration);
// Curves of a turn about y from 0 to angle over duration.
ClipCurve TurnCurve(const std::string& path, float angle, float duration);

class AnimatorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A named active game object with a Transform (under the parent when given).
    GameObject& MakeObject(const char* name, Transform* parent = nullptr, bool active = true);
    // An Animator added to the object with the controller and avatar (null for none), awakened.
    Animator& AddAnimator(GameObject& gameObject, RuntimeAnimatorController* controller, Avatar* avatar = nullptr,
                          const std::function<void(Animator&)>& before = nullptr);
    AnimatorScript& AddScript(GameObject& gameObject);
    rendertest::TestRenderer& AddRenderer(GameObject& gameObject);
    ControllerUser* NewUser();
    // Objects made by the test outside game objects (clips, controllers, avatars): deleted at the end.
    template<class T> T* Keep(T* object)
    {
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }

private:
    std::vector<int> m_Assets;
};
} // namespace animatortest

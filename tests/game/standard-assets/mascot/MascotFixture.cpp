/*
 * Builds the small animated world the mascot tests run in and drives its input by hand. SetUp
 * starts the engine and makes one still clip and one controller in memory; MakeAnimated binds that
 * controller to new objects, and Enter and CrossFade then put them in a chosen state without time
 * passing. Objects from Make are listed in m_Made, which TearDown destroys before the controller
 * and clip they use. The input helpers write straight into the engine's global input manager, so
 * TearDown also has to put that back for the next test.
 */
#include "tests/game/standard-assets/mascot/MascotFixture.h"
#include <cstring>
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/ScriptMembers.h"
#include "tests/support/LiveEngine.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"

TALVEX_CLASS(mascottest::JumpViewCounter, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "MascotTests", "JumpViewCounter", kTalvexTypeAttrPublic)
{
    TALVEX_FIELDS(kTalvexFieldPublic, jumpViews);
    // Listing the method lets it be reached by name, which is how a message sent to the camera
    // object arrives here.
    TALVEX_METHODS(kTalvexMethodPrivate, setCameraPositionJumpView);
}

namespace
{
namespace KE = KyrelEngine;
namespace ab = animatorbuilder;

::testing::Environment* const s_MascotEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// The mascot's four states on the base layer, the idle changer's flags taking idle to
// locomotion (next) and back (back), and a facial layer of one state.
ab::Controller MascotDescription()
{
    using namespace MascotNames;
    ab::Controller description;
    for (const char* name : {kSpeedParameter, kDirectionParameter, kJumpHeightParameter, kGravityControlParameter})
        description.parameters.push_back({name, stridex::kFloatType});
    for (const char* name : {kJumpParameter, kRestParameter, kNextFlag, kBackFlag})
        description.parameters.push_back({name, stridex::kBoolType});
    ab::Layer face;
    // An index into description.stateMachines, so it depends on the order of the list at the end:
    // the main machine at 0 and the faces at 1. The layer starts with no weight, and LayerWeight
    // reads what a script makes of it.
    face.stateMachine = 1;
    face.weight = 0.0f;
    description.layers = {ab::Layer(), face};
    ab::StateMachine machine;
    // The order fixes the indices that the transitions below use: idle is 0 and locomotion is 1.
    for (const char* name : {kIdleStateName, kLocomotionStateName, kJumpStateName, kRestStateName})
    {
        ab::State state;
        state.name = name;
        state.motions = {ab::Motion::Clip(1)};
        machine.states.push_back(state);
    }
    ab::Transition toLocomotion;
    toLocomotion.destination = 1;
    toLocomotion.conditions = {ab::Condition{stridex::animation::kConditionIf, kNextFlag}};
    machine.states[0].transitions = {toLocomotion};
    ab::Transition toIdle;
    toIdle.destination = 0;
    toIdle.conditions = {ab::Condition{stridex::animation::kConditionIf, kBackFlag}};
    // No transition leads into or out of the jump and rest states, so setting their flags moves
    // nothing by itself and a test can read the flags back; tests get there through Enter.
    machine.states[1].transitions = {toIdle};
    ab::StateMachine faces;
    ab::State smile;
    smile.name = "Smile";
    smile.motions = {ab::Motion::Clip(1)};
    faces.states = {smile};
    description.stateMachines = {machine, faces};
    return description;
}

// Enter compares this hash with the nameHash the animator reports, so callers must pass the name
// in the form the engine hashes. The cast matches the signed hashes of the script-facing calls.
int32_t MascotHash(const char* name) { return int32_t(stridex::ComputeCRC32(name, strlen(name))); }
} // namespace

void MascotTest::SetUp()
{
    std::string text;
    // A failed start ends SetUp here, before the clip and controller are made, which is the case
    // TearDown's null checks cover.
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    m_Clip = clipwriter::MakeStillClip("still");
    m_Controller = static_cast<AnimatorController*>(CreateObjectByClassId(kClassID_AnimatorController, 0, kMemBaseObject, kCreateObjectDefault));
    // Built with the controller's own allocator, so the data belongs to the object that will hold
    // it.
    m_Controller->SetController(ab::BuildController(MascotDescription(), m_Controller->GetAllocator()), 4096);
    // Five entries for the five single-clip states, the four of the mascot and the smile, all
    // sharing the one still clip.
    m_Controller->GetClips() = {PPtr<AnimationClip>(m_Clip), PPtr<AnimationClip>(m_Clip), PPtr<AnimationClip>(m_Clip),
                                PPtr<AnimationClip>(m_Clip), PPtr<AnimationClip>(m_Clip)};
    m_Controller->AwakeAfterLoad(kDidLoadFromDisk);
}

void MascotTest::TearDown()
{
    // The order is from user to used: objects with animators first, then the controller, then the
    // clip it points to.
    for (KE::Object* object : m_Made)
        KE::Object::DestroyImmediate(object);
    m_Made.clear();
    if (m_Controller != nullptr)
        DestroyObjectChecked(m_Controller);
    if (m_Clip != nullptr)
        DestroyObjectChecked(m_Clip);
    InputManager& input = GetInputManager();
    // The input manager outlives the test, so a key left down would be held in the next one. A
    // test that presses a key not listed here must release it or add it.
    for (const char* key : {"up", "down", "space", "left alt", "left cmd", "left ctrl", "mouse 0", "mouse 1", "mouse 2"})
        input.SetKeyState(StringToKey(key), false);
    // Ends the frame so that the releases just made are not seen as fresh ones by the next test;
    // the axes set through SetAxis are reset after it.
    input.InputEndFrame();
    input.ResetInputAxes();
    input.SetMousePosition(Vector2f(0.0f, 0.0f));
}

KE::GameObject* MascotTest::Make(const char* name, std::initializer_list<const char*> components)
{
    KE::GameObject* gameObject = KE::GameObject::New(name);
    // Registered before any component is added, so the object is cleaned up whatever happens next.
    m_Made.push_back(gameObject);
    for (const char* component : components)
        gameObject->AddComponent(component);
    return gameObject;
}

KE::GameObject* MascotTest::MakeAnimated(const char* name, std::initializer_list<const char*> components)
{
    KE::GameObject* gameObject = Make(name, {"Animator"});
    for (const char* component : components)
        gameObject->AddComponent(component);
    Animator& animator = NativeAnimator(gameObject);
    animator.SetRuntimeAnimatorController(m_Controller);
    // Binds at once, without waiting for a frame, because Enter and LayerWeight need the
    // controller's memory. The check is an EXPECT since a fatal assertion cannot be used in a
    // function that returns a value.
    animator.CreateBindings();
    EXPECT_TRUE(animator.HasMemory());
    return gameObject;
}

KE::Animator* MascotTest::ManagedAnimator(KE::GameObject* gameObject)
{
    return gameObject->GetComponent<KE::Animator>();
}

Animator& MascotTest::NativeAnimator(KE::GameObject* gameObject)
{
    // Dereferences without a check, so the object must have an Animator.
    return *ScriptingObjectToObject<Animator>(ManagedAnimator(gameObject));
}

void MascotTest::Enter(KE::GameObject* gameObject, const char* state)
{
    KE::Animator* animator = ManagedAnimator(gameObject);
    animator->Play(MascotHash(state), 0, 0.0f);
    // Play only requests the state; an update of zero seconds applies it without advancing the
    // animation. The checks after it confirm both the state and that no transition is left over.
    animator->Update(0.0f);
    ASSERT_EQ(CurrentState(gameObject), MascotHash(state));
    ASSERT_FALSE(animator->IsInTransition(0));
}

void MascotTest::CrossFade(KE::GameObject* gameObject, const char* state, float seconds)
{
    KE::Animator* animator = ManagedAnimator(gameObject);
    animator->CrossFade(MascotHash(state), seconds, 0, 0.0f);
    // Starts the fade without progressing it, so the object stays in transition and CurrentState
    // still gives the state being left.
    animator->Update(0.0f);
    ASSERT_TRUE(animator->IsInTransition(0));
}

int32_t MascotTest::CurrentState(KE::GameObject* gameObject)
{
    KE::AnimatorStateInfo info = ManagedAnimator(gameObject)->GetCurrentAnimatorStateInfo(0);
    return info.nameHash();
}

bool MascotTest::Flag(KE::GameObject* gameObject, const char* name)
{
    return ManagedAnimator(gameObject)->GetBool(name);
}

float MascotTest::LayerWeight(KE::GameObject* gameObject, int layer)
{
    // Reads the weight the animator evaluates with. The object needs bound memory, and the layer
    // index is not range checked: 0 is the base and 1 the face.
    return NativeAnimator(gameObject).GetEvaluationData().m_AvatarMemory->m_ControllerMemory->m_LayerWeights[layer];
}

void MascotTest::SetAxis(const char* name, float value)
{
    // Goes on after a match because several axes may share a name. Both values are set so that
    // smoothed and raw reads agree; an unknown name changes nothing.
    for (InputAxis& axis : GetInputManager().GetAxes())
        if (axis.m_Name == name)
        {
            axis.value = value;
            axis.rawValue = value;
        }
}

void MascotTest::Key(const char* keyName, bool down) { GetInputManager().SetKeyState(StringToKey(keyName), down); }
// Mouse buttons are keys named "mouse 0" for left, "mouse 1" for right and "mouse 2" for middle.
void MascotTest::MouseButton(int button, bool down) { GetInputManager().SetKeyState(StringToKey("mouse " + std::to_string(button)), down); }
void MascotTest::MousePosition(float x, float y) { GetInputManager().SetMousePosition(Vector2f(x, y)); }
// Held keys stay down across this call; only the record of what was pressed or released in the
// frame is cleared.
void MascotTest::EndInputFrame() { GetInputManager().InputEndFrame(); }

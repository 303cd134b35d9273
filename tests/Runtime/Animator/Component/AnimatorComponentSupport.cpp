/*
 * Builds the small world that animator component tests run in and takes it down again. Class
 * registration happens once per process, while message handlers and the manual clock are set up
 * before each test. The handlers record what script and controller user objects receive, and run
 * hooks a test may have set. Builder functions turn short descriptions into controllers, clips,
 * avatars and object trees. Teardown works from scene objects to assets to whatever remains, so
 * one test's objects do not reach the next.
 */
#include "tests/Runtime/Animator/Component/AnimatorComponentSupport.h"
#include "Runtime/Animator/ClipMuscleValues.h"
#include "Runtime/BaseClasses/DestroyObject.h"

namespace animatortest
{
IMPLEMENT_CLASS(AnimatorScript)
IMPLEMENT_CLASS(ControllerUser)

namespace
{
// Handlers receive a plain Object. The downcast holds because StartMessages registers each handler
// for the one class it casts to.
void ScriptMove(Object* receiver, int, const MessagePayload&)
{
    AnimatorScript& script = *static_cast<AnimatorScript*>(receiver);
    ++script.moves;
    if (script.onMove)
        script.onMove();
}

void ScriptIK(Object* receiver, int, const MessagePayload& payload)
{
    AnimatorScript& script = *static_cast<AnimatorScript*>(receiver);
    // The layer is recorded before the hook runs, so the hook already sees its own call in the
    // list.
    script.ikLayers.push_back(payload.GetInt());
    if (script.onIK)
        script.onIK(payload.GetInt());
}

void ScriptBuiltinMove(Object* receiver, int, const MessagePayload& payload)
{
    AnimatorScript& script = *static_cast<AnimatorScript*>(receiver);
    RootMotionData* motion = payload.GetRootMotion();
    // A script that declines returns before touching the data, so handled keeps the value the
    // sender gave it.
    if (!script.takesBuiltin || motion == nullptr)
        return;
    script.builtinDeltas.push_back(motion->deltaPosition);
    motion->handled = true;
}

void UserHeard(Object* receiver, int, const MessagePayload&)
{
    ControllerUser& user = *static_cast<ControllerUser*>(receiver);
    ++user.heard;
    // Only the first message: the base part of a dying controller sends one more, when the
    // controller part is gone.
    if (user.watched != nullptr)
        user.constantAtMessage.push_back(user.watched->GetAsset() != nullptr);
    user.watched = nullptr;
    if (user.watchedOverride != nullptr)
        user.bindingsAtMessage.push_back(user.watchedOverride->HasBindingSet());
    user.watchedOverride = nullptr;
}

// Handlers are registered after the message system is initialized and before the tables are built
// from them. A handler added after the last call would not be in those tables.
void StartMessages()
{
    InitializeMessageHandler();
    Renderer::InitializeClass();
    Animator::InitializeClass();
    AnimatorController::InitializeClass();
    AnimatorOverrideController::InitializeClass();
    RegisterMessageHandler(AnimatorScript::kClassID, kOnAnimatorMove, &ScriptMove, kMessageArgNone);
    RegisterMessageHandler(AnimatorScript::kClassID, kOnAnimatorIK, &ScriptIK, kMessageArgInt);
    RegisterMessageHandler(AnimatorScript::kClassID, kOnAnimatorMoveBuiltin, &ScriptBuiltinMove, kMessageArgRootMotion);
    RegisterMessageHandler(ControllerUser::kClassID, kOnDidModifyAnimatorController, &UserHeard, kMessageArgNone);
    RegisterMessageHandler(xformtest::Recorder::kClassID, kOnTransformChanged, &xformtest::Recorder::HandleMessage, kMessageArgInt);
    BuildMessageHandlerTables();
}
} // namespace

void RegisterAnimatorTestClasses()
{
    // A static local is initialized once, so later calls skip the lambda and no class is
    // registered twice.
    static const bool registered = [] {
        SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(rendertest::TestRenderer::kClassID, &rendertest::TestRenderer::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(NamedObject::kClassID, &NamedObject::RegisterClass, nullptr, nullptr, nullptr);
        AnimationClip::RegisterClassCallbacks();
        Avatar::RegisterClassCallbacks();
        AnimatorController::RegisterClassCallbacks();
        AnimatorOverrideController::RegisterClassCallbacks();
        SetClassCallbacks(Animator::kClassID, &Animator::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(AnimatorScript::kClassID, &AnimatorScript::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(ControllerUser::kClassID, &ControllerUser::RegisterClass, nullptr, nullptr, nullptr);
        xformtest::EnsureTransformTestEnvironment();
        // Comes after the callbacks above, since the tables are built from the classes known by
        // then.
        BuildClassTables();
        // NewMuscleClip hashes binding paths with this CRC.
        stridex::InitializeCRC32Table();
        stridex::animation::InitializeClipMuscleNames();
        return true;
    }();
    (void)registered;
}

// Makes a controller the way loading would: the constant and the clip list are filled first and
// the awake call comes last, so it finds both in place.
AnimatorController* NewController(const animatorbuilder::Controller& description, const std::vector<AnimationClip*>& clips, const char* name)
{
    AnimatorController* controller =
        static_cast<AnimatorController*>(CreateObjectByClassId(kClassID_AnimatorController, 0, kMemBaseObject, kCreateObjectDefault));
    controller->SetName(name);
    // The constant is built in the controller's own allocator, so its memory belongs to the
    // controller that uses it.
    controller->SetController(animatorbuilder::BuildController(description, controller->GetAllocator()), 4096);
    for (AnimationClip* clip : clips)
        controller->GetClips().push_back(PPtr<AnimationClip>(clip));
    controller->AwakeAfterLoad(kDidLoadFromDisk);
    return controller;
}

// Builds a generic clip whose curves are all streamed. Bound curves come first, in the order
// given, and the optional seven motion curves follow. Streamed curves and deltas are appended in
// step, so one index serves both. With motionTo set, stopTime must not be zero, because the slopes
// divide by it.
AnimationClip* NewMuscleClip(const char* name, float stopTime, const std::vector<ClipCurve>& curves, bool loop, const Vector3f* motionTo)
{
    AnimationClip* clip = clipwriter::NewClip(name);
    clipwriter::MuscleClipLayout layout;
    layout.startTime = 0.0f;
    layout.stopTime = stopTime;
    layout.loopTime = loop;
    std::vector<const clipwriter::ScalarCurve*> streamed;
    for (const ClipCurve& curve : curves)
    {
        stridex::ValueConstant binding;
        // An empty path gets ID 0 without hashing; other paths are bound by their CRC-32.
        binding.m_ID = curve.path.empty() ? 0 : stridex::ComputeCRC32(curve.path.c_str());
        binding.m_TypeID = uint32_t(curve.attribute);
        // Attribute 2, as TurnCurve sets it, is a quaternion with four components. Any other value
        // is treated as a position.
        binding.m_Type = curve.attribute == 2 ? stridex::kQuaternionType : stridex::kPositionType;
        layout.bindings.push_back(binding);
        for (const clipwriter::ScalarCurve& component : curve.components)
        {
            // Only the address is kept, so the caller's curves must stay alive and unmoved until
            // SetClipCurves has run.
            streamed.push_back(&component);
            layout.deltas.push_back({component.Evaluate(0.0f), component.Evaluate(stopTime)});
        }
    }
    // Declared outside the branch because streamed points into it until SetClipCurves is called.
    std::vector<clipwriter::ScalarCurve> motion;
    if (motionTo != nullptr)
    {
        // T moves linearly, Q stays the identity; the curves follow the bound ones.
        const float to[7] = {motionTo->x, motionTo->y, motionTo->z, 0.0f, 0.0f, 0.0f, 1.0f};
        const float from[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 7; ++i)
        {
            clipwriter::ScalarCurve curve;
            Keyframe first(0.0f, from[i]), last(stopTime, to[i]);
            // Equal slopes at both keys make the cubic a straight line. Moving from 0 to 2 in 0.5
            // seconds gives 4, and components that do not change get 0.
            first.inSlope = first.outSlope = last.inSlope = last.outSlope = (to[i] - from[i]) / stopTime;
            curve.AddKey(first);
            curve.AddKey(last);
            motion.push_back(curve);
        }
        // Slots start at -1, no curve, and only the seven motion slots are then filled.
        layout.indexArray.assign(stridex::animation::kClipMuscleValueCount, -1);
        // A second loop, because adding to motion can move its elements. Pointers taken during the
        // first loop would dangle.
        for (int i = 0; i < 7; ++i)
        {
            // The size before the push is the index the new curve gets. After one position curve
            // with 3 components, the motion slots map to 3 through 9.
            layout.indexArray[size_t(stridex::animation::kMotionTX + i)] = int32_t(streamed.size());
            streamed.push_back(&motion[size_t(i)]);
            layout.deltas.push_back({from[i], to[i]});
        }
        layout.motionStopX.t = {motionTo->x, motionTo->y, motionTo->z, 0.0f};
    }
    clipwriter::SetClipCurves(layout, streamed, {}, {}, 0.0f);
    clipwriter::SetMuscleClip(*clip, layout, AnimationClip::kGeneric);
    return clip;
}

Avatar* NewAvatar(const std::vector<animatorbuilder::Transform>& hierarchy, const animatorbuilder::HumanMap* human)
{
    Avatar* avatar = static_cast<Avatar*>(CreateObjectByClassId(kClassID_Avatar, 0, kMemBaseObject, kCreateObjectDefault));
    avatar->SetConstant(animatorbuilder::BuildAvatar(hierarchy, human, avatar->GetAllocator()), 4096);
    return avatar;
}

// Creates one object per node and returns the first. A parent must come before its children, since
// it is looked up among the objects already made, and a negative parent makes a root. The list
// must not be empty.
GameObject& MakeHierarchy(const std::vector<animatorbuilder::Transform>& hierarchy)
{
    std::vector<GameObject*> made;
    for (const animatorbuilder::Transform& node : hierarchy)
    {
        Transform* parent = node.parent >= 0 ? made[size_t(node.parent)]->GetTransform() : nullptr;
        GameObject& gameObject = xformtest::MakeGameObject(node.name.c_str(), parent);
        // Only the translation is applied; a node's rotation and scale do not reach the object.
        gameObject.GetTransform()->SetLocalPosition(Vector3f(node.local.t.x, node.local.t.y, node.local.t.z));
        made.push_back(&gameObject);
    }
    return *made.front();
}

// The smallest useful description: one layer, one state machine and one state, named "play", with
// a single clip motion. Callers can adjust the returned copy before passing it to NewController.
animatorbuilder::Controller OneStateController()
{
    animatorbuilder::Controller description;
    description.layers = {animatorbuilder::Layer()};
    animatorbuilder::StateMachine machine;
    animatorbuilder::State state;
    state.name = "play";
    state.motions = {animatorbuilder::Motion::Clip(1)};
    machine.states = {state};
    description.stateMachines = {machine};
    return description;
}

namespace
{
// Straight line from a to b, made by giving both keys the line's slope: 1 to 3 in 2 seconds is
// slope 1. The duration must not be zero.
clipwriter::ScalarCurve Line(float a, float b, float duration)
{
    clipwriter::ScalarCurve curve;
    Keyframe first(0.0f, a), last(duration, b);
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = (b - a) / duration;
    curve.AddKey(first);
    curve.AddKey(last);
    return curve;
}
} // namespace

// The components go in as x, y, z, the order in which NewMuscleClip streams them under a single
// position binding.
ClipCurve MoveCurve(const std::string& path, const Vector3f& a, const Vector3f& b, float duration)
{
    ClipCurve curve;
    curve.path = path;
    curve.attribute = 1;
    curve.components = {Line(a.x, b.x, duration), Line(a.y, b.y, duration), Line(a.z, b.z, duration)};
    return curve;
}

// Turn about the y axis at constant speed, as quaternion curves (0, sin, 0, cos) of half the
// angle. Each key carries the exact derivative as its slope, so the cubics between keys stay close
// to the true rotation.
ClipCurve TurnCurve(const std::string& path, float angle, float duration)
{
    ClipCurve curve;
    curve.path = path;
    curve.attribute = 2;
    curve.components.resize(4);
    // Nine keys make eight equal steps. For a half turn, the middle key has a half angle of 45
    // degrees, so y and w are both 0.707.
    const int keys = 9;
    for (int i = 0; i < keys; ++i)
    {
        const float t = duration * float(i) / float(keys - 1);
        const float half = 0.5f * angle * t / duration;
        const float rate = 0.5f * angle / duration;
        const float values[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
        const float slopes[4] = {0.0f, rate * std::cos(half), 0.0f, -rate * std::sin(half)};
        for (int c = 0; c < 4; ++c)
        {
            Keyframe key(t, values[c]);
            key.inSlope = key.outSlope = slopes[c];
            curve.components[size_t(c)].AddKey(key);
        }
    }
    return curve;
}

void AnimatorTest::SetUp()
{
    RegisterAnimatorTestClasses();
    StartMessages();
    ManualClock::Install();
}

void AnimatorTest::TearDown()
{
    // Ids are collected rather than pointers, because destroying one object can take others in the
    // list with it. Each id is looked up again before use.
    std::vector<int> leftovers;
    FindAllObjectIdsOfClass(GameObject::kClassID, &leftovers, false);
    for (int instanceID : leftovers)
        if (GameObject* gameObject = static_cast<GameObject*>(FindObjectById(instanceID)))
            if (gameObject->GetTransform() == nullptr || gameObject->GetTransform()->GetParent() == nullptr)
                DestroyGameObjectHierarchy(*gameObject);
    // Assets go after the scene objects, so no animator is left that still uses them.
    for (int instanceID : m_Assets)
        DeleteObject(FindObjectById(instanceID));
    m_Assets.clear();
    leftovers.clear();
    // Asking for the base class sweeps up what the two passes above left behind.
    FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
    for (int instanceID : leftovers)
        DeleteObject(FindObjectById(instanceID));
    AnimatorManager::Cleanup();
    // Puts a default clock back in place of the manual one that SetUp installed.
    SetAnimatorClock(AnimatorClock());
}

GameObject& AnimatorTest::MakeObject(const char* name, Transform* parent, bool active)
{
    return xformtest::MakeGameObject(name, parent, false, active);
}

// Order matters here: fields are reset first, then controller and avatar are set, then the test's
// hook runs, and only then is the component attached and awakened. The hook can therefore change
// settings that must be in place before the animator wakes.
Animator& AnimatorTest::AddAnimator(GameObject& gameObject, RuntimeAnimatorController* controller, Avatar* avatar,
                                    const std::function<void(Animator&)>& before)
{
    Animator* animator = static_cast<Animator*>(xformtest::NewComponent(kClassID_Animator));
    animator->ResetFields();
    animator->SetRuntimeAnimatorController(controller);
    animator->SetAvatar(avatar);
    // An empty std::function throws when called, so the hook is tested first.
    if (before)
        before(*animator);
    gameObject.AttachComponent(*animator);
    animator->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return *animator;
}

AnimatorScript& AnimatorTest::AddScript(GameObject& gameObject)
{
    AnimatorScript* script = static_cast<AnimatorScript*>(xformtest::NewComponent(AnimatorScript::kClassID));
    gameObject.AttachComponent(*script);
    // The set of messages the object supports has to be worked out again, now that the script's
    // handlers apply to it.
    gameObject.SetSupportedMessagesDirty();
    return *script;
}

rendertest::TestRenderer& AnimatorTest::AddRenderer(GameObject& gameObject)
{
    return static_cast<rendertest::TestRenderer&>(xformtest::AddComponent(gameObject, rendertest::TestRenderer::kClassID));
}

ControllerUser* AnimatorTest::NewUser()
{
    return Keep(static_cast<ControllerUser*>(CreateObjectByClassId(ControllerUser::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
}
} // namespace animatortest

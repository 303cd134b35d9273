// The mascot's rigid-body control, its input set by hand and its animator's state chosen by the
// test: motion from the axes, jumps and rest requests by state, the capsule following the jump
// curves, gravity, and what a missing part raises.
#include <cmath>
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/mascot/MascotControl.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/Physics.h"
#include "tests/game/standard-assets/mascot/MascotFixture.h"
#include "tests/support/LiveEngine.h"

namespace mascotcontroltests
{
using namespace KyrelEngine;
using namespace StandardAssets;
using namespace MascotNames;
// The script-facing classes over the engine's own of the same names.
using KyrelEngine::Animator;
using KyrelEngine::AnimationClip;
using KyrelEngine::BoxCollider;
using KyrelEngine::CapsuleCollider;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::Transform;
namespace
{
// Away from the bundled level's objects, near enough to the origin for a step's fine motion.
constexpr Vector3 kPlace{-40.0f, 0.0f, 40.0f};
constexpr float kCapsuleHeight = 1.6f;
constexpr Vector3 kCapsuleCentre{0.0f, 0.8f, 0.0f};

class MascotControl : public MascotTest
{
protected:
    // The mascot standing at the place plus `lift`, with a tagged camera that counts jump views.
    MascotControlScriptWithRgidBody* MakeMascot(float lift = 0.0f, bool withCamera = true)
    {
        if (withCamera)
        {
            GameObject* camera = Make("Mascot Camera");
            camera->set_tag(Literal<kCameraTag>());
            m_Views = camera->AddComponent<mascottest::JumpViewCounter>();
        }
        m_Mascot = MakeAnimated("Mascot", {"CapsuleCollider", "Rigidbody"});
        m_Mascot->transform()->set_position(kPlace + Vector3{0.0f, lift, 0.0f});
        CapsuleCollider* capsule = m_Mascot->GetComponent<CapsuleCollider>();
        capsule->set_height(kCapsuleHeight);
        capsule->set_center(kCapsuleCentre);
        capsule->set_radius(0.3f);
        MascotControlScriptWithRgidBody* script = AddDisabled<MascotControlScriptWithRgidBody>(m_Mascot);
        script->MascotControlScriptWithRgidBody::Start();
        return script;
    }
    // A wide slab whose top lies `depth` below the ray's start, a unit above the mascot's origin.
    void GroundBelowRayStart(float depth)
    {
        if (m_Ground == nullptr)
        {
            m_Ground = Make("Mascot Ground", {"BoxCollider"});
            m_Ground->GetComponent<BoxCollider>()->set_size(Vector3{20.0f, 1.0f, 20.0f});
        }
        const Vector3 origin = m_Mascot->transform()->position() + Vector3::up();
        m_Ground->transform()->set_position(origin - Vector3{0.0f, depth + 0.5f, 0.0f});
    }
    Vector3 MascotPosition() { return m_Mascot->transform()->position() - kPlace; }
    ::Rigidbody& Body() { return *ScriptingObjectToObject<::Rigidbody>(m_Mascot->GetComponent<KyrelEngine::Rigidbody>()); }
    float Height() { return m_Mascot->GetComponent<CapsuleCollider>()->height(); }
    Vector3 Centre() { return m_Mascot->GetComponent<CapsuleCollider>()->center(); }
    void SetCurve(const char* parameter, float value) { ManagedAnimator(m_Mascot)->SetFloat(parameter, value); }

    GameObject* m_Mascot = nullptr;
    GameObject* m_Ground = nullptr;
    mascottest::JumpViewCounter* m_Views = nullptr;
};

TEST_F(MascotControl, TheVerticalAxisMovesAlongTheFacingScaledOnlyBeyondATenth)
{
    // Speeds in units per second along the mascot's facing (+x after a quarter turn).
    const struct
    {
        float v;
        float speed;
    } cases[] = {{0.05f, 0.05f}, {0.1f, 0.1f}, {-0.1f, -0.1f}, {0.5f, 3.5f}, {-0.5f, -1.0f}, {0.0f, 0.0f}};
    MascotControlScriptWithRgidBody* script = MakeMascot();
    Transform* transform = m_Mascot->transform();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.v);
        transform->set_position(kPlace);
        transform->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
        SetAxis(kVerticalAxis, c.v);
        // Ten fixed steps of 0.02 s.
        for (int i = 0; i < 10; ++i)
            script->FixedUpdate();
        EXPECT_NEAR(MascotPosition().x / 0.2f, c.speed, 1e-3f);
        EXPECT_NEAR(MascotPosition().z, 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(ManagedAnimator(m_Mascot)->GetFloat(Literal<kSpeedParameter>()), c.v);
    }
    EXPECT_FLOAT_EQ(NativeAnimator(m_Mascot).GetSpeed(), 1.5f);
}

TEST_F(MascotControl, TheHorizontalAxisTurnsTwoDegreesAStepAndIsTheDirection)
{
    MascotControlScriptWithRgidBody* script = MakeMascot();
    SetAxis(kHorizontalAxis, -0.5f);
    for (int i = 0; i < 3; ++i)
        script->FixedUpdate();
    EXPECT_NEAR(m_Mascot->transform()->eulerAngles().y, 357.0f, 1e-3f);
    EXPECT_FLOAT_EQ(ManagedAnimator(m_Mascot)->GetFloat(Literal<kDirectionParameter>()), -0.5f);
}

TEST_F(MascotControl, AJumpPressJumpsFromLocomotionOnlyAndAsksForRestWhenIdle)
{
    const struct
    {
        const char* state;
        const char* crossFadeTo;   // non-null: the press comes during a transition
        bool jumps;
        bool rests;
    } cases[] = {{kLocomotionState, nullptr, true, false}, {kLocomotionState, kIdleState, false, false}, {kIdleState, nullptr, false, true},
                 {kJumpState, kLocomotionState, false, false}, {kRestState, kIdleState, false, false}};
    MascotControlScriptWithRgidBody* script = MakeMascot();
    Animator* animator = ManagedAnimator(m_Mascot);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        animator->SetBool(Literal<kJumpParameter>(), false);
        animator->SetBool(Literal<kRestParameter>(), false);
        Body().SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));
        Enter(m_Mascot, c.state);
        if (c.crossFadeTo != nullptr)
            CrossFade(m_Mascot, c.crossFadeTo, 0.5f);
        Key("space", true);
        script->FixedUpdate();
        EndInputFrame();
        Key("space", false);
        EXPECT_EQ(animator->GetBool(Literal<kJumpParameter>()), c.jumps);
        EXPECT_EQ(animator->GetBool(Literal<kRestParameter>()), c.rests);
        EXPECT_NEAR(Body().GetVelocity().y, c.jumps ? 3.0f : 0.0f, 1e-4f);
    }
    // Without a press locomotion neither jumps nor rests.
    Enter(m_Mascot, kLocomotionState);
    script->FixedUpdate();
    EXPECT_FALSE(animator->GetBool(Literal<kJumpParameter>()));
}

TEST_F(MascotControl, InTheJumpStateTheCapsuleFollowsTheHeightCurveHighAboveGroundOnly)
{
    MascotControlScriptWithRgidBody* script = MakeMascot(1.0f);
    Enter(m_Mascot, kJumpState);
    ManagedAnimator(m_Mascot)->SetBool(Literal<kJumpParameter>(), true);
    SetCurve(kJumpHeightParameter, 0.4f);
    GroundBelowRayStart(2.0f);
    liveengine::RunFrames(1);   // the physics scene takes the ground's place
    script->FixedUpdate();
    EXPECT_NEAR(Height(), kCapsuleHeight - 0.4f, 1e-5f);
    EXPECT_NEAR(Centre().y, kCapsuleCentre.y + 0.4f, 1e-5f);
    EXPECT_FALSE(ManagedAnimator(m_Mascot)->GetBool(Literal<kJumpParameter>()));
    EXPECT_EQ(m_Views->jumpViews, 1);

    GroundBelowRayStart(0.3f);
    liveengine::RunFrames(1);
    script->FixedUpdate();
    EXPECT_FLOAT_EQ(Height(), kCapsuleHeight);
    EXPECT_FLOAT_EQ(Centre().y, kCapsuleCentre.y);
    EXPECT_EQ(m_Views->jumpViews, 2);

    // Without curves the capsule keeps its size; back in locomotion it is restored.
    GroundBelowRayStart(2.0f);
    liveengine::RunFrames(1);
    script->useCurves = false;
    script->FixedUpdate();
    EXPECT_FLOAT_EQ(Height(), kCapsuleHeight);
    script->useCurves = true;
    script->FixedUpdate();
    EXPECT_NEAR(Height(), kCapsuleHeight - 0.4f, 1e-5f);
    Enter(m_Mascot, kLocomotionState);
    script->FixedUpdate();
    EXPECT_FLOAT_EQ(Height(), kCapsuleHeight);
    EXPECT_FLOAT_EQ(Centre().y, kCapsuleCentre.y);
}

TEST_F(MascotControl, GravityIsOffWhileTheJumpGravityCurveIsPositiveAndOnTheStepAfter)
{
    MascotControlScriptWithRgidBody* script = MakeMascot();
    Enter(m_Mascot, kJumpState);
    const struct
    {
        float gravityControl;
        bool gravity;
    } steps[] = {{0.5f, false}, {1.0f, false}, {0.0f, true}, {0.2f, false}, {-0.1f, true}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.gravityControl);
        SetCurve(kGravityControlParameter, step.gravityControl);
        script->FixedUpdate();
        EXPECT_EQ(Body().GetUseGravity(), step.gravity);
    }
    // During a transition out of the jump the curve is not read.
    SetCurve(kGravityControlParameter, 1.0f);
    CrossFade(m_Mascot, kLocomotionState, 0.5f);
    script->FixedUpdate();
    EXPECT_TRUE(Body().GetUseGravity());
    // Any other state turns it on.
    Enter(m_Mascot, kIdleState);
    Body().SetUseGravity(false);
    script->FixedUpdate();
    EXPECT_TRUE(Body().GetUseGravity());
}

TEST_F(MascotControl, TheRestFlagClearsOnceTheRestStateIsOutOfItsTransition)
{
    MascotControlScriptWithRgidBody* script = MakeMascot();
    Animator* animator = ManagedAnimator(m_Mascot);
    Enter(m_Mascot, kRestState);
    animator->SetBool(Literal<kRestParameter>(), true);
    CrossFade(m_Mascot, kIdleState, 0.5f);
    script->FixedUpdate();
    EXPECT_TRUE(animator->GetBool(Literal<kRestParameter>()));
    Enter(m_Mascot, kRestState);
    script->FixedUpdate();
    EXPECT_FALSE(animator->GetBool(Literal<kRestParameter>()));
}

TEST_F(MascotControl, AMissingPartRaisesTheNullReferenceInTheStepThatUsesIt)
{
    // No camera: only the jump state needs it.
    MascotControlScriptWithRgidBody* script = MakeMascot(0.0f, false);
    EXPECT_EQ(script->cameraObject, nullptr);
    Enter(m_Mascot, kLocomotionState);
    EXPECT_EQ(liveengine::RaisedBy([&] { script->FixedUpdate(); }), "");
    Enter(m_Mascot, kJumpState);
    EXPECT_EQ(liveengine::RaisedBy([&] { script->FixedUpdate(); }).rfind("NullReferenceException", 0), 0u);

    // No capsule: the start already needs it; no animator or body: every step does.
    GameObject* bare = Make("Bare Mascot");
    MascotControlScriptWithRgidBody* lone = AddDisabled<MascotControlScriptWithRgidBody>(bare);
    EXPECT_EQ(liveengine::RaisedBy([&] { lone->MascotControlScriptWithRgidBody::Start(); }).rfind("NullReferenceException", 0), 0u);
    bare->AddComponent("CapsuleCollider");
    EXPECT_EQ(liveengine::RaisedBy([&] { lone->MascotControlScriptWithRgidBody::Start(); }), "");
    EXPECT_EQ(liveengine::RaisedBy([&] { lone->FixedUpdate(); }).rfind("NullReferenceException", 0), 0u);
}
} // namespace
} // namespace mascotcontroltests

// A skinned mesh without bone transforms under an animator without a transform hierarchy, drawn
// on the OpenGL ES 3.0 device (Mesa, headless) in the pose a clip gave the avatar skeleton, and
// compared with its golden image.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "tests/Runtime/Animator/Component/AnimatorComponentSupport.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
using namespace animatortest;

class SkinnedAnimatorPixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
        // The animation classes beside the drawing ones the forward scene registered.
        static const bool registered = [] {
            SetClassCallbacks(NamedObject::kClassID, &NamedObject::RegisterClass, nullptr, nullptr, nullptr);
            AnimationClip::RegisterClassCallbacks();
            Avatar::RegisterClassCallbacks();
            AnimatorController::RegisterClassCallbacks();
            SetClassCallbacks(Animator::kClassID, &Animator::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        Animator::InitializeClass();
        AnimatorController::InitializeClass();
        BuildMessageHandlerTables();
        ManualClock::Install();
        GetSkinnedMeshServices().getAnimation = &GetAnimationInterface;
    }
    void TearDown() override
    {
        TearDownForwardScene();
        Animator::CleanupClass();
        SetAnimatorClock(AnimatorClock());
    }

    // A bar 0.4 wide from y = -0.8 to y = 0.8 in rows of two vertices; rows below the joint at
    // y = 0 follow "Lower", rows above it "Lower/Upper", the joint row both by half. Its bones
    // are named by path hash only: no transforms.
    Mesh* Bar()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const float rows[5] = {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f};
        std::vector<Vector3f> positions, normals;
        DynamicArray<BoneInfluence>& skin = mesh->GetSkinForWrite();
        for (float y : rows)
            for (float x : {-0.2f, 0.2f})
            {
                positions.push_back(Vector3f(x, y, 0));
                normals.push_back(Vector3f(0, 0, -1));
                BoneInfluence influence = {{1, 0, 0, 0}, {0, 0, 0, 0}};
                if (y > 0.0f)
                    influence.boneIndex[0] = 1;
                else if (y == 0.0f)
                    influence = BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
                skin.push_back(influence);
            }
        Matrix4x4f identity;
        identity.SetIdentity();
        mesh->GetBindPosesForWrite().push_back(identity);
        mesh->GetBindPosesForWrite().push_back(identity);
        mesh->GetBoneNameHashesForWrite().push_back(stridex::ComputeCRC32("Lower"));
        mesh->GetBoneNameHashesForWrite().push_back(stridex::ComputeCRC32("Lower/Upper"));
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        std::vector<uint32_t> indices;
        for (uint32_t r = 0; r < 4; r++)
        {
            const uint32_t a = r * 2;
            for (uint32_t i : {a, a + 1, a + 3, a, a + 3, a + 2})
                indices.push_back(i);
        }
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
        return mesh;
    }

    // A clip holding "Lower/Upper" turned 90 degrees about z.
    static AnimationClip* BendClip()
    {
        ClipCurve curve;
        curve.path = "Lower/Upper";
        curve.attribute = 2;
        const float values[4] = {0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)};
        curve.components.resize(4);
        for (int c = 0; c < 4; ++c)
            for (float t : {0.0f, 1.0f})
                curve.components[size_t(c)].AddKey(Keyframe(t, values[c]));
        return NewMuscleClip("bend", 1.0f, {curve});
    }
};

TEST_F(SkinnedAnimatorPixelTest, ABarWithoutBoneTransformsIsDrawnBentByTheClipsPose)
{
    animatorbuilder::Transform root, lower, upper;
    root.name = "rig";
    lower.name = "Lower";
    lower.parent = 0;
    upper.name = "Upper";
    upper.parent = 1;
    Avatar* avatar = NewAvatar({root, lower, upper});
    AnimatorController* controller = NewController(OneStateController(), {BendClip()});

    GameObject& rig = xformtest::MakeGameObject("rig");
    Animator* animator = static_cast<Animator*>(xformtest::NewComponent(kClassID_Animator));
    animator->ResetFields();
    animator->SetRuntimeAnimatorController(controller);
    animator->SetAvatar(avatar);
    animator->SetHasTransformHierarchy(false);
    rig.AttachComponent(*animator);
    animator->AwakeAfterLoad(kDidLoadFromSerializedCopy);

    GameObject& body = xformtest::MakeGameObject("body", rig.GetTransform());
    SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(xformtest::AddComponent(body, SkinnedMeshRenderer::kClassID));
    renderer.SetMesh(PPtr<Mesh>(Bar()));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(Unlit("(0,0.5,1,1)")), 0);
    renderer.AwakeAfterLoad(kDidLoadFromSerializedCopy);

    // Before any evaluation the bar stands straight in the default pose (matrices asked for at
    // draw time).
    const std::vector<uint8_t> straight = RenderFrame();
    EXPECT_EQ(255, straight[(size_t(56) * 64 + 32) * 4 + 2]);

    Animator* list[1] = {animator};
    UpdateAnimatorsOn(nullptr, list, 1, true, true, 0.25f, 0.25f);
    ASSERT_NE(nullptr, animator->GetSkeletonPose());
    // As in the player, the frame's skinning pass follows the animators: its pose job skins.
    UpdateAllSkinnedMeshes(true, nullptr);
    const std::vector<uint8_t> bent = RenderFrame();
    ExpectMatchesGolden("AnimatorSkinnedBentBar.png", bent);
    // The upper half points to -x: the pixel left of the joint is drawn, the one above it not.
    EXPECT_EQ(255, bent[(size_t(32) * 64 + 12) * 4 + 2]);
    EXPECT_EQ(0, bent[(size_t(56) * 64 + 32) * 4 + 2]);

    // Another avatar whose skeleton holds the bones at other nodes: the animator's clearing
    // event makes the mesh map its bones again, and it is drawn as before.
    animatorbuilder::Transform other;
    other.name = "Other";
    other.parent = 0;
    lower.parent = 0;
    upper.parent = 2;
    animator->SetAvatar(NewAvatar({root, other, lower, upper}));
    animator->ClearBindings();
    UpdateAnimatorsOn(nullptr, list, 1, true, true, 0.25f, 0.25f);
    UpdateAllSkinnedMeshes(true, nullptr);
    ExpectMatchesGolden("AnimatorSkinnedBentBar.png", RenderFrame());
}
} // namespace

/*
 * Checks how meshes are deformed on the CPU: blend shape frames applied to a raw vertex stream,
 * and bones bent into a renderer's vertex buffer. The blend shape tests call ApplyBlendShapes
 * directly on a hand-built stream. The renderer tests build a three-vertex bar, attach bones or an
 * animator, then either inspect what PrepareSkinning fills in or run a whole pass and read the
 * result back. Physics and animation are replaced by recording fakes reached through global hooks,
 * so a test that installs one has to remove it before its local object goes out of scope.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "tests/support/NullPhysics.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/StandInClass.h"

namespace
{
// One channel of frames over a two-vertex stream (position and normal): the frames move
// vertex 1 by (1, 0, 0) and (0, 10, 0); normals get an offset only from the first frame.
struct BlendFixture
{
    // Each row is position xyz followed by normal xyz, six floats or 24 bytes. Apply hands these
    // numbers on as stride 24 and normal offset 12, so the layout and those values must change
    // together.
    float vertices[2][6] = {{0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}};
    BlendShapeData data;
    // Kept as a member because SkinMeshInfo takes a pointer to the weight, not the number itself.
    float weight = 0.0f;

    // Builds one frame for each full weight, all belonging to a single channel, so the list length
    // alone decides how many frames the channel has.
    explicit BlendFixture(std::initializer_list<float> fullWeights)
    {
        int frame = 0;
        for (float full : fullWeights)
        {
            BlendShapeVertex v{};
            // Only two offsets exist; a third frame would repeat the second one's (0, 10, 0).
            v.vertex = frame == 0 ? Vector3f(1, 0, 0) : Vector3f(0, 10, 0);
            // The second frame stores this normal offset too, but its hasNormals is false. The
            // expected normal of 0 at full weight therefore shows that the flag decides, not the
            // stored data.
            v.normal = Vector3f(0, 1, 0);
            v.index = 1;
            data.vertices.push_back(v);
            MeshBlendShape shape;
            // Every frame owns exactly one vertex, so the frame number is also the position of its
            // first vertex in the shared vertex array.
            shape.firstVertex = uint32_t(frame);
            shape.vertexCount = 1;
            shape.hasNormals = frame == 0;
            data.shapes.push_back(shape);
            data.fullWeights.push_back(full);
            frame++;
        }
        // The single channel spans all frames from index 0. Its hash of 77 is what ChannelLookups
        // searches for.
        MeshBlendShapeChannel channel;
        channel.nameHash = 77;
        channel.frameIndex = 0;
        channel.frameCount = frame;
        data.channels.push_back(channel);
    }

    // Vertex 1 after applying the channel at the weight: position then normal.
    std::vector<float> Apply(float w)
    {
        weight = w;
        SkinMeshInfo info;
        info.inVertices = reinterpret_cast<const uint8_t*>(vertices);
        info.inStride = 24;
        info.vertexCount = 2;
        info.skinNormals = true;
        info.normalOffset = 12;
        info.blendShapeCount = 1;
        info.blendShapeWeights = &weight;
        info.blendShapes = &data;
        // Left uninitialised on purpose of the check below: vertex 0 has no offsets, so it can
        // only match the input if ApplyBlendShapes copies vertices that no shape touches.
        float out[2][6];
        ApplyBlendShapes(info, reinterpret_cast<uint8_t*>(out));
        EXPECT_EQ(0, std::memcmp(out[0], vertices[0], 24)); // untouched vertex copied
        return std::vector<float>(out[1], out[1] + 6);
    }
};
} // namespace

TEST(BlendShapes, FrameWeights)
{
    struct Case
    {
        std::initializer_list<float> fullWeights;
        float weight;
        float x, y, normalY;
    };
    // Worked example for {50, 100} at 75: the weight lies (75 - 50) / (100 - 50) = 0.5 of the way
    // between the frames. Half of (1, 0, 0) gives x 0.5, half of (0, 10, 0) gives y 5, and the
    // normal gets 0.5 from the first frame alone.
    const Case cases[] = {
        {{100}, 50, 0.5f, 0, 0.5f},         // half the offsets
        {{50, 100}, 75, 0.5f, 5, 0.5f},     // 0.5 of each frame
        {{50, 100}, 25, 0.5f, 0, 0.5f},     // below the first: the first at 0.5
        {{50, 100}, 100, 0, 10, 0},         // the second frame fully
        {{50, 100}, 150, 0, 10, 0},         // past the last: the last frame fully
        {{50, 50}, 50, 0, 10, 0},           // equal full weights: the upper frame
        {{50, 100}, 0.00005f, 0, 0, 0},     // inactive
        {{100}, 300, 1, 0, 1},              // clamped to 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "weight " << c.weight << " frames " << c.fullWeights.size());
        BlendFixture fixture(c.fullWeights);
        const std::vector<float> v = fixture.Apply(c.weight);
        EXPECT_FLOAT_EQ(c.x, v[0]);
        EXPECT_FLOAT_EQ(c.y, v[1]);
        EXPECT_FLOAT_EQ(c.normalY, v[4]); // the second frame has no normals
        // The normal's z stays exactly 1 even when y has been raised, so the blended normal is not
        // brought back to unit length here.
        EXPECT_FLOAT_EQ(1.0f, v[5]);
        // Two equal full weights leave a span of 50 - 50 = 0 between frames; a division by it
        // would show up here as NaN.
        for (float f : v)
            EXPECT_FALSE(std::isnan(f));
    }
}

TEST(BlendShapes, ChannelLookups)
{
    BlendFixture fixture({100});
    EXPECT_EQ(0, fixture.data.GetChannelIndexByHash(77));
    EXPECT_EQ(-1, fixture.data.GetChannelIndexByHash(78));
    EXPECT_EQ(-1, fixture.data.GetChannelIndexByName("missing"));
    // A channel index out of range, above or below, yields an empty string rather than null, so
    // callers can use the result as text directly.
    EXPECT_STREQ("", fixture.data.GetChannelName(5));
    EXPECT_STREQ("", fixture.data.GetChannelName(-1));
}

TEST(SkinnedMesh, BonesPerVertexFallBackToUsableCounts)
{
    struct Case
    {
        int quality, level, expected;
    };
    // A quality of 1, 2 or 4 wins over the level, as in {4, 1}, which gives 4. Other qualities
    // fall back to the level, so {3, 2} gives 2. When the level is unusable as well, as in {0, 3}
    // or {7, 0}, the result is 4.
    const Case cases[] = {{0, 2, 2}, {1, 4, 1}, {4, 1, 4}, {3, 2, 2}, {0, 3, 4}, {7, 0, 4}, {-1, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ResolveBonesPerVertex(c.quality, c.level)) << c.quality << " " << c.level;
}

namespace
{
// Fixture that registers the renderer classes and offers a bar mesh, renderers with or without
// bones, and a reader for the skinned buffer.
class SkinnedMeshTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        // A function-local static runs the registration once per process, on the first test, while
        // the class initialisers below run again for every test. The tables are built after the
        // callbacks are set so that they include the skinned renderer.
        static const bool registered = [] {
            rendertest::RegisterMeshRendererClasses();
            SetClassCallbacks(SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        rendertest::RenderingTest::SetUp();
        rendertest::InitializeMeshRendererClasses();
        SkinnedMeshRenderer::InitializeClass();
        BuildMessageHandlerTables();
    }

    void TearDown() override
    {
        // The base fixture is torn down before the classes are cleaned up, the reverse of the
        // order in SetUp.
        rendertest::RenderingTest::TearDown();
        SkinnedMeshRenderer::CleanupClass();
        MeshRenderer::CleanupClass();
        // Puts the default services back, so a getAnimation hook installed by one test cannot
        // reach the next.
        GetSkinnedMeshServices() = SkinnedMeshServices();
    }

    // A bar of three vertices along y: vertex 0 on bone 0, vertices 1 and 2 on bone 1 whose
    // bind pose sits at y = 1.
    Mesh* MakeBarMesh(bool normals = true)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->GetSkinForWrite().resize(3);
        // The first brace holds weights and the second bone indices. Each vertex follows one bone
        // with weight 1, which keeps the expected positions free of blending.
        for (int v = 0; v < 3; v++)
            mesh->GetSkinForWrite()[size_t(v)] = BoneInfluence{{1, 0, 0, 0}, {v == 0 ? 0 : 1, 0, 0, 0}};
        Matrix4x4f bind0, bind1;
        bind0.SetIdentity();
        // The bind pose takes a vertex from mesh space into the bone's space: vertex 2 at y = 2
        // becomes y = 1, one unit from the joint.
        bind1.SetTranslate(Vector3f(0, -1, 0));
        mesh->GetBindPosesForWrite().push_back(bind0);
        mesh->GetBindPosesForWrite().push_back(bind1);
        const Vector3f positions[3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
        mesh->SetVertices(positions, 3);
        if (normals)
        {
            const Vector3f n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
            mesh->SetNormals(n, 3);
        }
        mesh->SetSubMeshCount(1, false);
        const uint32_t triangle[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        return mesh;
    }

    // Creates a new object, and new bones when asked, on each call. Without bones the renderer
    // depends on an animator above it for its matrices.
    SkinnedMeshRenderer& MakeSkinned(Mesh* mesh, bool withBones = true, bool active = true)
    {
        GameObject& object = xformtest::MakeGameObject("skinned", nullptr, false, active);
        SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(xformtest::AddComponent(object, SkinnedMeshRenderer::kClassID));
        renderer.SetMesh(PPtr<Mesh>(mesh));
        if (withBones)
        {
            GameObject& b0 = xformtest::MakeGameObject("bone0");
            GameObject& b1 = xformtest::MakeGameObject("bone1");
            // Sits where the bind pose expects it, so the rotation is the only deformation. The
            // quaternion holds the sine and cosine of half the angle, 45 degrees, hence the two
            // equal roots. Vertex 2 goes from (0, 2) to (0, 1) in bone space, turns to (-1, 0),
            // and lands at (-1, 1).
            b1.GetTransform()->SetPosition(Vector3f(0, 1, 0));
            // Bent by 90 degrees about z.
            b1.GetTransform()->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
            // The order matters: the position in this array is the bone index used by the vertex
            // influences and the bind poses.
            const int32_t ids[2] = {b0.GetTransform()->GetInstanceID(), b1.GetTransform()->GetInstanceID()};
            renderer.SetBones(ids, 2);
        }
        return renderer;
    }

    // Returns stream 0 as plain floats, or an empty vector when there is no buffer or it cannot be
    // mapped; callers check the size before indexing.
    std::vector<float> ReadSkinned(SkinnedMeshRenderer& renderer)
    {
        VertexStreamData mapped;
        VBO* vbo = renderer.GetSkinnedVBO();
        EXPECT_NE(nullptr, vbo);
        if (vbo == nullptr || !vbo->MapVertexStream(mapped, 0))
            return {};
        // For the bar this is 24 * 3 / 4 = 18 floats.
        std::vector<float> out(size_t(mapped.stride) * mapped.vertexCount / 4);
        // The data is copied out before unmapping, because the mapped pointer must not be used
        // afterwards.
        std::memcpy(out.data(), mapped.buffer, out.size() * 4);
        vbo->UnmapVertexStream(0);
        return out;
    }
};
} // namespace

TEST_F(SkinnedMeshTest, ListMembershipFollowsVisibilityEnabledAndActive)
{
    Mesh* mesh = MakeBarMesh();
    SkinnedMeshRenderer& visible = MakeSkinned(mesh);
    SkinnedMeshRenderer& disabled = MakeSkinned(mesh);
    SkinnedMeshRenderer& inactive = MakeSkinned(mesh, true, false);
    disabled.SetEnabled(false);
    // All three get the same visibility event, so only the enabled and active states can account
    // for the difference in membership.
    for (SkinnedMeshRenderer* r : {&visible, &disabled, &inactive})
        r->BecameVisible();
    EXPECT_TRUE(visible.IsInSkinList());
    EXPECT_FALSE(disabled.IsInSkinList());
    EXPECT_FALSE(inactive.IsInSkinList());
    EXPECT_EQ(1, GetSkinnedRendererCount());
    visible.BecameInvisible();
    EXPECT_EQ(0, GetSkinnedRendererCount());
}

// The frame's skinning pass marks its hook idle while the list is empty; a renderer joining
// the list wakes it.
TEST_F(SkinnedMeshTest, TheFramePassIsIdleWhileNoRendererIsListed)
{
    // A reference to the global table, not a copy, so the pass's changes show through it.
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    SkinnedMeshRenderer& renderer = MakeSkinned(MakeBarMesh());
    ASSERT_EQ(0, GetSkinnedRendererCount());
    // With nothing listed the pass stores its own address in the idle table.
    UpdateSkinnedMeshesOfTheFrame();
    EXPECT_EQ(&UpdateSkinnedMeshesOfTheFrame, idle.updateSkinnedMeshes);
    renderer.BecameVisible();
    EXPECT_EQ(nullptr, idle.updateSkinnedMeshes);
    // A pass that finds a listed renderer leaves the hook awake.
    UpdateSkinnedMeshesOfTheFrame();
    EXPECT_EQ(nullptr, idle.updateSkinnedMeshes);
    // The table outlives the test, so it is reset for the ones that follow.
    idle = PlayerLoopHooks();
}

TEST_F(SkinnedMeshTest, FramePassSkinsTheBentBarIntoItsBuffer)
{
    Mesh* mesh = MakeBarMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned(mesh);
    renderer.BecameVisible();
    UpdateAllSkinnedMeshes(true, nullptr);
    const std::vector<float> out = ReadSkinned(renderer);
    // Six floats per vertex: vertex 1 starts at index 6 and vertex 2 at 12, with its normal's z at
    // 17. The size is asserted first since ReadSkinned can return nothing.
    ASSERT_EQ(18u, out.size());
    // Vertex 1 sits on the joint; vertex 2 swings from (0, 2) to (-1, 1).
    EXPECT_NEAR(0.0f, out[6], 1e-5f);
    EXPECT_NEAR(1.0f, out[7], 1e-5f);
    EXPECT_NEAR(-1.0f, out[12], 1e-5f);
    EXPECT_NEAR(1.0f, out[13], 1e-5f);
    EXPECT_NEAR(1.0f, out[17], 1e-5f); // normal about z stays
    EXPECT_TRUE(renderer.IsSkinnedVBOInCpuMode());
}

TEST_F(SkinnedMeshTest, PreparationErrorsAreExact)
{
    Mesh* mesh = MakeBarMesh();
    // Valid bone indices are 0 and 1, so 2 is the first one out of range.
    mesh->GetSkinForWrite()[2].boneIndex[0] = 2; // beyond the two bind poses
    SkinnedMeshRenderer& renderer = MakeSkinned(mesh);
    ConsoleCapture console;
    SkinMeshInfo info;
    EXPECT_FALSE(renderer.PrepareSkinning(1, kSkinAllowGpuSkinning, info, nullptr));
    EXPECT_TRUE(console.Contains("Bone influences do not match bones."));

    // Bones from the animator need one name hash per bind pose.
    Mesh* unnamed = MakeBarMesh();
    // One hash against two bind poses is the mismatch that the second message reports.
    unnamed->GetBoneNameHashesForWrite().push_back(5);
    SkinnedMeshRenderer& animated = MakeSkinned(unnamed, false);
    console.Clear();
    SkinMeshInfo second;
    EXPECT_FALSE(animated.PrepareSkinning(1, 0, second, nullptr));
    EXPECT_TRUE(console.Contains("Bones do not match bindpose."));
    // A refused preparation leaves no bone buffer behind, which is why neither failing call is
    // followed by FreeBoneBuffer.
    EXPECT_EQ(nullptr, second.allocatedBuffer);
}

TEST_F(SkinnedMeshTest, TrailingSmallBlendWeightsAreNotPassed)
{
    Mesh* mesh = MakeBarMesh();
    BlendShapeData& shapes = mesh->GetBlendShapesForWrite();
    // Three channels of one frame each, with a full weight of 1, all moving vertex 2. Channel,
    // shape and vertex indices coincide.
    for (int c = 0; c < 3; c++)
    {
        shapes.vertices.push_back(BlendShapeVertex{Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2});
        shapes.shapes.push_back(MeshBlendShape{uint32_t(c), 1, false, false});
        shapes.fullWeights.push_back(1.0f);
        MeshBlendShapeChannel channel;
        channel.frameIndex = c;
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
    }
    SkinnedMeshRenderer& renderer = MakeSkinned(mesh);
    renderer.UpdateCachedMesh();
    struct Case
    {
        float w[3];
        int passed;
    };
    // The count passed on ends after the last weight large enough to matter. In the first case
    // 0.00005 counts as inactive, leaving 1. In the second the leading zeros must stay, giving 3,
    // because a weight is matched to its channel by position.
    const Case cases[] = {{{0.5f, 0, 0.00005f}, 1}, {{0, 0, 0.5f}, 3}, {{0, 0, 0}, 0}};
    for (const Case& c : cases)
    {
        for (uint32_t i = 0; i < 3; i++)
            renderer.SetBlendShapeWeight(i, c.w[i]);
        SkinMeshInfo info;
        ASSERT_TRUE(renderer.PrepareSkinning(1, kSkinAllowGpuSkinning, info, nullptr));
        EXPECT_EQ(c.passed, info.blendShapeCount);
        EXPECT_FALSE(info.gpuSkinning); // never on the GPU with active shapes
        // Every successful PrepareSkinning is paired with a release, so this belongs inside the
        // loop.
        info.FreeBoneBuffer();
    }
    ConsoleCapture console;
    // With three channels, 3 is the first invalid index. Writing there reports an error; reading
    // out of range gives 0.
    renderer.SetBlendShapeWeight(3, 1.0f);
    EXPECT_TRUE(console.Contains("Array index (3) is out of bounds (size=3)"));
    EXPECT_EQ(0.0f, renderer.GetBlendShapeWeight(7));
}

TEST_F(SkinnedMeshTest, StreamWithOtherChannelsReportsTheMaskInHex)
{
    Mesh* mesh = MakeBarMesh();
    // The colours can all be zero, as only the presence of the channel matters.
    const ColorRGBA32 colors[3] = {};
    mesh->SetColors32(colors, 3);
    // Force colours into stream 0 next to the positions.
    mesh->ResizeVertices(3, mesh->GetAvailableChannels(), DefaultStreamLayout, FloatChannelFormats);
    SkinnedMeshRenderer& renderer = MakeSkinned(mesh);
    ConsoleCapture console;
    SkinMeshInfo info;
    // The extra channel is reported but does not stop skinning, so the call succeeds and the
    // buffer still has to be freed. The mask 7 is 1 + 2 + 4, one bit each for positions, normals
    // and colours.
    EXPECT_TRUE(renderer.PrepareSkinning(1, 0, info, nullptr));
    EXPECT_TRUE(console.Contains("channelMask was 7"));
    info.FreeBoneBuffer();
}

namespace
{
// The physics module as the cloth pass sees it: records the vertices it is handed.
class ClothRecordingPhysics : public NullPhysics
{
public:
    Vector3f GetGravity() override { return Vector3f(0.0f, -9.81f, 0.0f); }
    void SetSkinnedClothVertices(void* cloth, const void* positions, const void* normals, const void*, int stride) override
    {
        this->cloth = cloth;
        this->stride = stride;
        // The arrays belong to the caller, so only the presence of normals and a copy of the first
        // position, three floats, are kept.
        hasNormals = normals != nullptr;
        std::memcpy(firstPosition, positions, 12);
    }

    void* cloth = nullptr;
    int stride = 0;
    bool hasNormals = false;
    float firstPosition[3] = {0, 0, 0};
};
} // namespace

TEST_F(SkinnedMeshTest, ClothPassSkinsOnlyClothRenderersIntoTheirBuffers)
{
    Mesh* mesh = MakeBarMesh();
    SkinnedMeshRenderer& plain = MakeSkinned(mesh);
    SkinnedMeshRenderer& clothed = MakeSkinned(mesh);
    // The address of a local stands in for a cloth handle; only its identity is compared.
    int cloth = 0;
    clothed.SetClothAttachment(&cloth);
    // The bones stay where they are while the root moves, so the skinned vertices shift by -3 in z
    // relative to the root.
    clothed.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, 3));
    plain.BecameVisible();
    clothed.BecameVisible();
    ClothRecordingPhysics physics;
    // The global now points at a local object, and must be cleared before the test returns.
    SetPhysicsModuleInterface(&physics);

    DynamicArray<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    // True selects the renderers without cloth and false those with it. Each call starts the
    // output list afresh: it holds one entry after both, not two after the second.
    UpdateAllSkinnedMeshes(true, &skinned);
    ASSERT_EQ(1u, skinned.size());
    EXPECT_EQ(&plain, skinned[0]);
    EXPECT_EQ(nullptr, physics.cloth);

    UpdateAllSkinnedMeshes(false, &skinned);
    ASSERT_EQ(1u, skinned.size());
    EXPECT_EQ(&clothed, skinned[0]);
    EXPECT_EQ(&cloth, physics.cloth);
    EXPECT_EQ(24, physics.stride);
    EXPECT_TRUE(physics.hasNormals);
    // Root translation only: vertex 0 at the origin lands at minus the root's position.
    EXPECT_FLOAT_EQ(-3.0f, physics.firstPosition[2]);
    // Three vertices of 24 bytes. Cloth renderers are skinned into this CPU buffer first, and the
    // copy below moves it to the vertex buffer after the cloth has been handed its vertices.
    EXPECT_EQ(72u, clothed.GetCpuSkinBuffer().size());
    CopyClothSkinBuffersToVBOs(skinned);
    SetPhysicsModuleInterface(nullptr);
}

// The animator component as the renderer looks for it (class ID 95), under a name of its own
// (the engine's Animator is in the same program); the animator module itself is the
// recording fake below.
TEST_STAND_IN_CLASS(SkinningTestAnimator, Component, kClassID_Animator)
IMPLEMENT_CLASS(SkinningTestAnimator)

namespace
{
// Makes each result traceable to its input: hash 11 maps to skeleton bone 1 and 22 to bone 2, and
// the world matrix of bone n is a shift of n along z.
class RecordingAnimation : public IAnimation
{
public:
    bool GetBoneWorldMatrices(Component&, const uint16_t* indices, int count, Matrix4x4f* out) override
    {
        for (int i = 0; i < count; i++)
            out[i].SetTranslate(Vector3f(0, 0, float(indices[i])));
        return true;
    }
    // Null makes the renderer ask for world matrices; a pose makes the frame pass use the job
    // instead.
    const void* GetSkeletonPose(Component&) override { return pose; }
    SkeletonPoseSkinJobFunction GetSkinPoseJob() override { return &Job; }
    bool MapBonesToSkeleton(Component&, const uint32_t* hashes, int count, uint16_t* out) override
    {
        mapCalls++;
        for (int i = 0; i < count; i++)
            out[i] = uint16_t(hashes[i] / 11);
        return true;
    }
    // Static because it is handed out as a plain function address, so its count has to be static
    // as well.
    static void Job(SkeletonPoseSkinJob& job)
    {
        jobBones += job.boneCount;
        for (int i = 0; i < job.boneCount; i++)
            job.outMatrices[i].SetIdentity();
    }

    const void* pose = nullptr;
    int mapCalls = 0;
    static int jobBones;
};
int RecordingAnimation::jobBones = 0;
// The service hook's lambda captures nothing, so it reaches the test's local fake through this
// pointer.
RecordingAnimation* s_Animation = nullptr;
} // namespace

TEST_F(SkinnedMeshTest, BonesComeFromTheNearestAnimatorThroughTheModule)
{
    // The animator class is registered only when this test first runs, which means building the
    // class tables again to include it.
    static const bool registered = [] {
        SetClassCallbacks(SkinningTestAnimator::kClassID, &SkinningTestAnimator::RegisterClass, nullptr, nullptr, nullptr);
        BuildClassTables();
        return true;
    }();
    (void)registered;
    RecordingAnimation animation;
    s_Animation = &animation;
    GetSkinnedMeshServices().getAnimation = [] { return static_cast<IAnimation*>(s_Animation); };
    Mesh* mesh = MakeBarMesh();
    // One hash per bind pose, in bind pose order; a different count is refused by PrepareSkinning.
    mesh->GetBoneNameHashesForWrite().push_back(11);
    mesh->GetBoneNameHashesForWrite().push_back(22);
    GameObject& parent = xformtest::MakeGameObject("rig");
    xformtest::AddComponent(parent, SkinningTestAnimator::kClassID);
    SkinnedMeshRenderer& renderer = MakeSkinned(mesh, false);
    // The animator is found by going up from the renderer, so the object has to sit below the rig.
    renderer.GetGameObject()->GetTransform()->SetParent(parent.GetTransform(), kLocalPositionStays);

    SkinMeshInfo info;
    ASSERT_TRUE(renderer.PrepareSkinning(1, 0, info, nullptr));
    EXPECT_EQ(1, animation.mapCalls);
    EXPECT_NE(nullptr, renderer.GetBoundAnimator());
    // Bone 1 is skeleton bone 2 at z = 2; its bind pose moves by -1 in y.
    EXPECT_FLOAT_EQ(2.0f, info.cachedPose[1].m_Data[14]);
    // Elements 12 to 14 hold the translation. Shift (0, 0, 2) combined with bind pose (0, -1, 0)
    // gives -1 in y and 2 in z.
    EXPECT_FLOAT_EQ(-1.0f, info.cachedPose[1].m_Data[13]);
    info.FreeBoneBuffer();

    // With an evaluated pose the frame pass computes the skin matrices in a job.
    int pose = 0;
    animation.pose = &pose;
    // The count is static and survives from any earlier run in the process.
    RecordingAnimation::jobBones = 0;
    renderer.BecameVisible();
    UpdateAllSkinnedMeshes(true, nullptr);
    EXPECT_EQ(2, RecordingAnimation::jobBones);

    // Bones of its own: the animator is let go and never asked again.
    const int32_t ids[2] = {parent.GetTransform()->GetInstanceID(), parent.GetTransform()->GetInstanceID()};
    renderer.SetBones(ids, 2);
    EXPECT_EQ(nullptr, renderer.GetBoundAnimator());
    SkinMeshInfo own;
    ASSERT_TRUE(renderer.PrepareSkinning(1, 0, own, nullptr));
    // Still one call after two preparations and a frame pass: the mapping was reused while the
    // animator was bound, and not requested again once the renderer had its own bones.
    EXPECT_EQ(1, animation.mapCalls);
    own.FreeBoneBuffer();
    s_Animation = nullptr;
}

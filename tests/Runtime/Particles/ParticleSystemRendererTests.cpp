#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

namespace
{
class ParticleSystemRendererTest : public ParticleSceneTest
{
protected:

    // A stopped system (no play on awake) whose state bounds are the given box, without the
    // renderer that adding a system brings along.
    ParticleSystem& AddSystem(GameObject& go, const Vector3f& low, const Vector3f& high, bool local = true)
    {
        ParticleSystem& system = static_cast<ParticleSystem&>(xformtest::AddComponent(go, ParticleSystem::kClassID));
        DestroyObjectChecked(go.FindComponentDerivedFrom(ParticleSystemRenderer::kClassID));
        system.GetSimulation().settings.moveWithTransform = local;
        system.GetSimulation().GetState().minBounds = low;
        system.GetSimulation().GetState().maxBounds = high;
        return system;
    }

    static ParticleSystemRenderer& AddRenderer(GameObject& go)
    {
        return static_cast<ParticleSystemRenderer&>(xformtest::AddComponent(go, ParticleSystemRenderer::kClassID));
    }

    static MinMaxAABB Gather(ParticleSystemRenderer& renderer, ParticleSystem& system)
    {
        MinMaxAABB box;
        renderer.GatherBounds(system, box, true);
        return box;
    }
};

void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}
} // namespace

TEST_F(ParticleSystemRendererTest, DefaultsAndReadClamps)
{
    GameObject& go = xformtest::MakeGameObject("Fire");
    ParticleSystemRenderer& renderer = AddRenderer(go);
    EXPECT_EQ(renderer.m_LengthScale, 2.0f);
    EXPECT_EQ(renderer.m_MaxParticleSize, 0.5f);
    EXPECT_EQ(renderer.m_NormalDirection, 1.0f);
    EXPECT_EQ(renderer.GetRendererType(), kRendererParticleSystem);
    renderer.m_MaxParticleSize = -1.0f;
    renderer.m_NormalDirection = 1.5f;
    renderer.m_SortingFudge = 3.0f;
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.m_MaxParticleSize, 0.0f);
    EXPECT_EQ(renderer.m_NormalDirection, 1.0f);
    EXPECT_EQ(renderer.GetSortingFudge(), 3.0f);
    EXPECT_EQ(ParticleSystemRenderer::GetRenderModeOf(&renderer), 0);
}

TEST_F(ParticleSystemRendererTest, BoundsGatherChildrenInTheRenderersSpace)
{
    GameObject& parent = xformtest::MakeGameObject("Parent");
    ParticleSystem& system = AddSystem(parent, Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    ParticleSystemRenderer& renderer = AddRenderer(parent);
    MinMaxAABB box = Gather(renderer, system);
    ExpectNear(box.m_Max, Vector3f(1, 1, 1));

    // A local-space child without renderer, offset by 10 on x: its box joins, carried out of
    // its own space (it would be culled while visible otherwise).
    GameObject& child = xformtest::MakeGameObject("Child", parent.GetTransform());
    child.GetTransform()->SetPosition(Vector3f(10, 0, 0));
    ParticleSystem& childSystem = AddSystem(child, Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    box = Gather(renderer, system);
    ExpectNear(box.m_Min, Vector3f(-1, -1, -1));
    ExpectNear(box.m_Max, Vector3f(11, 1, 1));

    // With a renderer of its own the child draws itself and adds nothing.
    AddRenderer(child);
    box = Gather(renderer, system);
    ExpectNear(box.m_Max, Vector3f(1, 1, 1));
    (void)childSystem;

    // A world-space system on an object turned 90 degrees about y: the world box is turned into
    // the renderer's space (world +x becomes local +z).
    GameObject& turned = xformtest::MakeGameObject("Turned");
    turned.GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    ParticleSystem& world = AddSystem(turned, Vector3f(0, 0, 0), Vector3f(4, 1, 1), false);
    ParticleSystemRenderer& turnedRenderer = AddRenderer(turned);
    box = Gather(turnedRenderer, world);
    EXPECT_NEAR(box.m_Max.x - box.m_Min.x, 1.0f, 1e-4f);
    EXPECT_NEAR(box.m_Max.z - box.m_Min.z, 4.0f, 1e-4f);

    // The update hands the gathered box to the renderer.
    system.Clear(true);
    ExpectNear(renderer.GetLocalAABB().GetCenter(), Vector3f(0, 0, 0));
}

TEST_F(ParticleSystemRendererTest, AddingASystemBringsARendererWithAnEmptyMaterialSlot)
{
    GameObject& go = xformtest::MakeGameObject("Smoke");
    ParticleSystem& system = static_cast<ParticleSystem&>(xformtest::AddComponent(go, ParticleSystem::kClassID));
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(go.FindComponentDerivedFrom(ParticleSystemRenderer::kClassID));
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), 0);
    // A second reset finds the renderer and adds none.
    system.ResetWithDefaults();
    int renderers = 0;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        renderers += go.GetComponentAtIndex(i)->GetClassID() == ParticleSystemRenderer::kClassID;
    EXPECT_EQ(renderers, 1);
}

namespace
{
Mesh* MakeTriangleMesh(int submeshes)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshCount(uint32_t(submeshes), false);
    const uint32_t indices[3] = {0, 1, 2};
    for (int i = 0; i < submeshes; ++i)
        mesh->SetIndices(indices, 3, uint32_t(i), kPrimitiveTriangles);
    return mesh;
}
} // namespace

// Usable meshes are packed in slot order; one in two slots that is deleted leaves both, and the
// renderer stops naming it.
TEST_F(ParticleSystemRendererTest, MeshSlotsPackAndADeletedMeshLeavesThem)
{
    ParticleSystemRenderer::InitializeClass();
    BuildMessageHandlerTables();
    GameObject& go = xformtest::MakeGameObject("Debris");
    ParticleSystemRenderer& renderer = AddRenderer(go);
    Mesh* rock = MakeTriangleMesh(1);
    Mesh* split = MakeTriangleMesh(2);
    Mesh* shard = MakeTriangleMesh(1);
    renderer.m_Mesh[0] = PPtr<Mesh>(rock);
    renderer.m_Mesh[1] = PPtr<Mesh>(split); // two submeshes: left out
    renderer.m_Mesh[2] = PPtr<Mesh>(shard);
    renderer.ResolveMeshes();
    ASSERT_EQ(renderer.GetResolvedMeshCount(), 2);
    EXPECT_EQ(renderer.GetResolvedMesh(0), rock);
    EXPECT_EQ(renderer.GetResolvedMesh(1), shard);

    renderer.m_Mesh[3] = PPtr<Mesh>(rock);
    renderer.ResolveMeshes();
    ASSERT_EQ(renderer.GetResolvedMeshCount(), 3);
    DestroyObjectChecked(rock);
    EXPECT_EQ(renderer.m_Mesh[0].GetInstanceID(), 0);
    EXPECT_EQ(renderer.m_Mesh[3].GetInstanceID(), 0);
    ASSERT_EQ(renderer.GetResolvedMeshCount(), 1);
    EXPECT_EQ(renderer.GetResolvedMesh(0), shard);
    DestroyObjectChecked(split);
    DestroyObjectChecked(shard);
    EXPECT_EQ(renderer.GetResolvedMeshCount(), 0);
}

// A renderer draws its system's particles and those of child systems without a renderer.
TEST_F(ParticleSystemRendererTest, DrawnParticlesCountChildrenWithoutRenderer)
{
    GameObject& parent = xformtest::MakeGameObject("Parent");
    ParticleSystem& system = AddSystem(parent, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    AddRenderer(parent);
    GameObject& child = xformtest::MakeGameObject("Child", parent.GetTransform());
    ParticleSystem& childSystem = AddSystem(child, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    std::vector<ParticleSystemParticle> records(3);
    for (ParticleSystemParticle& r : records)
        r.lifetime = r.startLifetime = 1.0f;
    system.SetParticles(records.data(), 3);
    childSystem.SetParticles(records.data(), 2);
    EXPECT_EQ(ParticleSystemRenderer::CountDrawnParticles(system, true), 5u);
    EXPECT_EQ(ParticleSystemRenderer::CountDrawnParticles(childSystem, true), 2u);
    AddRenderer(child);
    EXPECT_EQ(ParticleSystemRenderer::CountDrawnParticles(system, true), 3u);
}

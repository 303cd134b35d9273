// Mesh renderer casters of a directional shadow map on the recording device: the draws the map
// sends for each material slot, and that they follow the renderers' meshes and materials when
// those change between two maps (also when what a renderer resolved is kept between maps).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/ShadowMaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Rendering/LightTestSupport.h"
#include "tests/Runtime/Rendering/ShadowTestSupport.h"

namespace
{
class ShadowCasterMeshTest : public LightingTest
{
protected:
    void SetUp() override
    {
        shadowtest::EnsureShadowMapClasses();
        rendertest::RegisterMeshRendererClasses();
        LightingTest::SetUp();
        rendertest::InitializeMeshRendererClasses();
        m_Hooks = GetRenderingHooks();
        shadowtest::SetUpShadowMapRendering();

        GameObject& sunObject = xformtest::MakeGameObject("sun");
        sunObject.GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Normalize(Vector3f(0.3f, -1.0f, 0.2f))));
        m_Sun = static_cast<Light*>(&xformtest::AddComponent(sunObject, Light::kClassID));
        m_Sun->SetType(kLightKindDirectional);
        m_Sun->GetShadowSettings().m_Type = 1;
        m_Camera = &MakeCamera("camera");
        m_Camera->SetRenderingPath(kRenderPathForward);
    }

    void TearDown() override
    {
        shadowtest::TearDownShadowMapRendering();
        GetRenderingHooks() = m_Hooks;
        LightingTest::TearDown();
        MeshRenderer::CleanupClass();
    }

    // passState: render state commands for the pass (e.g. "Cull Front").
    Material* CasterMaterial(const char* name, bool withCasterPass, const char* passState = "")
    {
        const std::string program = " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } }"
                                    " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } }";
        const std::string mode = withCasterPass ? "ShadowCaster" : "ForwardBase";
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString((std::string("Shader \"Test/") + name + "\" { SubShader { Pass { Tags { \"LightMode\"=\"" + mode + "\" } " + passState +
                                        program + " } } }")
                                           .c_str()));
        EXPECT_TRUE(shader->IsSupported());
        return Material::CreateMaterial(*shader, 0);
    }

    // Submeshes of 3, 6, 9 ... indices (one, two, three ... triangles) over one vertex set in
    // front of the camera, so a draw's index count names the submesh it drew.
    Mesh* SteppedMesh(int subMeshCount, int firstTriangles = 1)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[4] = {{-1, -1, 8}, {1, -1, 8}, {-1, 1, 8}, {1, 1, 8}};
        mesh->SetVertices(positions, 4);
        mesh->SetSubMeshCount(subMeshCount, false);
        for (int s = 0; s < subMeshCount; s++)
        {
            std::vector<uint32_t> indices;
            for (int t = 0; t < firstTriangles + s; t++)
                indices.insert(indices.end(), {0u, 1u, 2u});
            EXPECT_TRUE(mesh->SetIndices(indices.data(), int(indices.size()), s, kPrimitiveTriangles));
        }
        return mesh;
    }

    // Culls the camera; false, and a failure, when it gives no shadow culling data.
    bool CullWithShadowData(CullResults& results)
    {
        m_Camera->Cull(results);
        EXPECT_NE(nullptr, results.shadowCullData);
        return results.shadowCullData != nullptr;
    }

    MeshRenderer& MeshCaster(const char* name, Mesh* mesh, const std::vector<Material*>& materials, float x, float z = 0.0f)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name, nullptr, false);
        gameObject.GetTransform()->SetPosition(Vector3f(x, 0.0f, z));
        MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
        renderer.SetSharedMesh(PPtr<Mesh>(mesh));
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); i++)
            renderer.SetMaterial(PPtr<Material>(materials[i]), int(i));
        m_Renderers.push_back(&renderer);
        return renderer;
    }

    // `count` casters of `mesh` in a row along x, centred, at three depths in turn; the one at
    // `twoSlotIndex` also draws `second` in a second slot.
    std::vector<MeshRenderer*> CasterRow(int count, Mesh* mesh, Material* caster, Material* second = nullptr, int twoSlotIndex = -1)
    {
        std::vector<MeshRenderer*> renderers;
        for (int i = 0; i < count; i++)
            renderers.push_back(&MeshCaster(("caster" + std::to_string(i)).c_str(), mesh,
                                            i == twoSlotIndex ? std::vector<Material*>{caster, second} : std::vector<Material*>{caster},
                                            0.5f * float(i - count / 2), float(i % 3)));
        return renderers;
    }

    // The index counts of the map's draws, in ascending order.
    std::vector<int> DrawnIndexCounts()
    {
        RenderMap();
        std::vector<int> counts;
        for (const std::string& call : device.CallsNamed("DrawVBO"))
        {
            const size_t at = call.find("indices=");
            counts.push_back(at == std::string::npos ? -1 : std::stoi(call.substr(at + 8)));
        }
        std::sort(counts.begin(), counts.end());
        return counts;
    }

    // The map's draws in order, grouped by the world matrix they were drawn with: the length of
    // each run of draws under one matrix.
    std::vector<int> DrawRunsByWorldMatrix()
    {
        RenderMap();
        std::vector<int> runs;
        std::string matrix, runMatrix;
        for (const std::string& call : device.Calls())
        {
            if (call.rfind("SetWorldMatrix", 0) == 0)
                matrix = call.substr(call.find('('));
            else if (call.rfind("DrawVBO", 0) == 0)
            {
                if (runs.empty() || matrix != runMatrix)
                    runs.push_back(0);
                runs.back()++;
                runMatrix = matrix;
            }
        }
        return runs;
    }

    // The sun's map over the culled scene, receivers around the casters' row.
    RenderTexture* RenderSunMap(CullResults& results)
    {
        MinMaxAABB receivers;
        receivers.Encapsulate(Vector3f(-10, -2, 0));
        receivers.Encapsulate(Vector3f(10, 2, 20));
        ActiveLight active;
        active.light = m_Sun;
        active.type = kLightKindDirectional;
        active.screenRect = Rectf(0, 0, 1, 1);
        ShadowSplitSetup setup;
        Matrix4x4f matrices[4];
        return RenderShadowMaps(*results.shadowCullData, setup, active, receivers, matrices);
    }

    void RenderMap()
    {
        UpdatePendingRenderers();
        CullResults results;
        if (!CullWithShadowData(results))
            return;
        device.ClearCalls();
        RenderTexture* map = RenderSunMap(results);
        EXPECT_NE(nullptr, map);
        if (map != nullptr)
            GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    }

    // What the sun's collection gives each caster: renderer, draw mesh, mesh sorting ID, plain
    // mesh and custom properties flags, and per pass its subset, subshader, shader and material.
    using CasterFacts = std::tuple<const BaseRenderer*, const Mesh*, int, bool, bool, std::vector<std::tuple<int, int, const Shader*, const Material*>>>;
    std::vector<CasterFacts> CollectCasterFacts(bool fresh)
    {
        UpdatePendingRenderers();
        if (fresh)
        {
            // What every renderer would give without anything kept from earlier maps.
            for (MeshRenderer* renderer : m_Renderers)
                renderer->MarkDrawFactsChanged();
        }
        CullResults results;
        std::vector<CasterFacts> out;
        if (!CullWithShadowData(results))
            return out;
        ShadowCasterLists lists;
        CullShadowCasters(*m_Sun, *results.shadowCullData, false, lists);
        DynamicArray<ShadowCaster> casters(kMemTempAlloc);
        DynamicArray<ShadowCasterPass> passes(kMemTempAlloc);
        MinMaxAABB visible;
        CollectShadowCasters(*m_Sun, *results.shadowCullData, lists, visible, casters, passes);
        for (const ShadowCaster& caster : casters)
        {
            std::vector<std::tuple<int, int, const Shader*, const Material*>> casterPasses;
            for (int p = caster.firstPass; p < caster.endPass; p++)
                casterPasses.emplace_back(passes[size_t(p)].subsetIndex, passes[size_t(p)].subShaderIndex, passes[size_t(p)].shader,
                                          passes[size_t(p)].material);
            out.emplace_back(caster.renderer, caster.drawMesh, caster.meshSortingID, caster.plainMesh, caster.hasCustomProperties, casterPasses);
        }
        return out;
    }

    // The sun's casters through both forms of collection: the renderers and bounds of the plain
    // form (culling, then collection), after checking that the one-pass form of a directional
    // light gives the same casters in the same order, each with the same sort keys and draws, and
    // the same visible caster bounds.
    std::vector<std::pair<const BaseRenderer*, AABB>> CollectBothForms()
    {
        UpdatePendingRenderers();
        CullResults results;
        std::vector<std::pair<const BaseRenderer*, AABB>> out;
        if (!CullWithShadowData(results))
            return out;
        ShadowCasterLists lists;
        CullShadowCasters(*m_Sun, *results.shadowCullData, false, lists);
        DynamicArray<ShadowCaster> plain(kMemTempAlloc);
        DynamicArray<ShadowCasterPass> plainPasses(kMemTempAlloc);
        MinMaxAABB plainVisible, onePassVisible;
        CollectShadowCasters(*m_Sun, *results.shadowCullData, lists, plainVisible, plain, plainPasses);
        ShadowCasterDrawList list;
        EXPECT_TRUE(CollectDirectionalShadowCasters(*m_Sun, *results.shadowCullData, false, GetRendererScene(), ShadowCasterSplitTest(),
                                                    onePassVisible, list));
        EXPECT_EQ(plainVisible.m_Min, onePassVisible.m_Min);
        EXPECT_EQ(plainVisible.m_Max, onePassVisible.m_Max);
        EXPECT_EQ(plain.size(), list.renderers.size());
        if (plain.size() != list.renderers.size())
            return out;
        for (size_t i = 0; i < plain.size(); i++)
        {
            const ShadowCaster& caster = plain[i];
            EXPECT_EQ(caster.renderer, list.renderers[i]) << "caster " << i;
            // What the plain form's passes give: a sort key and a draw each.
            std::vector<std::pair<uint64_t, ShadowCasterDraw>> expected, found;
            for (int p = caster.firstPass; p < caster.endPass; p++)
            {
                const ShadowCasterPass& pass = plainPasses[size_t(p)];
                const uint64_t key = (uint64_t(GetShadowCasterMaterialStateKey(*pass.material)) << 32) | caster.rendererSortBits;
                expected.emplace_back(key, ShadowCasterDraw{pass, caster.drawMesh, caster.customPropertiesHash, caster.transformType, caster.plainMesh,
                                                            caster.hasCustomProperties, 0, 0});
            }
            for (const ShadowCasterSortRecord& record : list.records)
                if (record.casterIndex == int32_t(i))
                    found.emplace_back(record.key, list.GetDraws()[record.passIndex]);
            EXPECT_EQ(expected.size(), found.size()) << "caster " << i;
            for (size_t r = 0; r < std::min(expected.size(), found.size()); r++)
            {
                EXPECT_EQ(expected[r].first, found[r].first) << "caster " << i << " pass " << r;
                EXPECT_TRUE(ShadowCasterDrawsAlike(expected[r].second, found[r].second)) << "caster " << i << " pass " << r;
            }
            out.emplace_back(caster.renderer, *caster.worldAABB);
        }
        return out;
    }

    // A change between maps and the casters the sun has after it.
    struct CasterChange
    {
        const char* change;
        std::function<void()> apply;
        size_t casterCount;
    };
    // After each change the one-pass collection agrees with the plain one and finds its casters,
    // twice: the first keeps the changed facts, the second uses them.
    void ExpectCollectionsAgreeAfterEach(const std::vector<CasterChange>& changes)
    {
        for (const CasterChange& change : changes)
        {
            SCOPED_TRACE(change.change);
            change.apply();
            EXPECT_EQ(change.casterCount, CollectBothForms().size());
            EXPECT_EQ(change.casterCount, CollectBothForms().size());
        }
    }

    RenderingHooks m_Hooks;
    std::vector<MeshRenderer*> m_Renderers;
    Light* m_Sun = nullptr;
    Camera* m_Camera = nullptr;
};

// One draw per slot with a caster pass: a slot past the last submesh draws the last one, as a
// mesh renderer's own draw does, with or without custom properties on the renderer.
TEST_F(ShadowCasterMeshTest, EachSlotDrawsItsSubmeshAndExtraSlotsTheLast)
{
    Material* caster = CasterMaterial("Caster", true);
    Material* noCaster = CasterMaterial("NoCaster", false);
    Mesh* mesh = SteppedMesh(2);
    MeshCaster("three slots", mesh, {caster, caster, caster}, -2.0f);
    MeshCaster("second slot without caster pass", mesh, {caster, noCaster}, 0.0f);
    MeshRenderer& custom = MeshCaster("custom properties", mesh, {caster, caster}, 2.0f);
    custom.GetOrCreatePropertyBlock().AddPropertyFloat(1, 2.0f);
    custom.ComputeCustomPropertiesHash();
    EXPECT_EQ((std::vector<int>{3, 3, 3, 6, 6, 6}), DrawnIndexCounts());
}

// Between two maps: a new mesh, an edited submesh, a material without a caster pass and a
// renderer switched off all change the next map's draws.
TEST_F(ShadowCasterMeshTest, DrawsFollowMeshMaterialAndCastingChanges)
{
    Material* caster = CasterMaterial("Caster", true);
    Material* noCaster = CasterMaterial("NoCaster", false);
    Mesh* mesh = SteppedMesh(2);
    MeshRenderer& a = MeshCaster("a", mesh, {caster}, -3.0f);
    MeshRenderer& b = MeshCaster("b", mesh, {caster, caster}, -1.0f);
    MeshRenderer& c = MeshCaster("c", mesh, {caster}, 1.0f);
    MeshRenderer& d = MeshCaster("d", mesh, {caster}, 3.0f);
    ASSERT_EQ((std::vector<int>{3, 3, 3, 3, 6}), DrawnIndexCounts());

    a.SetSharedMesh(PPtr<Mesh>(SteppedMesh(1, 4)));               // 12 indices
    const uint32_t five[15] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(five, 15, 1, kPrimitiveTriangles)); // b's second slot: 15
    c.SetMaterial(PPtr<Material>(noCaster), 0);
    EXPECT_EQ((std::vector<int>{3, 3, 12, 15}), DrawnIndexCounts());

    c.SetMaterial(PPtr<Material>(caster), 0);
    b.GetGameObject()->Deactivate();
    EXPECT_EQ((std::vector<int>{3, 3, 12}), DrawnIndexCounts());
    (void)d;
}

// The camera's node filter applies to casters too: a node whose LOD level is not selected (no
// LOD group data this frame) or that waits for removal casts nothing.
TEST_F(ShadowCasterMeshTest, NodesTheCameraFilterHidesCastNothing)
{
    Material* caster = CasterMaterial("Caster", true);
    Mesh* mesh = SteppedMesh(3);
    MeshRenderer& a = MeshCaster("a", mesh, {caster}, -2.0f);
    MeshRenderer& b = MeshCaster("b", mesh, {caster, caster}, 0.0f);
    MeshRenderer& c = MeshCaster("c", mesh, {caster, caster, caster}, 2.0f);
    ASSERT_EQ((std::vector<int>{3, 3, 3, 6, 6, 9}), DrawnIndexCounts());

    SceneNode* nodes = GetRendererScene().GetNodes();
    nodes[a.GetSceneHandle()].lodMask = 1;
    nodes[a.GetSceneHandle()].lodGroupIndex = 0;
    nodes[c.GetSceneHandle()].removalPending = 1;
    EXPECT_EQ((std::vector<int>{3, 6}), DrawnIndexCounts());
    nodes[a.GetSceneHandle()].lodMask = 0;
    nodes[c.GetSceneHandle()].removalPending = 0;
    (void)b;
}

// Casters of one material and mesh draw nearest first, whatever order they were made in: renderer
// k has k slots, so the runs of draws under one world matrix name the renderers in draw order.
TEST_F(ShadowCasterMeshTest, CastersDrawNearestFirst)
{
    Material* caster = CasterMaterial("Caster", true);
    Mesh* mesh = SteppedMesh(6);
    const float depths[6] = {9.0f, 3.0f, 12.0f, 0.0f, 15.0f, 6.0f}; // of renderers with 1 .. 6 slots
    for (int k = 0; k < 6; k++)
        MeshCaster(("caster" + std::to_string(k + 1)).c_str(), mesh, std::vector<Material*>(size_t(k + 1), caster), 0.0f, depths[k]);
    EXPECT_EQ((std::vector<int>{4, 2, 6, 1, 3, 5}), DrawRunsByWorldMatrix());
}
// What a caster resolved is kept between maps: after each change below the next collection
// gives what a collection from scratch gives, and the change shows in it; the one-pass
// collection, which keeps the index of each renderer's draw, agrees with it.
TEST_F(ShadowCasterMeshTest, KeptCasterFactsFollowEveryChange)
{
    Material* caster = CasterMaterial("Caster", true);
    Material* other = CasterMaterial("Other", true);
    Material* doomed = CasterMaterial("Doomed", true);
    Mesh* mesh = SteppedMesh(2);
    Mesh* otherMesh = SteppedMesh(1, 3);
    MeshRenderer& a = MeshCaster("a", mesh, {caster}, -2.0f);
    MeshRenderer& b = MeshCaster("b", mesh, {doomed}, 0.0f);
    MeshRenderer& c = MeshCaster("c", mesh, {caster}, 2.0f);
    Shader* otherShader = other->GetShader();
    const std::string noCasterScript = "Shader \"Test/Other\" { SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" }"
                                       " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } }"
                                       " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }";
    const EngineString casterScript = otherShader->GetScript();

    const struct
    {
        const char* change;
        std::function<void()> apply;
    } cases[] = {
        {"a renderer's material", [&] { a.SetMaterial(PPtr<Material>(other), 0); }},
        {"a material's shader", [&] { caster->SetShader(otherShader); }},
        {"a shader losing its caster pass", [&] { otherShader->SetScript(EngineString(noCasterScript.c_str())); }},
        {"a shader gaining it back", [&] { otherShader->SetScript(casterScript); }},
        {"a material destroyed", [&] { DeleteObject(doomed); }},
        {"a renderer's mesh", [&] { c.SetSharedMesh(PPtr<Mesh>(otherMesh)); }},
        {"a non-uniform scale (a scaled copy)", [&] { a.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(1.0f, 2.0f, 1.0f)); }},
        {"a uniform scale again", [&] { a.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f)); }},
        {"a subset index", [&] { a.SetSubsetIndex(0, 1); }},
        {"a mesh destroyed", [&] { DeleteObject(otherMesh); }},
        {"custom properties", [&] {
             c.GetOrCreatePropertyBlock().AddPropertyFloat(1, 2.0f);
             c.ComputeCustomPropertiesHash();
         }},
    };
    std::vector<CasterFacts> before = CollectCasterFacts(true);
    ASSERT_EQ(3u, before.size());
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.change);
        CollectCasterFacts(false); // the facts are kept by this collection
        testCase.apply();
        const std::vector<CasterFacts> kept = CollectCasterFacts(false);
        // The one-pass form keeps its own index of each renderer's draw: it still gives the
        // plain form's casters and draws.
        CollectBothForms();
        const std::vector<CasterFacts> fresh = CollectCasterFacts(true);
        EXPECT_EQ(fresh, kept);
        EXPECT_NE(before, kept);
        before = kept;
    }
    (void)b;
}

// The map follows the scene between two maps: a caster added, removed, moved out of the shadow
// region and back, put on a layer the light leaves out, or switched to cast no shadows. After
// each change the map draws exactly the casters left, and the one-pass collection (kept facts
// included) gives the same casters as the plain one.
TEST_F(ShadowCasterMeshTest, MapCastersFollowSceneChanges)
{
    Material* caster = CasterMaterial("Caster", true);
    // One triangle count per renderer: a draw's index count names its renderer.
    MeshRenderer& a = MeshCaster("a", SteppedMesh(1, 1), {caster}, -3.0f);
    MeshRenderer& b = MeshCaster("b", SteppedMesh(1, 2), {caster, caster}, -1.0f);
    MeshRenderer& c = MeshCaster("c", SteppedMesh(1, 3), {caster}, 1.0f);
    MeshRenderer* d = nullptr;
    m_Sun->SetCullingMask(~(1u << 5));

    const struct
    {
        const char* change;
        std::function<void()> apply;
        std::vector<int> indexCounts;
        size_t casterCount;
    } cases[] = {
        {"nothing", [] {}, {3, 6, 6, 9}, 3},
        {"a caster added", [&] { d = &MeshCaster("d", SteppedMesh(1, 4), {caster}, 3.0f); }, {3, 6, 6, 9, 12}, 4},
        {"a caster removed", [&] { DestroyGameObjectHierarchy(*b.GetGameObject()); }, {3, 9, 12}, 3},
        {"a caster moved out of the region", [&] { a.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, -500.0f)); }, {9, 12}, 2},
        {"and back", [&] { a.GetGameObject()->GetTransform()->SetPosition(Vector3f(-3.0f, 0.0f, 0.0f)); }, {3, 9, 12}, 3},
        {"a layer the light leaves out", [&] { c.GetGameObject()->SetLayer(5); }, {3, 12}, 2},
        {"a layer it takes again", [&] { c.GetGameObject()->SetLayer(0); }, {3, 9, 12}, 3},
        {"casting switched off", [&] { d->SetCastShadows(false); }, {3, 9}, 2},
        {"and on", [&] { d->SetCastShadows(true); }, {3, 9, 12}, 3},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.change);
        DrawnIndexCounts(); // kept facts from a map before the change
        testCase.apply();
        EXPECT_EQ(testCase.indexCounts, DrawnIndexCounts());
        const auto kept = CollectBothForms();
        for (MeshRenderer* renderer : {&a, &c, d})
            if (renderer != nullptr)
                renderer->MarkDrawFactsChanged();
        EXPECT_EQ(CollectBothForms(), kept);
        EXPECT_EQ(testCase.casterCount, kept.size());
    }
}
} // namespace

namespace
{
// Casters of every kind the one-pass collection tells apart (facts kept, several passes, on a
// left-out layer, not casting, in a LOD level not drawn, waiting for removal, with custom
// properties), mixed in its blocks of four: it gives the plain collection's casters when it keeps
// their facts, when it uses them in the next map, and after changes between maps.
TEST_F(ShadowCasterMeshTest, OnePassCollectionAgreesWithThePlainOneOverWholeBlocks)
{
    Material* caster = CasterMaterial("Caster", true);
    Material* other = CasterMaterial("Other", true);
    const std::vector<MeshRenderer*> renderers = CasterRow(17, SteppedMesh(2), caster, other, 5);
    m_Sun->SetCullingMask(~(1u << 5));
    renderers[2]->GetGameObject()->SetLayer(5);
    renderers[7]->SetCastShadows(false);
    renderers[9]->GetOrCreatePropertyBlock().AddPropertyFloat(1, 2.0f);
    renderers[9]->ComputeCustomPropertiesHash();
    UpdatePendingRenderers();
    SceneNode* nodes = GetRendererScene().GetNodes();
    nodes[renderers[10]->GetSceneHandle()].lodMask = 1;
    nodes[renderers[11]->GetSceneHandle()].removalPending = 1;

    ExpectCollectionsAgreeAfterEach({
        {"nothing", [] {}, 13},
        {"a caster moved", [&] { renderers[0]->GetGameObject()->GetTransform()->SetPosition(Vector3f(-3.0f, 1.0f, 2.0f)); }, 13},
        {"another material", [&] { renderers[1]->SetMaterial(PPtr<Material>(other), 0); }, 13},
        {"casting off", [&] { renderers[3]->SetCastShadows(false); }, 12},
        {"a left-out layer", [&] { renderers[4]->GetGameObject()->SetLayer(5); }, 11},
        {"custom properties", [&] {
             renderers[6]->GetOrCreatePropertyBlock().AddPropertyFloat(1, 3.0f);
             renderers[6]->ComputeCustomPropertiesHash();
         }, 11},
        {"casting on again", [&] { renderers[7]->SetCastShadows(true); }, 12},
    });
    nodes = GetRendererScene().GetNodes();
    nodes[renderers[10]->GetSceneHandle()].lodMask = 0;
    nodes[renderers[11]->GetSceneHandle()].removalPending = 0;
}

// Casters whose facts are all kept, in whole blocks: each change between maps shows in the next
// map's collection, which agrees with the plain one.
TEST_F(ShadowCasterMeshTest, KeptBlocksFollowChangesBetweenMaps)
{
    Material* caster = CasterMaterial("Caster", true);
    Material* other = CasterMaterial("Other", true);
    const std::vector<MeshRenderer*> renderers = CasterRow(8, SteppedMesh(2), caster);
    m_Sun->SetCullingMask(~(1u << 5));
    const auto node = [&](int i) -> SceneNode& { return GetRendererScene().GetNode(renderers[size_t(i)]->GetSceneHandle()); };
    ExpectCollectionsAgreeAfterEach({
        {"nothing", [] {}, 8},
        {"a left-out layer", [&] { renderers[1]->GetGameObject()->SetLayer(5); }, 7},
        {"the layer back", [&] { renderers[1]->GetGameObject()->SetLayer(0); }, 8},
        {"casting off", [&] { renderers[2]->SetCastShadows(false); }, 7},
        {"casting on", [&] { renderers[2]->SetCastShadows(true); }, 8},
        {"another material", [&] { renderers[3]->SetMaterial(PPtr<Material>(other), 0); }, 8},
        {"moved", [&] { renderers[4]->GetGameObject()->GetTransform()->SetPosition(Vector3f(1.0f, -1.0f, 1.0f)); }, 8},
        {"custom properties", [&] {
             renderers[5]->GetOrCreatePropertyBlock().AddPropertyFloat(1, 3.0f);
             renderers[5]->ComputeCustomPropertiesHash();
         }, 8},
        {"a LOD level not drawn", [&] { node(6).lodMask = 1; }, 7},
        {"waiting for removal", [&] {
             node(6).lodMask = 0;
             node(7).removalPending = 1;
         }, 7},
    });
    node(7).removalPending = 0;
}

// The map of the one-pass collection draws what the steps one by one draw (a replacement shader
// makes the map take them), among casters near and far, some of which the caster region and
// some the stable fit's split leave out (drawing those fails it).
TEST_F(ShadowCasterMeshTest, OnePassMapDrawsWhatTheStepsDraw)
{
    Material* caster = CasterMaterial("Caster", true);
    // A grid of casters around the view, high and low: one triangle count each, so a draw's
    // index count names its caster.
    for (int i = 0; i < 120; i++)
    {
        MeshRenderer& renderer = MeshCaster(("caster" + std::to_string(i)).c_str(), SteppedMesh(1, i + 1), {caster}, 0.0f);
        renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(float((i % 12) * 20 - 110), float((i % 5) * 15 - 10), float((i / 12) * 16 - 20)));
    }
    const auto drawn = [&](bool stepByStep) {
        UpdatePendingRenderers();
        CullResults results;
        std::vector<int> counts;
        if (!CullWithShadowData(results))
            return counts;
        if (stepByStep)
            results.shadowCullData->replacementShader = caster->GetShader();
        device.ClearCalls();
        RenderTexture* map = RenderSunMap(results);
        EXPECT_NE(nullptr, map);
        if (map != nullptr)
            GetTempRenderTexturePool()->ReleaseTempBuffer(map);
        for (const std::string& call : device.CallsNamed("DrawVBO"))
            counts.push_back(std::stoi(call.substr(call.find("indices=") + 8)));
        std::sort(counts.begin(), counts.end());
        return counts;
    };
    const std::vector<int> steps = drawn(true);
    EXPECT_EQ(steps, drawn(false));
    EXPECT_EQ(steps, drawn(false));
    EXPECT_LT(steps.size(), 120u);
    EXPECT_GT(steps.size(), 10u);
}
} // namespace

namespace
{
// A renderer the camera does not see but whose shadow falls where it looks becomes visible
// through the map: its node is marked and its became-visible event sent; one that casts nowhere
// the camera looks stays unmarked.
TEST_F(ShadowCasterMeshTest, CastersOnlyTheLightSeesBecomeVisible)
{
    Material* caster = CasterMaterial("Caster", true);
    Mesh* mesh = SteppedMesh(1);
    MeshRenderer& overhead = MeshCaster("overhead", mesh, {caster}, 0.0f);
    overhead.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 30.0f, 0.0f));
    MeshRenderer& behind = MeshCaster("behind", mesh, {caster}, 0.0f, -500.0f);
    MeshCaster("in view", mesh, {caster}, 0.0f);
    UpdatePendingRenderers();

    CullResults results;
    m_Camera->Cull(results);
    ASSERT_NE(nullptr, results.shadowCullData);
    const uint8_t* visibility = GetRendererScene().GetVisibilityBytes();
    EXPECT_EQ(0, visibility[overhead.GetSceneHandle()] & kVisibleThisFrame);
    RenderTexture* map = RenderSunMap(results);
    ASSERT_NE(nullptr, map);
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    visibility = GetRendererScene().GetVisibilityBytes();
    EXPECT_EQ(kVisibleThisFrame | kBecameVisibleSent, visibility[overhead.GetSceneHandle()] & (kVisibleThisFrame | kBecameVisibleSent));
    EXPECT_EQ(0, visibility[behind.GetSceneHandle()] & kVisibleThisFrame);
}
} // namespace

// Casters alike in mesh, subset, draw facts and material property values but of two caster
// shaders with different render state, made in alternating depth order: they draw nearest
// first, each under its own shader's state (equal sort keys do not mean one pass).
TEST_F(ShadowCasterMeshTest, CastersOfTwoShadersWithEqualKeysDrawUnderTheirOwnState)
{
    Material* first = CasterMaterial("First", true);
    Material* second = CasterMaterial("Second", true, "Cull Front");
    Mesh* mesh = SteppedMesh(1);
    for (int k = 0; k < 6; k++)
        MeshCaster(("alike" + std::to_string(k)).c_str(), mesh, {k % 2 == 0 ? first : second}, 0.0f, 3.0f * float(k));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1, 1}), DrawRunsByWorldMatrix());
    // Per draw: the raster state it drew under and the depth of its world matrix.
    std::vector<std::pair<std::string, std::string>> draws;
    std::string raster, matrix;
    for (const std::string& call : device.Calls())
    {
        if (call.rfind("SetRasterState", 0) == 0)
            raster = call;
        else if (call.rfind("SetWorldMatrix", 0) == 0)
            matrix = call.substr(call.find('('));
        else if (call.rfind("DrawVBO", 0) == 0)
            draws.emplace_back(raster, matrix);
    }
    ASSERT_EQ(6u, draws.size());
    EXPECT_NE(draws[0].first, draws[1].first);
    for (int k = 2; k < 6; k++)
        EXPECT_EQ(draws[size_t(k % 2)].first, draws[size_t(k)].first) << "draw " << k;
    std::string drawn;
    for (const auto& draw : draws)
    {
        const std::string& m = draw.second;
        const size_t end = m.rfind(" 1])");
        drawn += (drawn.empty() ? "" : " ") + m.substr(m.rfind(' ', end - 1) + 1, end - m.rfind(' ', end - 1) - 1);
    }
    EXPECT_EQ("0 3 6 9 12 15", drawn);
}

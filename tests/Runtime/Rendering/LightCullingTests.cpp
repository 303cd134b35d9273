/*
 * Checks how lights are culled for a camera, chosen for one object and turned into shader
 * constants. In the scene tests, lights are set up first, Cull fills the active list, and
 * positions in that list are the indices given to the selection. The resulting block points into
 * the active list, so it goes stale with the next Cull, and the next Select overwrites it.
 * Alternative paths through the selection are run on equal input and must agree. The ranking tests
 * at the end use hand-built entries without a scene.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/SimdLevels.h"
#include "tests/Runtime/Rendering/LightTestSupport.h"

namespace
{
// Fixture with one camera at the origin and one node, a unit cube centred at (0, 0, 10). It keeps
// the culled lights and the last chosen block between calls, so a test can run Cull and Select
// again after changing a light.
class LightCullingTest : public LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();

        // A camera at the origin looking along +z.
        Matrix4x4f projection, flip;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        // The projection looks along -z, so world z is negated before it; otherwise lights in
        // front of this camera would count as behind it.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(projection, flip, parameters.worldToClip);
        ExtractProjectionPlanes(parameters.worldToClip, parameters.cullingPlanes);
        // All six planes of the frustum take part; a test that wants a simpler volume replaces
        // planes and lowers this count.
        parameters.cullingPlaneCount = 6;
        parameters.cullingMask = 0xFFFFFFFFu;
        view.position = Vector3f(0.0f, 0.0f, 0.0f);
        view.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        // The distances repeat those given to the projection, as the view and the planes have to
        // describe the same camera.
        view.nearDistance = 0.3f;
        view.farDistance = 1000.0f;

        node.worldMatrix.SetIdentity();
        node.worldAABB = AABB(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(0.5f, 0.5f, 0.5f));
        node.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        // The world box is the local box moved by this translation, so the two stay consistent;
        // moving the node means changing both.
        node.worldMatrix.SetTranslate(Vector3f(0.0f, 0.0f, 10.0f));
        node.inverseScale = 1.0f;
        node.transformType = 0;
        // No renderer is attached: the tests reach the selection through the node's boxes and
        // transform alone.
        node.renderer = nullptr;
        node.lodFade = 0.0f;
        node.layer = 0;
    }

    // The default position is the node's centre. The distance is then 0, nothing is lost to
    // attenuation, and a point light's importance equals its intensity, which lets tests write
    // importances directly.
    Light& MakeLight(int type, float intensity, const Vector3f& position = Vector3f(0.0f, 0.0f, 10.0f), const char* name = "light")
    {
        GameObject& gameObject = xformtest::MakeGameObject(name, nullptr, false);
        gameObject.GetTransform()->SetPosition(position);
        Light& light = static_cast<Light&>(xformtest::AddComponent(gameObject, Light::kClassID));
        light.SetType(type);
        light.SetIntensity(intensity);
        light.SetRange(50.0f);
        return light;
    }

    // The active lights of the test camera and every one's index, as per-object lights.
    void Cull()
    {
        // Rebuilt from nothing, so lights added, changed or destroyed since the last call are
        // taken into account. Indices follow the order of the active list, which is not the order
        // in which the lights were made.
        FindActiveLights(parameters, view, active);
        indices.clear();
        for (size_t i = 0; i < active.lights.size(); i++)
            indices.push_back(int32_t(i));
    }

    // A choice among the given lights of the scene for the node.
    ForwardLightsRequest Request(const int32_t* list, size_t count, int limit, bool lightmapped, const ColorRGBA& ambient)
    {
        // The request holds pointers to the list, the active lights and the node and copies none
        // of them, so all three must outlive it.
        ForwardLightsRequest request;
        request.indices = list;
        request.count = int(count);
        request.lights = &active;
        request.node = &node;
        request.pixelLightLimit = limit;
        request.lightmapped = lightmapped;
        request.ambient = ambient;
        return request;
    }

    // Ambient is zero, so whatever appears in the spherical harmonics comes from lights.
    const ForwardLightsBlock& Select(int limit, bool lightmapped = false)
    {
        const ForwardLightsRequest request = Request(indices.data(), indices.size(), limit, lightmapped, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
        // The buffer is reused: a reference returned earlier now shows the new block, or dangles
        // if the buffer grew. Finish with one block before asking for the next.
        blocks.clear();
        SelectForwardLights(request, blocks);
        return *reinterpret_cast<const ForwardLightsBlock*>(blocks.data());
    }

    // A directional sun and a point lamp that is never important, culled and chosen for four
    // pixel lights: the sun is the main light, the lamp a vertex light.
    const ForwardLightsBlock& SunAndVertexLamp(Light*& sun, Light*& lamp)
    {
        sun = &MakeLight(kLightKindDirectional, 1.0f, Vector3f(0, 0, 0), "sun");
        lamp = &MakeLight(kLightKindPoint, 1.0f, Vector3f(1, 2, 3), "lamp");
        // With range 5 the lamp's attenuation factor comes out as 1 in the constants, an easy
        // value to compare. The render mode keeps it out of the pixel lights although the limit of
        // four leaves room.
        lamp->SetRange(5.0f);
        lamp->SetRenderMode(kLightRenderNotImportant);
        Cull();
        return Select(4);
    }

    // The block stores one array of light pointers with the pixel lights at its start. The main
    // light is held apart and does not appear here.
    std::vector<Light*> PixelLights(const ForwardLightsBlock& block)
    {
        std::vector<Light*> out;
        for (int i = 0; i < block.pixelLightCount; i++)
            out.push_back(block.GetLights()[i]->light);
        return out;
    }
    // Vertex lights follow directly after the pixel lights, hence the offset. A light that is
    // fading from one kind to the other is found in both parts.
    std::vector<Light*> VertexLights(const ForwardLightsBlock& block)
    {
        std::vector<Light*> out;
        for (int i = 0; i < block.vertexLightCount; i++)
            out.push_back(block.GetLights()[block.pixelLightCount + i]->light);
        return out;
    }

    SceneCullingParameters parameters;
    LightCullView view;
    // Holds the entries that blocks point to, so it must not change while a block is in use.
    ActiveLights active;
    // Simply 0 to n - 1 after Cull, so Select offers every active light to the node.
    DynamicArray<int32_t> indices{kMemTempAlloc};
    // Raw storage for the block, whose light pointers follow in the same buffer; its size depends
    // on how many lights were chosen.
    DynamicArray<uint8_t> blocks{kMemTempAlloc};
    VisibleNode node;
};

TEST_F(LightCullingTest, ActiveLightsDropDimAndMaskedLightsAndOrderTheRest)
{
    // An intensity of 0.005 is too dim to keep, so this light never reaches the list.
    MakeLight(kLightKindPoint, 0.005f);
    Light& masked = MakeLight(kLightKindPoint, 1.0f);
    // 0x2 and the camera's 0x1 share no bit, which drops the light whatever its brightness.
    masked.SetCullingMask(0x2u);
    parameters.cullingMask = 0x1u;
    Light& point = MakeLight(kLightKindPoint, 1.0f);
    point.SetCullingMask(0x1u);
    Light& black = MakeLight(kLightKindDirectional, 1.0f, Vector3f(0, 0, 0), "black");
    // A black colour doesn't drop a directional light: it stays in the list but can't become the
    // main light.
    black.SetColor(ColorRGBA(0, 0, 0, 1));
    black.SetCullingMask(0x1u);
    Light& first = MakeLight(kLightKindDirectional, 1.0f, Vector3f(0, 0, 0), "first");
    Light& second = MakeLight(kLightKindDirectional, 1.0f, Vector3f(0, 0, 0), "second");
    first.SetCullingMask(0x1u);
    second.SetCullingMask(0x1u);
    Light& spot = MakeLight(kLightKindSpot, 1.0f);
    spot.SetCullingMask(0x1u);
    Cull();
    // Seven lights were made and two dropped. The rest are grouped as directional, spot and point,
    // with the main light moved to the front, so black, made before second, still comes ahead of
    // it.
    ASSERT_EQ(5u, active.lights.size());
    EXPECT_TRUE(active.hasMainLight);
    // Of two equal directional lights the first added is the main light; the black one never.
    EXPECT_EQ(&first, active.lights[0].light);
    EXPECT_EQ(&black, active.lights[1].light);
    EXPECT_EQ(&second, active.lights[2].light);
    EXPECT_EQ(&spot, active.lights[3].light);
    EXPECT_EQ(&point, active.lights[4].light);
    EXPECT_EQ(3u, active.directionalCount);
    EXPECT_EQ(1u, active.spotCount);
    EXPECT_EQ(1u, active.pointCount);
    // A directional light reaches everywhere, so its rectangle is the whole viewport in 0 to 1
    // units.
    EXPECT_EQ(Rectf(0, 0, 1, 1), active.lights[0].screenRect);
    EXPECT_TRUE(active.lights[4].onScreen);
    EXPECT_GT(active.lights[4].screenRect.width, 0.0f);
}

TEST_F(LightCullingTest, LightJustOutsideTheViewIsKeptOffScreenWithAFadeAndSkippedByForward)
{
    // One plane z >= 0: a point 1.5 radii behind it fades to 0.5; 2.5 radii is dropped.
    parameters.cullingPlanes[0] = Plane(Vector3f(0.0f, 0.0f, 1.0f), 0.0f);
    // The other five planes are ignored, so the distance behind this one decides alone.
    parameters.cullingPlaneCount = 1;
    Light& spot = MakeLight(kLightKindSpot, 1.0f, Vector3f(0, 0, 0), "near");
    spot.SetRange(2.0f);
    // A spot light's bounding radius is its range divided by the cosine of half its angle. It can
    // be asked for once the light exists, which is why the position is set afterwards.
    const float radius = 2.0f * spot.GetInvCosHalfSpotAngle();
    spot.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, -1.5f * radius));
    Light& far = MakeLight(kLightKindPoint, 1.0f, Vector3f(0.0f, 0.0f, -5.0f), "far");
    // Distance 5 over radius 2 is 2.5 radii, past the limit of 2 where a light is let go.
    far.SetRange(2.0f);
    Cull();
    ASSERT_EQ(1u, active.lights.size());
    EXPECT_TRUE(active.lights[0].offScreen);
    // The fade falls from 1 at one radius behind the plane to 0 at two: 2 - 1.5 = 0.5.
    EXPECT_NEAR(0.5f, active.lights[0].fade, 1e-5f);
    EXPECT_EQ(1u, active.offScreenSpotCount);
    // The limit of four leaves room, so being off screen is what keeps the light out of the block.
    const ForwardLightsBlock& block = Select(4);
    EXPECT_EQ(0, block.pixelLightCount + block.vertexLightCount);
}

TEST_F(LightCullingTest, PixelLimitFadesAndVertexLights)
{
    struct Case
    {
        int limit;
        // Given in falling order, so a light's position in this list is also its rank.
        std::vector<float> intensities; // importances: the object sits at every light
        int pixels;
        std::vector<int> vertexOrder; // indices into the lights
        // The last light inside a limit fades by its lead over the next one, relative to the gap
        // between its two neighbours: (own - next) / (previous - next + 0.001). Fading this way
        // avoids a jump when two lights swap ranks. The value is 1 where no fade applies, as when
        // the limit is not reached.
        float pixelFade;
        float vertexFade;
    };
    const Case cases[] = {
        {1, {5, 4, 1}, 1, {1, 2}, 1.0f, 1.0f},
        // The second light reaches the limit at position 1: it fades and also leads the vertex lights.
        {2, {4.5f, 3, 2.5f, 0.5f}, 2, {1, 2, 3}, (3 - 2.5f) / (4.5f - 2.5f + 0.001f), 1.0f},
        // Five vertex candidates: the fifth goes into spherical harmonics.
        {0, {5, 4, 3, 2, 1}, 0, {0, 1, 2, 3}, 1.0f, (2 - 1.0f) / (3 - 1.0f + 0.001f)},
        // Eight lights, four per-pixel: the faded fourth leads four vertex lights, so the last
        // candidate drops out and the vertex fade is taken at the seventh.
        {4, {8, 7, 6, 5, 4, 3, 2, 1}, 4, {3, 4, 5, 6}, (5 - 4.0f) / (6 - 4.0f + 0.001f), (2 - 1.0f) / (3 - 1.0f + 0.001f)},
    };
    for (const Case& c : cases)
    {
        std::vector<Light*> made;
        // Point lights alone keep their order of creation in the active list, so made and the
        // active list run in parallel.
        for (size_t i = 0; i < c.intensities.size(); i++)
            made.push_back(&MakeLight(kLightKindPoint, c.intensities[i]));
        Cull();
        const ForwardLightsBlock& block = Select(c.limit);
        EXPECT_EQ(c.pixels, block.pixelLightCount) << "limit " << c.limit;
        std::vector<Light*> expectedVertex;
        for (int v : c.vertexOrder)
            expectedVertex.push_back(made[v]);
        EXPECT_EQ(expectedVertex, VertexLights(block)) << "limit " << c.limit;
        EXPECT_NEAR(c.pixelFade, block.lastPixelLightFade, 1e-5f) << "limit " << c.limit;
        EXPECT_NEAR(c.vertexFade, block.lastVertexLightFade, 1e-5f) << "limit " << c.limit;
        // The row with five lights and no pixel lights is the one whose fifth candidate ends in
        // the harmonics.
        if (c.intensities.size() == 5)
        {
            EXPECT_GT(block.sh[0], 0.0f) << "the fifth light is in the SH";
        }
        // Lights left in the scene would join the next row's cull and shift its ranks.
        for (Light* light : made)
            DestroyGameObjectHierarchy(*light->GetGameObject());
    }
}

TEST_F(LightCullingTest, RenderModesCookiesAndLightmappedRenderers)
{
    Light& important = MakeLight(kLightKindPoint, 0.5f, Vector3f(0, 0, 10), "important");
    // An important light is taken per pixel even at limit 0 and at a low intensity such as 0.5.
    important.SetRenderMode(kLightRenderImportant);
    Light& notImportant = MakeLight(kLightKindDirectional, 4.0f, Vector3f(0, 0, 0), "not important");
    notImportant.SetRenderMode(kLightRenderNotImportant);
    // The cookie texture is made by hand, so the test deletes it at the end.
    Texture2D* cookie = static_cast<Texture2D*>(CreateObjectByClassId(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(cookie->InitTexture(8, 8, 4, 0, 1));
    Light& cookied = MakeLight(kLightKindDirectional, 2.0f, Vector3f(0, 0, 0), "cookie");
    cookied.SetCookie(cookie);
    Cull();
    // Culling may lead with the cookie light, but the forward passes never take it as main light.
    ASSERT_TRUE(active.hasMainLight);
    // The light marked not important is twice as bright, 4 against 2, but is passed over as main
    // light.
    EXPECT_EQ(&cookied, active.lights[0].light);

    // Limit 0: only the important light is per-pixel; the cookie light goes into SH.
    const ForwardLightsBlock& block = Select(0);
    EXPECT_EQ(nullptr, block.mainLight);
    EXPECT_EQ(std::vector<Light*>{&important}, PixelLights(block));
    // The two directional lights that got no pixel slot are not listed as vertex lights either:
    // that list is for lights with a position.
    EXPECT_TRUE(VertexLights(block).empty());
    // With room the cookie light is per-pixel.
    const ForwardLightsBlock& roomy = Select(4);
    // The important light leads although it is dimmer, since its render mode adds a bonus far
    // larger than ordinary intensities.
    EXPECT_EQ((std::vector<Light*>{&important, &cookied}), PixelLights(roomy));

    // A lightmapped renderer gets no vertex or SH lights.
    Light& extra = MakeLight(kLightKindPoint, 0.1f, Vector3f(0, 0, 10), "extra");
    (void)extra;
    // The new light is unknown to the selection until the active list is rebuilt; this also makes
    // the earlier blocks stale.
    Cull();
    const ForwardLightsBlock& lightmapped = Select(0, true);
    EXPECT_TRUE(VertexLights(lightmapped).empty());
    // Ambient is zero here, so a zero coefficient means no light was added to the harmonics.
    EXPECT_EQ(0.0f, lightmapped.sh[3]);
    DeleteObject(cookie);
}

TEST_F(LightCullingTest, BlackDirectionalLightMayStillLeadTheForwardPasses)
{
    Light& black = MakeLight(kLightKindDirectional, 1.0f, Vector3f(0, 0, 0), "black");
    black.SetColor(ColorRGBA(0, 0, 0, 1));
    Cull();
    // The camera and the forward passes pick their main lights by different rules: a black light
    // is refused by the first and accepted by the second.
    EXPECT_FALSE(active.hasMainLight);
    const ForwardLightsBlock& block = Select(4);
    ASSERT_NE(nullptr, block.mainLight);
    EXPECT_EQ(&black, block.mainLight->light);
}

// Short lists are chosen from the camera's compact light table, longer ones and lights whose
// table is stale from the entries; both must give the same block for any mix of lights, list
// order, limit and renderer flags.
TEST_F(LightCullingTest, ChoiceFromTheCameraTableMatchesTheChoiceFromTheEntries)
{
    Texture2D* cookie = static_cast<Texture2D*>(CreateObjectByClassId(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(cookie->InitTexture(8, 8, 4, 0, 1));
    // The rows mix what the selection branches on: kind, render mode, cookie, lightmapping, a tie
    // and a light out of view. Both paths then have to take the same branches for each.
    const struct
    {
        int type;
        int renderMode;
        float intensity;
        Vector3f position;
        bool cookie;
        bool mixed; // lightmapped with lightmapping mode 1
    } lightTable[] = {
        {kLightKindDirectional, kLightRenderAuto, 1.0f, Vector3f(0, 0, 0), false, false},
        {kLightKindPoint, kLightRenderAuto, 2.0f, Vector3f(1, 0, 10), false, false},
        {kLightKindPoint, kLightRenderAuto, 2.0f, Vector3f(1, 0, 10), false, false}, // a tie
        {kLightKindSpot, kLightRenderAuto, 1.5f, Vector3f(0, 2, 8), false, true},
        {kLightKindPoint, kLightRenderImportant, 0.5f, Vector3f(0, -3, 12), false, false},
        {kLightKindDirectional, kLightRenderNotImportant, 3.0f, Vector3f(0, 0, 0), false, false},
        {kLightKindPoint, kLightRenderAuto, 1.0f, Vector3f(4, 0, 10), false, false},
        {kLightKindDirectional, kLightRenderAuto, 0.8f, Vector3f(0, 0, 0), true, false},
        {kLightKindPoint, kLightRenderNotImportant, 4.0f, Vector3f(-2, 0, 9), false, false},
        {kLightKindPoint, kLightRenderAuto, 0.7f, Vector3f(0, 1, 11), false, false},
        {kLightKindPoint, kLightRenderAuto, 3.0f, Vector3f(0, 0, -60), false, false}, // behind the camera: off screen
    };
    for (const auto& row : lightTable)
    {
        // Changes made after MakeLight still count, because the light is not read until Cull
        // below.
        Light& light = MakeLight(row.type, row.intensity, row.position);
        light.SetRenderMode(row.renderMode);
        if (row.cookie)
            light.SetCookie(cookie);
        if (row.mixed)
        {
            light.SetActuallyLightmapped(true);
            light.SetLightmappingMode(1);
        }
    }
    Cull();
    // No row may be dropped, or the fixed indices in the lists below would run past the end.
    ASSERT_EQ(sizeof(lightTable) / sizeof(lightTable[0]), active.lights.size());
    // The light at z = -60 is 60.3 behind the near plane with a radius of 50. That is about 1.2
    // radii, so it is kept but marked off screen.
    ASSERT_TRUE(active.lights.back().offScreen);
    // Copying the entries is how the test forces the slower path: the table belongs to the
    // original list, and the copy reports that it has none.
    ActiveLights entriesOnly = active; // the copy's table does not match its entries
    ASSERT_TRUE(active.HasRankedLights());
    ASSERT_FALSE(entriesOnly.HasRankedLights());

    // The two blocks point into different arrays, so addresses can't be compared. The distance
    // from the start of its own array names the light, and -1 stands for no light.
    auto indexOf = [](const ActiveLights& lights, const ActiveLight* entry) { return entry == nullptr ? -1 : int(entry - lights.lights.data()); };
    // Lists: only automatic point lights, everything, every light in reverse, windows of a
    // shuffled order, so that off-screen lights fall in the middle too, and single lights of
    // each kind (directional, point, important, not important, off screen).
    std::vector<std::vector<int32_t>> lists = {{1, 2, 6, 9}, {1, 2, 6, 9, 3}, {0}, {1}, {4}, {5}, {8}, {10}};
    const std::vector<int32_t> shuffled = {4, 10, 1, 7, 2, 9, 0, 5, 3, 8, 6};
    // Windows start at every second position and hold up to eight lights: lengths 8, 8, 7, 5 and 3
    // for eleven lights.
    for (int start = 0; start + 1 < int(shuffled.size()); start += 2)
        lists.push_back(std::vector<int32_t>(shuffled.begin() + start, shuffled.begin() + std::min(start + 8, int(shuffled.size()))));
    std::vector<int32_t> reversed;
    for (int i = int(active.lights.size()) - 1; i >= 0; i--)
        reversed.push_back(i);
    // The first three indices, 10, 9 and 8, are left out, so this list runs from 7 down to 0 and
    // has eight entries.
    lists.push_back(std::vector<int32_t>(reversed.begin() + 3, reversed.end()));
    for (const std::vector<int32_t>& list : lists)
        for (int limit : {0, 1, 2, 4})
            for (int flags = 0; flags < 4; flags++)
            {
                ForwardLightsRequest request;
                request.indices = list.data();
                request.count = int(list.size());
                request.node = &node;
                request.pixelLightLimit = limit;
                // Two bits give four combinations, so the 14 lists and 4 limits make 224
                // comparisons.
                request.lightmapped = (flags & 1) != 0;
                request.noAdditiveLights = (flags & 2) != 0;
                // A different value in each channel makes a mixed-up channel show in the
                // harmonics.
                request.ambient = ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f);
                // Separate buffers keep both blocks alive at once for the comparison.
                DynamicArray<uint8_t> fromTable(kMemTempAlloc), fromEntries(kMemTempAlloc);
                request.lights = &active;
                SelectForwardLights(request, fromTable);
                request.lights = &entriesOnly;
                SelectForwardLights(request, fromEntries);
                // Equal sizes are required before the buffers are read as blocks; the vertex count
                // is asserted further down because the loop over the lights relies on it.
                ASSERT_EQ(fromEntries.size(), fromTable.size());
                const ForwardLightsBlock& a = *reinterpret_cast<const ForwardLightsBlock*>(fromTable.data());
                const ForwardLightsBlock& b = *reinterpret_cast<const ForwardLightsBlock*>(fromEntries.data());
                std::string what = "list of " + std::to_string(list.size()) + " from " + std::to_string(list[0]) + ", limit " +
                                   std::to_string(limit) + ", flags " + std::to_string(flags);
                EXPECT_EQ(indexOf(entriesOnly, b.mainLight), indexOf(active, a.mainLight)) << what;
                EXPECT_EQ(b.pixelLightCount, a.pixelLightCount) << what;
                ASSERT_EQ(b.vertexLightCount, a.vertexLightCount) << what;
                for (int i = 0; i < a.pixelLightCount + a.vertexLightCount; i++)
                    EXPECT_EQ(indexOf(entriesOnly, b.GetLights()[i]), indexOf(active, a.GetLights()[i])) << what << ", light " << i;
                // The floats are compared exactly: the two paths must do the same arithmetic, not
                // merely come close.
                EXPECT_EQ(b.lastPixelLightFade, a.lastPixelLightFade) << what;
                EXPECT_EQ(b.lastVertexLightFade, a.lastVertexLightFade) << what;
                for (int i = 0; i < kSHCoefficientCount; i++)
                    EXPECT_EQ(b.sh[i], a.sh[i]) << what << ", coefficient " << i;
            }
    DeleteObject(cookie);
}

// The choice is compiled for the x86-64 baseline and for 256-bit vectors; SelectForwardLights
// runs one of them by the SIMD level, so each level's blocks are compared with the plain
// level's here, block by block.
TEST_F(LightCullingTest, BaselineAndWideChoicesGiveTheSameBlocks)
{
    // Nine rows are automatic point or spot lights in view, just enough for the lists of lengths 0
    // to 9 below.
    const struct
    {
        int type;
        int renderMode;
        float intensity;
        Vector3f position;
    } lightTable[] = {
        {kLightKindPoint, kLightRenderAuto, 2.0f, Vector3f(1, 0, 10)},    {kLightKindPoint, kLightRenderAuto, 1.2f, Vector3f(-3, 1, 12)},
        {kLightKindSpot, kLightRenderAuto, 1.5f, Vector3f(0, 2, 8)},      {kLightKindPoint, kLightRenderAuto, 2.0f, Vector3f(1, 0, 10)},
        {kLightKindPoint, kLightRenderAuto, 0.9f, Vector3f(6, -2, 14)},   {kLightKindPoint, kLightRenderAuto, 3.0f, Vector3f(0, 5, 20)},
        {kLightKindPoint, kLightRenderAuto, 0.4f, Vector3f(-1, -1, 9)},   {kLightKindPoint, kLightRenderAuto, 1.7f, Vector3f(2, 2, 11)},
        {kLightKindPoint, kLightRenderAuto, 1.1f, Vector3f(-4, 0, 10)},   {kLightKindDirectional, kLightRenderAuto, 1.0f, Vector3f(0, 0, 0)},
        {kLightKindPoint, kLightRenderImportant, 0.5f, Vector3f(0, -3, 12)}, {kLightKindPoint, kLightRenderNotImportant, 4.0f, Vector3f(-2, 0, 9)},
        {kLightKindPoint, kLightRenderAuto, 3.0f, Vector3f(0, 0, -60)}, // behind the camera: off screen
    };
    for (const auto& row : lightTable)
        MakeLight(row.type, row.intensity, row.position).SetRenderMode(row.renderMode);
    Cull();
    ASSERT_TRUE(active.HasRankedLights());

    // Lists of automatic point and spot lights of every length up to nine, then windows of a
    // shuffled order of all lights (every kind, the off-screen one in the middle).
    std::vector<int32_t> automatic, shuffled;
    // Indices are gathered from the culled list rather than taken from the rows, because culling
    // reorders the lights.
    for (size_t i = 0; i < active.lights.size(); i++)
        if (active.lights[i].type != kLightKindDirectional && active.lights[i].renderMode == kLightRenderAuto && !active.lights[i].offScreen)
            automatic.push_back(int32_t(i));
    // The loop below takes up to nine elements from the start; with fewer it would run past the
    // end.
    ASSERT_GE(automatic.size(), 9u);
    // Steps of 5 modulo 13 visit each light once, since 5 and 13 share no factor: 3, 8, 0, 5, 10,
    // 2, 7, 12 and so on. A light count divisible by 5 would repeat some and miss others.
    for (size_t i = 0; i < active.lights.size(); i++)
        shuffled.push_back(int32_t((i * 5 + 3) % active.lights.size()));
    std::vector<std::vector<int32_t>> lists;
    // Growing one light at a time passes through the lengths where vector code fills a register
    // exactly and those where it has lanes left over. Length 0 is included.
    for (size_t length = 0; length <= 9; length++)
        lists.push_back(std::vector<int32_t>(automatic.begin(), automatic.begin() + length));
    for (size_t start = 0; start + 1 < shuffled.size(); start += 3)
        lists.push_back(std::vector<int32_t>(shuffled.begin() + start, shuffled.begin() + std::min(start + 8, shuffled.size())));
    // All thirteen lights together, longer than the eight that the short-list rankings can take.
    lists.push_back(shuffled);
    simdtest::ForEachSimdLevel([&](SimdLevel) {
        for (const std::vector<int32_t>& list : lists)
            for (int limit : {0, 1, 3, 4, 8})
                for (int flags = 0; flags < 8; flags++)
                {
                    // The flags are three independent bits, lightmapped, no additive lights and
                    // vertex lit only, so 0 to 7 covers all their combinations.
                    ForwardLightsRequest request = Request(list.data(), list.size(), limit, (flags & 1) != 0, ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f));
                    request.noAdditiveLights = (flags & 2) != 0;
                    request.vertexLitOnly = (flags & 4) != 0;
                    DynamicArray<uint8_t> baseline(kMemTempAlloc), wide(kMemTempAlloc);
                    {
                        // The override ends with this inner block, so the second selection runs at
                        // the level chosen by the surrounding loop. Without the braces both would
                        // run at the plain level and the test would prove nothing.
                        simdtest::ScopedSimdLevel plain(SimdLevel::kPlain);
                        SelectForwardLights(request, baseline);
                    }
                    SelectForwardLights(request, wide);
                    // An empty list has no first element to name, so that part of the text is left
                    // out.
                    const std::string what = "list of " + std::to_string(list.size()) + (list.empty() ? "" : " from " + std::to_string(list[0])) +
                                             ", limit " + std::to_string(limit) + ", flags " + std::to_string(flags);
                    ASSERT_EQ(baseline.size(), wide.size()) << what;
                    const ForwardLightsBlock& a = *reinterpret_cast<const ForwardLightsBlock*>(baseline.data());
                    const ForwardLightsBlock& b = *reinterpret_cast<const ForwardLightsBlock*>(wide.data());
                    // Both selections read the same active lights, so here the pointers themselves
                    // can be compared.
                    EXPECT_EQ(a.mainLight, b.mainLight) << what;
                    EXPECT_EQ(a.pixelLightCount, b.pixelLightCount) << what;
                    ASSERT_EQ(a.vertexLightCount, b.vertexLightCount) << what;
                    for (int i = 0; i < a.pixelLightCount + a.vertexLightCount; i++)
                        EXPECT_EQ(a.GetLights()[i], b.GetLights()[i]) << what << ", light " << i;
                    // Comparing bytes is stricter than comparing floats: it tells 0 from -0.
                    EXPECT_EQ(0, std::memcmp(&a.lastPixelLightFade, &b.lastPixelLightFade, sizeof(float))) << what;
                    EXPECT_EQ(0, std::memcmp(&a.lastVertexLightFade, &b.lastVertexLightFade, sizeof(float))) << what;
                    EXPECT_EQ(0, std::memcmp(a.sh, b.sh, sizeof(a.sh))) << what;
                }
    });
}

TEST_F(LightCullingTest, PerObjectLightsTestBoundsAndSpritesSkipTheSphere)
{
    // The light's box touches the node's world box, but its sphere misses the local box corner.
    Light& point = MakeLight(kLightKindPoint, 1.0f, Vector3f(1.4f, 1.4f, 11.4f), "corner");
    point.SetRange(1.0f);
    Cull();
    DynamicArray<int32_t> lit(kMemTempAlloc);
    CullPerObjectLights(active, node, kRendererMesh, 1u, false, false, lit);
    EXPECT_EQ(0u, lit.size());
    // Sprites are tested by box alone, so the same light now counts.
    CullPerObjectLights(active, node, kRendererSprite, 1u, false, false, lit);
    EXPECT_EQ(1u, lit.size());
    lit.clear();
    // A mask without bits matches no light, and the sprite's shortcut does not get around that.
    CullPerObjectLights(active, node, kRendererSprite, 0u, false, false, lit);
    EXPECT_EQ(0u, lit.size());
}

// Follows one block into the device's built-in parameters. Main light and vertex lights use
// separate colour slots, so each can be checked on its own.
TEST_F(LightCullingTest, ForwardBaseConstantsFromTheBlock)
{
    Light* sun = nullptr;
    Light* lamp = nullptr;
    const ForwardLightsBlock& block = SunAndVertexLamp(sun, lamp);
    ASSERT_NE(nullptr, block.mainLight);
    EXPECT_EQ(sun, block.mainLight->light);
    SetupForwardBaseLights(block);
    const BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    // The vertex colour slot holds the lamp at twice its intensity, while the main light's colour
    // further down is stored as it is.
    EXPECT_EQ(Vector4f(2, 2, 2, 2), params.GetVectorParam(kShaderVecLightColor0));
    // One vertex light fills one slot; the next must be cleared, or the shader would add a light
    // left from an earlier object.
    EXPECT_EQ(Vector4f(0, 0, 0, 0), params.GetVectorParam(kShaderVecLightColor0 + 1));
    // The index is looked up by name and is usable only if the lookup succeeds, hence the
    // assertion before each read.
    int index = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("kyrel_4LightPosY0", index));
    // Each of these vectors holds one coordinate for four lights. The lamp at (1, 2, 3) is the
    // first light, so its y of 2 is in the first component and the unused places are 0.
    EXPECT_EQ(Vector4f(2, 0, 0, 0), params.GetVectorParam(index));
    ASSERT_TRUE(FindBuiltinVectorParam("kyrel_4LightAtten0", index));
    // Unused places hold 1 as well, unlike the position vector.
    EXPECT_EQ(Vector4f(1, 1, 1, 1), params.GetVectorParam(index));
    EXPECT_TRUE(GlobalKeywordSet.IsEnabled(ShaderKeywordMap::Create("VERTEXLIGHT_ON")));
    EXPECT_TRUE(GlobalKeywordSet.IsEnabled(1)); // "DIRECTIONAL"
    // The vector points towards the light. The sun shines along +z without rotation, so it is (0,
    // 0, -1), and w = 0 marks a direction rather than a position.
    EXPECT_EQ(Vector4f(0, 0, -1, 0), params.GetVectorParam(kShaderVecWorldSpaceLightPos0));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), params.GetVectorParam(kShaderVecLightColor0Forward));
}

// The kept set-up skips only while every value it wrote is still in place: each value written
// over in between, and each change of the lights, must bring the full set-up back.
TEST_F(LightCullingTest, KeptForwardBaseConstantsComeBackWhenWrittenOver)
{
    Light* sun = nullptr;
    Light* lamp = nullptr;
    const ForwardLightsBlock& block = SunAndVertexLamp(sun, lamp);
    ASSERT_EQ(sun, block.mainLight->light);
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    int shIndex = -1, posYIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("kyrel_SHAr", shIndex));
    ASSERT_TRUE(FindBuiltinVectorParam("kyrel_4LightPosY0", posYIndex));
    SetupForwardBaseLights(block);
    // A full copy taken after the plain set-up serves as the reference: the kept set-up must end
    // in the same state after each disturbance.
    const BuiltinShaderParamValues expected = params;
    const uint64_t expectedKeywords = GlobalKeywordSet.GetMask();
    const int vertexLightKeyword = ShaderKeywordMap::Create("VERTEXLIGHT_ON");

    ForwardBaseLightsSetup kept;
    // The first call has nothing kept yet and writes everything; the cases below start from this
    // state.
    kept.Set(block);
    // No value written by the set-up is 9 in this scene, so a slot that was not restored is
    // recognized.
    const Vector4f junk(9, 9, 9, 9);
    // Each case disturbs one value the set-up wrote, and the first disturbs none, to show that
    // skipping leaves the state right. A case ends with everything restored, so the next starts
    // from the same point.
    const struct
    {
        const char* what;
        std::function<void()> writeOver;
    } cases[] = {
        {"nothing", [] {}},
        {"an SH vector", [&] { params.SetVectorParam(shIndex, junk); }},
        {"a vertex light position", [&] { params.SetVectorParam(posYIndex, junk); }},
        {"a vertex light colour", [&] { params.SetVectorParam(kShaderVecLightColor0, junk); }},
        {"the main light's colour", [&] { params.SetVectorParam(kShaderVecLightColor0Forward, junk); }},
        {"the main light's direction", [&] { params.SetVectorParam(kShaderVecWorldSpaceLightPos0, junk); }},
        {"a negative zero", [&] { params.GetWritableVectorParam(kShaderVecLightColor0 + 1).x = -0.0f; }},
        {"the vertex light keyword", [&] { GlobalKeywordSet.Disable(vertexLightKeyword); }},
        {"the light keyword", [&] { GlobalKeywordSet.Disable(1); }},
    };
    for (const auto& c : cases)
    {
        c.writeOver();
        kept.Set(block);
        // Bytes again, so that a negative zero left in place would fail.
        EXPECT_EQ(0, std::memcmp(expected.vectors, params.vectors, sizeof(params.vectors))) << c.what;
        EXPECT_EQ(expectedKeywords, GlobalKeywordSet.GetMask()) << c.what;
    }

    // Other lights: new values, even with the old ones still in place.
    lamp->SetRenderMode(kLightRenderImportant);
    Cull();
    // This writes into the buffer that block refers to, so block must not be used from here on.
    const ForwardLightsBlock& other = Select(4);
    ASSERT_EQ(0, other.vertexLightCount);
    kept.Set(other);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), params.GetVectorParam(kShaderVecLightColor0));
    EXPECT_FALSE(GlobalKeywordSet.IsEnabled(vertexLightKeyword));
    // Forgotten: set again even though nothing changed.
    params.SetVectorParam(shIndex, junk);
    kept.Forget();
    kept.Set(other);
    EXPECT_NE(junk, params.GetVectorParam(shIndex));
}

// Ranking orders highest first and keeps equal importances in list order, whatever the number
// of lights (the small lists take a different path from the longer ones).
TEST(LightRankingTest, OrderMatchesAStableSortForEveryCount)
{
    // The entries are filled by hand with just the fields the ranking reads, so exact ties are
    // easy to arrange.
    ActiveLights lights;
    // Ties in several forms: equal bases at one spot, a directional light equal to a point light
    // at its own position, render modes pushing lights past all others.
    const struct
    {
        int type;
        int renderMode;
        float base;
        Vector3f position;
    } lightTable[] = {
        {kLightKindPoint, kLightRenderAuto, 2.0f, Vector3f(1, 0, 0)},        {kLightKindPoint, kLightRenderAuto, 2.0f, Vector3f(1, 0, 0)},
        {kLightKindDirectional, kLightRenderAuto, 1.0f, Vector3f(9, 9, 9)},   {kLightKindPoint, kLightRenderNotImportant, 5.0f, Vector3f(0, 0, 0)},
        {kLightKindSpot, kLightRenderImportant, 0.5f, Vector3f(0, 3, 0)},     {kLightKindPoint, kLightRenderAuto, 1.0f, Vector3f(0, 0, 0)},
        {kLightKindPoint, kLightRenderAuto, 0.0f, Vector3f(2, 0, 0)},         {kLightKindPoint, kLightRenderImportant, 0.5f, Vector3f(0, 3, 0)},
        {kLightKindPoint, kLightRenderAuto, 2.0f, Vector3f(1, 0, 0)},         {kLightKindPoint, kLightRenderNotImportant, 5.0f, Vector3f(0, 0, 0)},
        {kLightKindPoint, kLightRenderAuto, 3.0f, Vector3f(4, 0, 0)},         {kLightKindDirectional, kLightRenderAuto, 0.0f, Vector3f(0, 0, 0)},
    };
    for (const auto& row : lightTable)
    {
        ActiveLight entry;
        entry.type = row.type;
        entry.renderMode = row.renderMode;
        entry.baseImportance = row.base;
        entry.position = row.position;
        // At 0.25, a light of base 2 at (1, 0, 0) is half a unit from the object and gets 2 / (1 +
        // 0.25 * 0.25) = 1.882.
        entry.attenuationFactor = 25.0f / 100.0f;
        lights.lights.push_back(entry);
    }
    const Vector3f object(0.5f, 0.0f, 0.0f);
    DynamicArray<LightImportance> sorted(kMemTempAlloc);
    // Starts at 0 and ends with all twelve lights, so the empty list and the change from the short
    // to the longer path are both covered.
    for (int count = 0; count <= int(sizeof(lightTable) / sizeof(lightTable[0])); count++)
    {
        // Lists in reverse order too, so that ties meet in both orders.
        for (int reversed = 0; reversed < 2; reversed++)
        {
            std::vector<int32_t> indices;
            for (int i = 0; i < count; i++)
                indices.push_back(reversed ? count - 1 - i : i);
            std::vector<LightImportance> expected;
            for (int32_t index : indices)
            {
                const ActiveLight& entry = lights.lights[size_t(index)];
                float importance = entry.baseImportance;
                // A directional light has no distance to the object, so its position, set to (9,
                // 9, 9) in one row, must not matter.
                if (entry.type != kLightKindDirectional)
                    importance *= 1.0f / (1.0f + entry.attenuationFactor * SqrMagnitude(entry.position - object));
                // The bonus of 1000 either way outweighs the bases used here, so render mode
                // decides before brightness does.
                importance += entry.renderMode == kLightRenderImportant ? 1000.0f : entry.renderMode == kLightRenderNotImportant ? -1000.0f : 0.0f;
                expected.push_back({index, importance});
            }
            // A stable sort on a strict comparison leaves equal importances in list order, the
            // very rule the ranking has to keep.
            std::stable_sort(expected.begin(), expected.end(), [](const LightImportance& a, const LightImportance& b) {
                return a.importance > b.importance;
            });
            SortLightsByImportance(sorted, indices.data(), count, lights, object);
            ASSERT_EQ(size_t(count), sorted.size());
            for (int i = 0; i < count; i++)
            {
                EXPECT_EQ(expected[size_t(i)].index, sorted[size_t(i)].index) << "count " << count << " reversed " << reversed << " at " << i;
                EXPECT_EQ(expected[size_t(i)].importance, sorted[size_t(i)].importance) << "count " << count << " at " << i;
            }
        }
    }
}
// The short-list rankings (four and, where the processor allows, eight lanes) agree with the
// plain ranking: same order (ties in list order), same importances bit for bit, the cut at the
// first off-screen light, and the union of the ranked lights' flags.
TEST(LightRankingTest, ShortListRankingsMatchThePlainRanking)
{
    ActiveLights lights;
    // The bases include what trips vector comparisons: 0 beside -0, a negative value and a very
    // large one. The last light is off screen and ends any list it appears in.
    const struct
    {
        int type;
        int renderMode;
        float base;
        Vector3f position;
        bool offScreen;
        bool cookie;
    } lightTable[] = {
        {kLightKindDirectional, kLightRenderAuto, 1.0f, Vector3f(9, 9, 9), false, false},
        {kLightKindPoint, kLightRenderAuto, 2.0f, Vector3f(1, 0, 0), false, false},
        {kLightKindPoint, kLightRenderAuto, 2.0f, Vector3f(1, 0, 0), false, false},
        {kLightKindSpot, kLightRenderImportant, 0.5f, Vector3f(0, 3, 0), false, true},
        {kLightKindPoint, kLightRenderNotImportant, 5.0f, Vector3f(0, 0, 0), false, false},
        {kLightKindPoint, kLightRenderAuto, -0.0f, Vector3f(2, 0, 0), false, false},
        {kLightKindPoint, kLightRenderAuto, 0.0f, Vector3f(2, 0, 0), false, false},
        {kLightKindPoint, kLightRenderAuto, -3.0f, Vector3f(0, 1, 0), false, false},
        {kLightKindPoint, kLightRenderAuto, 1e30f, Vector3f(0, 0, 1), false, false},
        {kLightKindDirectional, kLightRenderAuto, 2.0f / 1.0625f, Vector3f(0, 0, 0), false, false}, // ties light 1 at the object
        {kLightKindPoint, kLightRenderAuto, 3.0f, Vector3f(4, 0, 0), true, false},
    };
    for (const auto& row : lightTable)
    {
        ActiveLight entry;
        entry.type = row.type;
        entry.renderMode = row.renderMode;
        entry.baseImportance = row.base;
        entry.position = row.position;
        entry.attenuationFactor = 25.0f / 100.0f;
        entry.offScreen = row.offScreen;
        entry.hasCookie = row.cookie;
        lights.lights.push_back(entry);
    }
    // The compact table is built from the entries, so it comes after the last of them; an entry
    // changed later would not be reflected in it.
    BuildRankedLights(lights);
    ASSERT_TRUE(lights.HasRankedLights());
    const Vector3f object(0.5f, 0.0f, 0.0f);
    // No list is longer than eight, the most these rankings take. The ones with light 10 are cut
    // there: {10, 1, 2} ranks none, {1, 10, 2} one and {3, 4, 10, 8, 1} two.
    const std::vector<std::vector<int32_t>> lists = {
        {},           {4},          {1, 2},       {2, 1, 9},        {5, 6, 7, 8},           {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0},
        {9, 1, 2, 0}, {10, 1, 2},   {1, 10, 2},   {3, 4, 10, 8, 1}, {8, 7, 6, 5, 4, 3, 2, 9},
    };
    DynamicArray<LightImportance> sorted(kMemTempAlloc);
    // The four-lane ranking is the plain level's, the eight-lane one the avx2 level's.
    simdtest::ForEachSimdLevel({SimdLevel::kPlain, SimdLevel::kAVX2}, [&](SimdLevel level) {
        const bool wide = level == SimdLevel::kAVX2;
        for (const std::vector<int32_t>& list : lists)
        {
            // Lights after the first off-screen one are left out even if they are in view, so this
            // is a cut and not a filter.
            int expectedCount = int(list.size());
            for (size_t i = 0; i < list.size(); i++)
                if (lights.lights[size_t(list[i])].offScreen)
                {
                    expectedCount = int(i);
                    break;
                }
            // The plain ranking is handed the shortened count, as the cut belongs to the
            // short-list functions.
            SortLightsByImportance(sorted, list.data(), expectedCount, lights, object);
            float importance[8];
            uint32_t flags[8];
            // Holds positions in the list, best first. The importances and flags stay in list
            // order, so they are read through a position and never by rank.
            int32_t order[8];
            // Preset to bits that should not survive: for an empty list the expected union is 0,
            // so the function has to write the result and not just add to it.
            uint32_t anyFlags = 0xFFFFu;
            const int count = wide ? lightCullingDetail::RankUpToEightLightsWide(lights.ranked.data(), list.data(), int(list.size()), object,
                                                                                importance, flags, order, anyFlags)
                                   : lightCullingDetail::RankUpToEightLights(lights.ranked.data(), list.data(), int(list.size()), object,
                                                                            importance, flags, order, anyFlags);
            const std::string what = std::string(wide ? "eight" : "four") + " lanes, list of " + std::to_string(list.size());
            ASSERT_EQ(expectedCount, count) << what;
            uint32_t expectedFlags = 0;
            for (int r = 0; r < count; r++)
            {
                const int position = order[r];
                // The position indexes the arrays and the list below, so a bad one has to stop the
                // test here.
                ASSERT_TRUE(position >= 0 && position < count) << what;
                EXPECT_EQ(sorted[size_t(r)].index, list[size_t(position)]) << what << " at " << r;
                EXPECT_EQ(sorted[size_t(r)].importance, importance[position]) << what << " at " << r;
                EXPECT_EQ(lights.ranked[size_t(list[size_t(position)])].flags, flags[position]) << what << " at " << r;
                // The union covers the ranked lights alone; flags of lights behind the cut must
                // not leak into it.
                expectedFlags |= flags[position];
            }
            EXPECT_EQ(expectedFlags, anyFlags) << what;
        }
    });
}
} // namespace

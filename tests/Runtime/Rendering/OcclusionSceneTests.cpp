/*
 * Checks how baked occlusion data limits what a camera sees, which lights are active and which
 * objects cast shadows. The fixture writes data for two cells joined by a portal and hands it to
 * the scene settings, along with lists that tie its objects and portal to live renderers and a
 * door. After the awake and a refresh of the renderer scene, the tests open and close the door and
 * compare sorted names. The derived fixture adds lights, shadow culling and a quality level. The
 * occlusion kit, the settings slot and the rendering modules are process-wide, so SetUp installs
 * them in order and TearDown undoes that.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/OcclusionPortal.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneSettings.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "substitutes/occlusionkit/OcclusionKitStandIn.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
using rendertest::TestRenderer;

// The first three numbers are the minimum corner and the last three the maximum: (-5, -5, 5, 5, 5,
// 15) reaches from z = 5 to z = 15.
OcclusionBox OcclusionSceneBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return OcclusionBox{{x0, y0, z0}, {x1, y1, z1}};
}

// Registers once per process but does not build the class tables. Callers must call
// BuildClassTables afterwards, before they create objects by class ID.
void RegisterOcclusionSceneClasses()
{
    static const bool registered = [] {
        SetClassCallbacks(SceneSettings::kClassID, &SceneSettings::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(OcclusionPortal::kClassID, &OcclusionPortal::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(OcclusionArea::kClassID, &OcclusionArea::RegisterClass, nullptr, nullptr, nullptr);
        return true;
    }();
    (void)registered;
}

// Two rooms along +z joined by a door at z = 5: the camera stands in the near room.
class SceneOcclusionRoomsTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        rendertest::RenderingTest::SetUp();
        RegisterOcclusionSceneClasses();
        BuildClassTables();
        // The kit goes in before the settings exist, so it is there when a test first hands them
        // occlusion data.
        SetOcclusionKit(&GetOcclusionKitStandIn());
        SceneSettings::InitializeClass();
        settings = static_cast<SceneSettings*>(CreateObjectByClassId(SceneSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kSceneSettings, settings);
    }

    void TearDown() override
    {
        SetManagerByIndex(ManagerContext::kSceneSettings, nullptr);
        // The settings leave the slot before they are deleted, and the kit is removed after that,
        // so it outlives the settings that were given data under it.
        DeleteObject(settings);
        SetSceneOcclusionSourceFunction(nullptr);
        SetOcclusionKit(nullptr);
        rendertest::RenderingTest::TearDown();
    }

    // x and y stay 0, so z alone picks the room: below 5 is the near one, above 5 the far one.
    TestRenderer& RendererAt(const char* name, float z)
    {
        TestRenderer& renderer = MakeRenderer(name);
        renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, z));
        return renderer;
    }

    // The cells share the face at z = 5, and the door's box, z 4.9 to 5.1, straddles it. Passing
    // another version gives data with the same content that the loader has to refuse.
    std::vector<uint8_t> TwoRooms(uint32_t version = kOcclusionDataVersion)
    {
        OcclusionDataWriter writer;
        writer.SetVersion(version);
        const int nearRoom = writer.AddCell(OcclusionSceneBox(-5, -5, -5, 5, 5, 5));
        const int farRoom = writer.AddCell(OcclusionSceneBox(-5, -5, 5, 5, 5, 15));
        // The object boxes enclose the places where BuildRooms puts its renderers: z 1.5 to 2.5
        // around 2, and 9.5 to 10.5 around 10. The order near, far must match the order of the
        // references pushed there.
        const int nearObject = writer.AddObject(0, OcclusionSceneBox(-0.5f, -0.5f, 1.5f, 0.5f, 0.5f, 2.5f));
        const int farObject = writer.AddObject(1, OcclusionSceneBox(-0.5f, -0.5f, 9.5f, 0.5f, 0.5f, 10.5f));
        const int door = writer.AddPortal(2, OcclusionSceneBox(-1, -1, 4.9f, 1, 1, 5.1f));
        writer.CellSeesObject(nearRoom, nearObject);
        // Naming the door makes this visibility depend on it; the calls without a door hold
        // whatever its state. Both directions are written, so the data works from either room.
        writer.CellSeesObject(nearRoom, farObject, door);
        writer.CellSeesCell(nearRoom, farRoom, door);
        writer.CellSeesObject(farRoom, farObject);
        writer.CellSeesObject(farRoom, nearObject, door);
        writer.CellSeesCell(farRoom, nearRoom, door);
        return writer.Write();
    }

    // Near and far static renderers, a dynamic one in the far room and a closed door.
    void BuildRooms(const std::vector<uint8_t>& data)
    {
        TestRenderer& nearRenderer = RendererAt("near", 2.0f);
        TestRenderer& farRenderer = RendererAt("far", 10.0f);
        // Never added to the PVS objects, so it has no baked visibility of its own and stays
        // dynamic. At z = 12 it lies within the far cell, z 5 to 15, and can be hidden along with
        // that cell.
        RendererAt("moving", 12.0f);
        UpdatePendingRenderers();
        GameObject& doorObject = xformtest::MakeGameObject("door");
        door = static_cast<OcclusionPortal*>(&xformtest::AddComponent(doorObject, OcclusionPortal::kClassID));
        // Closed before the scene has any occlusion data. The first cull in a test therefore also
        // shows that a state set earlier is taken over when the data arrives.
        door->SetOpen(false);
        // The result is not checked because the test for unusable data also builds its rooms here,
        // with bytes that are refused.
        settings->SetOcclusionDataBytes(data.data(), data.size());
        // The position in this list is what links a renderer to its baked object: entry 0 is the
        // near object, entry 1 the far one. The portal list works alike, so the door gets portal
        // index 0.
        settings->GetPVSObjects().push_back(PPtr<SceneSettingsRendererClass>());
        settings->GetPVSObjects().back().SetInstanceID(nearRenderer.GetInstanceID());
        settings->GetPVSObjects().push_back(PPtr<SceneSettingsRendererClass>());
        settings->GetPVSObjects().back().SetInstanceID(farRenderer.GetInstanceID());
        settings->GetPVSPortals().push_back(PPtr<OcclusionPortal>(door));
        // Comes after the bytes and both lists are filled in. The refresh that follows brings the
        // renderer scene up to date before a test looks at it.
        settings->AwakeAfterLoad(kDefaultAwake);
        GetRendererScene().RefreshOcclusionIfNeeded();
    }

    // Culls afresh on each call, so a change to the door or the camera shows at once. The cast
    // holds because the renderers here come from MakeRenderer, and sorting keeps the comparison
    // independent of the culling order.
    std::vector<std::string> Visible(Camera& camera)
    {
        CullResults results;
        camera.Cull(results);
        std::vector<std::string> names;
        for (const VisibleNode& node : results.visibleNodes)
            names.push_back(static_cast<TestRenderer*>(node.renderer)->GetName());
        std::sort(names.begin(), names.end());
        return names;
    }

    SceneSettings* settings = nullptr;
    OcclusionPortal* door = nullptr;
};

TEST_F(SceneOcclusionRoomsTest, DoorGatesTheFarRoom)
{
    BuildRooms(TwoRooms());
    // Near and far are static because the PVS list names them; the moving renderer is not counted.
    ASSERT_EQ(2, GetRendererScene().GetStaticNodeCount());
    EXPECT_EQ(0, door->GetPortalIndex());
    Camera& camera = MakeCamera("cam");
    const std::vector<std::string> nearOnly = {"near"};
    const std::vector<std::string> all = {"far", "moving", "near"};
    EXPECT_EQ(nearOnly, Visible(camera));
    door->SetOpen(true);
    EXPECT_EQ(all, Visible(camera));
    door->SetOpen(false);
    EXPECT_EQ(nearOnly, Visible(camera));
    // A closed door whose object is deactivated no longer blocks the view.
    door->GetGameObject()->Deactivate();
    // GetOpen returns the stored flag, which deactivation leaves at false. IsOpen gives the
    // effective state, and an inactive portal counts as open.
    EXPECT_FALSE(door->GetOpen());
    EXPECT_TRUE(door->IsOpen());
    EXPECT_EQ(all, Visible(camera));
    // Without occlusion culling the camera sees by its frustum alone.
    door->GetGameObject()->Activate();
    // Closed again, so that seeing everything can come from the camera's switch and not from the
    // door.
    door->SetOpen(false);
    camera.SetOcclusionCulling(false);
    EXPECT_EQ(all, Visible(camera));
}

// A portal that the data does not list keeps index -1. Opening, closing and deactivating it must
// neither print anything nor change the portal states that the door uses.
TEST_F(SceneOcclusionRoomsTest, PortalUnknownToTheDataNeverCallsTheScene)
{
    BuildRooms(TwoRooms());
    GameObject& other = xformtest::MakeGameObject("unbaked");
    OcclusionPortal& portal = static_cast<OcclusionPortal&>(xformtest::AddComponent(other, OcclusionPortal::kClassID));
    EXPECT_EQ(-1, portal.GetPortalIndex());
    const uint32_t before = GetRendererScene().GetPortalStates()[0];
    ConsoleCapture console;
    portal.SetOpen(false);
    portal.SetOpen(true);
    other.Deactivate();
    EXPECT_EQ("", console.Text());
    EXPECT_EQ(before, GetRendererScene().GetPortalStates()[0]);
}

TEST_F(SceneOcclusionRoomsTest, UnusableDataLeavesPlainFrustumCulling)
{
    std::vector<uint8_t> damaged = TwoRooms();
    // A single missing byte at the end is enough for the data to be refused.
    damaged.pop_back();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"older version", TwoRooms(1), "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."},
        {"cut short", damaged, "occlusion culling data of this scene is damaged"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        EXPECT_FALSE(settings->SetOcclusionDataBytes(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_TRUE(console.Contains(c.message)) << c.what << ": " << console.Text();
        // One message per refused load, and the settings are left without data instead of with a
        // partly read set.
        EXPECT_EQ(1u, console.Chunks().size()) << c.what;
        EXPECT_EQ(nullptr, settings->GetOcclusionData()) << c.what;
    }
    BuildRooms(TwoRooms(1));
    // With the data refused, the listed renderers do not become static either. The door is still
    // closed, but without data it hides nothing.
    EXPECT_EQ(0, GetRendererScene().GetStaticNodeCount());
    Camera& camera = MakeCamera("cam");
    const std::vector<std::string> all = {"far", "moving", "near"};
    EXPECT_EQ(all, Visible(camera));
}

TEST_F(SceneOcclusionRoomsTest, SettingsWriteTheirDataBackAndNothingWithout)
{
    const xformtest::Bytes empty = xformtest::WriteObjectBytes(*settings);
    // The empty data, then the two empty reference lists: three zero counts.
    EXPECT_EQ(std::vector<uint8_t>(12, 0), std::vector<uint8_t>(empty.begin(), empty.end()));

    const std::vector<uint8_t> data = TwoRooms();
    ASSERT_TRUE(settings->SetOcclusionDataBytes(data.data(), data.size()));
    const xformtest::Bytes written = xformtest::WriteObjectBytes(*settings);
    SceneSettings* copy = static_cast<SceneSettings*>(CreateObjectByClassId(SceneSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    xformtest::ReadObjectBytes(*copy, written);
    // The copy must give back the written data byte for byte, not merely an equivalent set.
    EXPECT_EQ(data, copy->GetOcclusionDataBytes());
    DeleteObject(copy);

    // Destroying the active settings takes the scene's occlusion state with them.
    BuildRooms(TwoRooms());
    ASSERT_NE(nullptr, GetRendererScene().GetOcclusionData());
    SetManagerByIndex(ManagerContext::kSceneSettings, nullptr);
    DeleteObject(settings);
    // Nulled because TearDown deletes this member too, and the object is already gone.
    settings = nullptr;
    EXPECT_EQ(nullptr, GetRendererScene().GetOcclusionData());
    EXPECT_EQ(0, GetRendererScene().GetStaticNodeCount());
}

TEST(OcclusionAreaTest, FieldsAndSerializedForms)
{
    // There is no fixture here, so the test registers the classes, prepares the environment and
    // builds the tables itself, in that order.
    RegisterOcclusionSceneClasses();
    xformtest::EnsureTransformTestEnvironment();
    BuildClassTables();
    OcclusionArea* area = static_cast<OcclusionArea*>(CreateObjectByClassId(OcclusionArea::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(Vector3f(0, 0, 0), area->GetSize());
    EXPECT_FALSE(area->GetIsViewVolume());
    // A newly created area has size 0 and is no view volume; the defaults come from ResetFields.
    // The portal below differs: its size is 1 right after creation.
    area->ResetFields();
    EXPECT_EQ(Vector3f(1, 1, 1), area->GetSize());
    EXPECT_TRUE(area->GetIsViewVolume());
    TypeTree tree;
    xformtest::BuildTypeTree(*area, tree);
    EXPECT_EQ(2, tree.m_Version);
    // Component part (file and path ID), size, centre, the bool padded to 4.
    EXPECT_EQ(8u + 24u + 4u, xformtest::WriteObjectBytes(*area).size());
    DeleteObject(area);

    OcclusionPortal* portal = static_cast<OcclusionPortal*>(CreateObjectByClassId(OcclusionPortal::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(portal->GetOpen());
    EXPECT_EQ(-1, portal->GetPortalIndex());
    EXPECT_EQ(Vector3f(1, 1, 1), portal->GetSize());
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(*portal);
    // 8 bytes of component part, 4 for the padded open flag and 24 for two vectors make 36. The
    // flag comes first after the component part, so it is byte 8, and 1 means open.
    ASSERT_EQ(8u + 4u + 24u, bytes.size());
    EXPECT_EQ(1, bytes[8]);
    DeleteObject(portal);
}

// Serves as the getQualityValues module. The distance of 50 reaches well past the end of the far
// room at z = 15, so shadow distance does not remove a caster in these tests.
RenderingQualityValues OcclusionSceneShadowQuality()
{
    RenderingQualityValues quality;
    quality.shadows = 1;
    quality.shadowDistance = 50.0f;
    return quality;
}

// The two rooms with lights, shadow culling and a quality level with shadows.
class SceneOcclusionLightsTest : public SceneOcclusionRoomsTest
{
protected:
    void SetUp() override
    {
        // Must run before the base SetUp, which builds the class tables each time and so picks up
        // the classes registered here.
        static const bool registered = [] {
            SetClassCallbacks(Light::kClassID, &Light::RegisterClass, nullptr, nullptr, nullptr);
            Texture::RegisterClass();
            Texture2D::RegisterClass();
            return true;
        }();
        (void)registered;
        SceneOcclusionRoomsTest::SetUp();
        // Copied before shadow culling and the quality function are installed, so that TearDown
        // can put the earlier modules back.
        previousModules = GetRenderingModules();
        Light::InitializeClass();
        BuildMessageHandlerTables();
        CreateLightManager();
        InstallShadowCulling();
        GetRenderingModules().getQualityValues = &OcclusionSceneShadowQuality;
    }

    void TearDown() override
    {
        // The base fixture goes first, while the light manager still exists; the saved modules are
        // restored last.
        SceneOcclusionRoomsTest::TearDown();
        DestroyLightManager();
        GetRenderingModules() = previousModules;
    }

    Light& Lamp(const char* name, int type, const Vector3f& position, float range)
    {
        GameObject& object = xformtest::MakeGameObject(name);
        object.GetTransform()->SetPosition(position);
        Light& light = static_cast<Light&>(xformtest::AddComponent(object, Light::kClassID));
        light.SetType(type);
        light.SetIntensity(1.0f);
        light.SetRange(range);
        return light;
    }

    static std::string NameOf(const BaseRenderer* renderer) { return static_cast<const TestRenderer*>(renderer)->GetName(); }

    RenderingModules previousModules;
};

TEST_F(SceneOcclusionLightsTest, LightBehindAClosedDoorIsCulled)
{
    BuildRooms(TwoRooms());
    Lamp("near lamp", kLightKindPoint, Vector3f(0, 0, 2), 1.0f);
    // Reaches from z = 8 to 12 and so stays inside the far cell. The door lamp at z = 6 with range
    // 3 reaches back to z = 3, across the door at 5, and therefore stays active while the door is
    // closed.
    Lamp("far lamp", kLightKindPoint, Vector3f(0, 0, 10), 2.0f);
    // Behind the door but near enough to light the camera's room.
    Lamp("door lamp", kLightKindPoint, Vector3f(0, 0, 6), 3.0f);
    Camera& camera = MakeCamera("cam");
    auto activeLights = [&camera] {
        CullResults results;
        camera.Cull(results);
        std::vector<std::string> names;
        for (const ActiveLight& light : results.activeLights.lights)
            names.push_back(light.light->GetGameObject()->GetName());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> withoutFar = {"door lamp", "near lamp"};
    const std::vector<std::string> all = {"door lamp", "far lamp", "near lamp"};
    EXPECT_EQ(withoutFar, activeLights());
    door->SetOpen(true);
    EXPECT_EQ(all, activeLights());
    door->SetOpen(false);
    EXPECT_EQ(withoutFar, activeLights());
    // An eye outside every cell leaves the frustum to decide; so does a camera without occlusion.
    camera.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, -20));
    EXPECT_EQ(all, activeLights());
    // Back in the near room with the door still closed, so the far lamp can return just because
    // occlusion culling is off.
    camera.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, 0));
    camera.SetOcclusionCulling(false);
    EXPECT_EQ(all, activeLights());
}

TEST_F(SceneOcclusionLightsTest, DirectionalShadowCastersBehindAClosedDoorAreCulled)
{
    BuildRooms(TwoRooms());
    // Straight down: the far room's shadows stay in the far room.
    Light& sun = Lamp("sun", kLightKindDirectional, Vector3f(0, 0, 0), 10.0f);
    // Turns the light's forward axis from +z to -y.
    sun.GetGameObject()->GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
    sun.GetShadowSettings().m_Type = 1;
    Camera& camera = MakeCamera("cam");
    // Runs the camera cull first and then the caster cull on its shadow data; without such data
    // the result is an empty list. The casters are stored as indices, and list l must be looked up
    // in the nodes of the same list l of the cull parameters.
    auto casters = [&] {
        CullResults results;
        camera.Cull(results);
        std::vector<std::string> names;
        if (results.shadowCullData == nullptr)
            return names;
        ShadowCasterLists lists;
        CullShadowCasters(sun, *results.shadowCullData, false, lists);
        for (int l = 0; l < kCullListCount; l++)
            for (int i = 0; i < lists.lists[l].size; i++)
                names.push_back(NameOf(results.sceneCullParameters.renderers[l].nodes[lists.lists[l].indices[i]].renderer));
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> nearOnly = {"near"};
    const std::vector<std::string> all = {"far", "moving", "near"};
    // The camera cannot see the far room through the closed door, and shadows cast straight down
    // from there do not enter the near room. Both renderers in the far room, the static and the
    // moving one, therefore drop out as casters.
    EXPECT_EQ(nearOnly, casters());
    door->SetOpen(true);
    EXPECT_EQ(all, casters());
    door->SetOpen(false);
    EXPECT_EQ(nearOnly, casters());
    camera.SetOcclusionCulling(false);
    EXPECT_EQ(all, casters());
}
} // namespace

/*
 * Checks the lightmap list that a settings object holds and the table of device texture IDs built
 * from it, then follows both to the places that read them: the vertex-lit lightmap source,
 * additive loading, serialization and the forward loop. The first fixture creates settings that
 * are not yet current, and a test that needs the global readers puts them into the manager slot
 * itself. The second fixture adds shaders, lights and the forward loop, and renders one
 * lightmapped object. The manager slot, the lightmap source and the rendering hooks are shared by
 * the whole process, so the TearDown methods clear or restore them.
 */
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/LightProbeGroup.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/VertexLitRenderLoop.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/ShaderTestSupport.h"

namespace
{
// Base fixture with one fresh settings object for each test. The object stays outside the manager
// slot, so a test can look at it both before and after it becomes current.
class LightmapSettingsTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        rendertest::RenderingTest::SetUp();
        // The function-local static runs the registrations once per process, at the first SetUp.
        // The class tables are built after them, because objects are created by class ID from here
        // on.
        static const bool registered = [] {
            Texture::RegisterClass();
            Texture2D::RegisterClass();
            LightProbes::RegisterClass();
            LightmapSettings::RegisterClass();
            LightProbeGroup::RegisterClass();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        settings = NewSettings();
    }

    void TearDown() override
    {
        // Empties the slot first, so that no lookup finds this test's settings while the base
        // fixture tears down.
        SetManagerByIndex(ManagerContext::kLightmapSettings, nullptr);
        rendertest::RenderingTest::TearDown();
        // The accessor returns a reference to shared state that can still point into a settings
        // object's table. Overwriting it with a default value keeps that pointer from reaching the
        // next test.
        GetVertexLitLightmaps() = LightmapStateSource();
    }

    static LightmapSettings* NewSettings()
    {
        return static_cast<LightmapSettings*>(CreateObjectByClassId(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    static Texture2D* NewTexture()
    {
        return static_cast<Texture2D*>(CreateObjectByClassId(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Fills the list with copies of one entry: Lightmaps(2, t) gives two entries that both name t.
    // With the default arguments the entries name no texture, and their references read as
    // instance ID 0.
    static std::vector<LightmapData> Lightmaps(size_t count, Texture2D* lightmap = nullptr, Texture2D* indirect = nullptr)
    {
        LightmapData data;
        data.m_Lightmap = lightmap;
        data.m_IndirectLightmap = indirect;
        return std::vector<LightmapData>(count, data);
    }

    LightmapSettings* settings = nullptr;
};

// Fills the list to a chosen length, appends more and compares list, table and console. Since
// SetLightmaps replaces the whole list, no case depends on the one before it.
TEST_F(LightmapSettingsTest, AppendingStopsAtTheLimitWithOneError)
{
    Texture2D* texture = NewTexture();
    // The table check below tells appended entries from the earlier ones by their texture ID. With
    // an ID of zero both kinds would look alike.
    ASSERT_NE(0u, texture->GetTextureID().m_ID);
    struct Case
    {
        int current;
        int appended;
        int expectedCount;
        const char* error; // null: silent
    };
    // The limit is 254 entries. With 250 present and 10 appended, 254 - 250 = 4 still fit, and the
    // error names both numbers. 250 + 4 reaches the limit exactly and stays silent, while a full
    // list takes 0 of 5 and still reports it.
    const Case cases[] = {
        {250, 10, 254, "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4 lightmaps. "
                       "Objects that use lightmaps past that limit won't get proper lightmaps."},
        {254, 5, 254, "Can't append 5 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 lightmaps. "
                      "Objects that use lightmaps past that limit won't get proper lightmaps."},
        {250, 4, 254, nullptr},
        {0, 0, 0, nullptr},
        {3, 2, 5, nullptr},
    };
    for (const Case& c : cases)
    {
        // Set before the capture starts, so the captured text belongs to the append alone.
        settings->SetLightmaps(Lightmaps(size_t(c.current)));
        ConsoleCapture capture;
        settings->AppendLightmaps(Lightmaps(size_t(c.appended), texture));
        if (c.error != nullptr)
        {
            EXPECT_TRUE(capture.Contains(c.error)) << capture.Text();
            EXPECT_EQ(1u, capture.Chunks().size()) << capture.Text();
        }
        else
        {
            EXPECT_EQ("", capture.Text());
        }
        // The list and the table agree; only appended entries name the texture.
        ASSERT_EQ(size_t(c.expectedCount), settings->GetLightmaps().size()) << c.current << "+" << c.appended;
        ASSERT_EQ(c.expectedCount, settings->GetLightmapTextureCount());
        for (int i = 0; i < c.expectedCount; i++)
        {
            // Entries from index c.current on came from the append. For 250 + 10 these are 250 to
            // 253; for 254 + 5 there are none, so no entry may name the texture.
            const bool appended = i >= c.current;
            EXPECT_EQ(appended ? texture->GetInstanceID() : 0, settings->GetLightmaps()[i].m_Lightmap.GetInstanceID()) << i;
            EXPECT_EQ(appended ? texture->GetTextureID() : TextureID(), settings->GetLightmapTextureTable()[i].first) << i;
        }
    }
}

// UseDualLightmapsInForward combines the stored flag with the mode and is true just for mode 1
// with the flag set. GetUseDualLightmapsInForward returns the flag by itself, which is why the
// round trip test can read true from it in mode 2.
TEST_F(LightmapSettingsTest, DualLightmapsInForwardOnlyInDualMode)
{
    EXPECT_EQ(1, settings->GetLightmapsMode());
    EXPECT_FALSE(settings->UseDualLightmapsInForward());
    struct Case
    {
        int mode;
        bool flag;
        bool expected;
    };
    const Case cases[] = {{0, true, false}, {1, true, true}, {1, false, false}, {2, true, false}};
    for (const Case& c : cases)
    {
        settings->SetLightmapsMode(c.mode);
        settings->SetUseDualLightmapsInForward(c.flag);
        EXPECT_EQ(c.expected, settings->UseDualLightmapsInForward()) << c.mode << " " << c.flag;
    }
}

TEST_F(LightmapSettingsTest, TextureTableHoldsDeviceIDsAndZeroForMissingTextures)
{
    Texture2D* lightmap = NewTexture();
    Texture2D* indirect = NewTexture();
    Texture2D* gone = NewTexture();
    std::vector<LightmapData> list = Lightmaps(1, lightmap);
    LightmapData second;
    second.m_Lightmap = gone;
    second.m_IndirectLightmap = indirect;
    list.push_back(second);
    // Deleted after the entry was made, so the list holds a reference whose object no longer
    // exists. Its table slot must then hold the empty ID, not a stale one.
    DeleteObject(gone);
    settings->SetLightmaps(list);
    SetManagerByIndex(ManagerContext::kLightmapSettings, settings);
    settings->AwakeAfterLoad(kDidLoadFromDisk);

    ASSERT_EQ(2, settings->GetLightmapTextureCount());
    const LightmapTextureIDs* table = settings->GetLightmapTextureTable();
    EXPECT_EQ(lightmap->GetTextureID(), table[0].first);
    EXPECT_EQ(TextureID(), table[0].second);
    // An entry has two textures but a table row has three IDs, so the third stays empty in both
    // rows.
    EXPECT_EQ(TextureID(), table[0].third);
    EXPECT_EQ(TextureID(), table[1].first);
    EXPECT_EQ(indirect->GetTextureID(), table[1].second);
    EXPECT_EQ(TextureID(), table[1].third);

    // The render loops read the current settings' table and mode, and nothing once it is gone.
    settings->SetLightmapsMode(2);
    // Rebuilt after the mode change, so that the shared source is checked with the table and mode
    // 2 in place.
    settings->RebuildLightmapTextureTable();
    const LightmapStateSource& scene = GetVertexLitLightmaps();
    // The pointers are equal: the shared source borrows the table and does not copy it. It must
    // therefore be cleared when the settings go away, which the checks after DeleteObject cover.
    EXPECT_EQ(settings->GetLightmapTextureTable(), scene.lightmaps);
    EXPECT_EQ(2, scene.lightmapCount);
    EXPECT_EQ(2, scene.lightmapsMode);
    // Deleted while still in the slot, without emptying it first: destruction itself has to clear
    // both the current settings and the shared source. The member is then nulled so that it does
    // not dangle.
    DeleteObject(settings);
    settings = nullptr;
    EXPECT_EQ(nullptr, GetLightmapSettings());
    EXPECT_EQ(nullptr, GetVertexLitLightmaps().lightmaps);
    EXPECT_EQ(0, GetVertexLitLightmaps().lightmapCount);

    // A scene without lightmaps has an empty table.
    LightmapSettings* empty = NewSettings();
    empty->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(0, empty->GetLightmapTextureCount());
}

TEST_F(LightmapSettingsTest, LightProbesComeFromTheCurrentSettings)
{
    // The fixture registers LightProbes but does not initialize the class, so the test does this
    // itself. The matching CleanupClass at the end must leave the getLightProbes module null.
    LightProbes::InitializeClass();
    EXPECT_EQ(nullptr, settings->GetLightProbes());
    EXPECT_EQ(nullptr, GetLightProbes()); // no settings in the slot
    SetManagerByIndex(ManagerContext::kLightmapSettings, settings);
    EXPECT_EQ(nullptr, GetLightProbes()); // an empty reference

    LightProbes* probes = static_cast<LightProbes*>(CreateObjectByClassId(LightProbes::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    settings->SetLightProbes(probes);
    EXPECT_EQ(probes, settings->GetLightProbes());
    EXPECT_EQ(probes, GetLightProbes());
    // The settings keep a reference that is resolved when read, so a deleted object reads as null
    // without a call to SetLightProbes.
    DeleteObject(probes);
    EXPECT_EQ(nullptr, settings->GetLightProbes());

    LightProbes::CleanupClass();
    EXPECT_EQ(nullptr, GetRenderingModules().getLightProbes);
}

TEST_F(LightmapSettingsTest, SerializedFormRoundTripsInItsFieldOrder)
{
    Texture2D* lightmap = NewTexture();
    LightProbes* probes = static_cast<LightProbes*>(CreateObjectByClassId(LightProbes::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    settings->SetLightProbes(probes);
    settings->SetLightmaps(Lightmaps(2, lightmap));
    // Mode 2 differs from the mode 1 that new settings start with, so a mode lost on the way would
    // show in the copy.
    settings->SetLightmapsMode(2);
    settings->SetBakedColorSpace(1);
    settings->SetUseDualLightmapsInForward(true);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(*settings);
    LightmapSettings* copy = NewSettings();
    xformtest::ReadObjectBytes(*copy, bytes);
    EXPECT_EQ(probes, copy->GetLightProbes());
    ASSERT_EQ(2u, copy->GetLightmaps().size());
    // Looks at the second entry, which reads correctly only if the first one was consumed at its
    // full size.
    EXPECT_EQ(lightmap->GetInstanceID(), copy->GetLightmaps()[1].m_Lightmap.GetInstanceID());
    EXPECT_EQ(0, copy->GetLightmaps()[1].m_IndirectLightmap.GetInstanceID());
    EXPECT_EQ(2, copy->GetLightmapsMode());
    EXPECT_EQ(1, copy->GetBakedColorSpace());
    EXPECT_TRUE(copy->GetUseDualLightmapsInForward());
    // The flag is padded to four bytes.
    EXPECT_EQ(0u, bytes.size() % 4);

    TypeTree tree;
    xformtest::BuildTypeTree(*settings, tree);
    EXPECT_EQ(std::string("LightmapSettings"), tree.m_Type.c_str());
    const std::vector<std::string> expected = {"m_LightProbes:PPtr<LightProbes>", "m_Lightmaps:vector", "m_LightmapsMode:int",
                                               "m_BakedColorSpace:int", "m_UseDualLightmapsInForward:bool"};
    // The comparison covers order as well as names and types, so moving a field in the
    // serialization code fails here.
    EXPECT_EQ(expected, xformtest::ChildFields(tree));
    // vector -> Array -> (size, data)
    const TypeTree& array = std::next(tree.m_Children.begin(), 1)->m_Children.front();
    const TypeTree& data = array.m_Children.back();
    EXPECT_EQ(std::string("LightmapData"), data.m_Type.c_str());
    const std::vector<std::string> entry = {"m_Lightmap:PPtr<Texture2D>", "m_IndirectLightmap:PPtr<Texture2D>"};
    EXPECT_EQ(entry, xformtest::ChildFields(data));
}

// Plays through an additive load by hand: first the loaded renderers' indices are shifted, then
// the loaded lightmaps are appended behind the current ones.
TEST_F(LightmapSettingsTest, AdditiveLoadShiftsLightmappedRenderersAndAppends)
{
    Texture2D* texture = NewTexture();
    settings->SetLightmaps(Lightmaps(3));
    SetManagerByIndex(ManagerContext::kLightmapSettings, settings);
    LightmapSettings* loaded = NewSettings();
    loaded->SetLightmaps(Lightmaps(2, texture));

    rendertest::TestRenderer& lit = MakeRenderer("lit");
    lit.SetLightmapIndex(1);
    rendertest::TestRenderer& unlit = MakeRenderer("unlit");
    rendertest::TestRenderer& bakedOnly = MakeRenderer("baked without lightmap");
    // 254 lies one past the last index a full list can have, 253. The shift must leave it alone,
    // just like the -1 of a renderer that was never given an index.
    bakedOnly.SetLightmapIndex(254);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::vector<Object*>{&lit, &unlit, &bakedOnly, loaded})
        queue.Add(*object);

    // The shift is the length of the current list before the append. Loaded entry 1 ends up at 3 +
    // 1 = 4, so index 1 becomes 4; taking the length after the append would give 6.
    ShiftLoadedLightmapIndices(queue, 3);
    EXPECT_EQ(4, lit.GetLightmapIndex());
    EXPECT_EQ(-1, unlit.GetLightmapIndex());
    EXPECT_EQ(254, bakedOnly.GetLightmapIndex());

    AppendLoadedLightmaps(loaded);
    ASSERT_EQ(5, settings->GetLightmapTextureCount());
    EXPECT_EQ(texture->GetTextureID(), settings->GetLightmapTextureTable()[4].first);
    // The append copies: the loaded settings keep their own two entries.
    EXPECT_EQ(2u, loaded->GetLightmaps().size());
    // Nothing to do without current settings or with something else.
    AppendLoadedLightmaps(texture);
    EXPECT_EQ(5u, settings->GetLightmaps().size());
}

TEST_F(LightmapSettingsTest, LightProbeGroupIsAnEnabledBehaviourWithNoFieldsOfItsOwn)
{
    GameObject& gameObject = xformtest::MakeGameObject("probes", nullptr, true);
    LightProbeGroup& group = static_cast<LightProbeGroup&>(xformtest::AddComponent(gameObject, LightProbeGroup::kClassID));
    EXPECT_TRUE(group.GetEnabled());
    EXPECT_EQ(220, group.GetClassID());
    // Joining and leaving its (empty) update lists are both harmless.
    group.SetEnabled(false);
    group.SetEnabled(true);
    gameObject.Deactivate(0);

    TypeTree tree;
    xformtest::BuildTypeTree(group, tree);
    EXPECT_EQ(std::string("LightProbeGroup"), tree.m_Type.c_str());
    // Just the reference to the game object and the enabled flag, which is stored as UInt8 and not
    // as bool.
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8"};
    EXPECT_EQ(expected, xformtest::ChildFields(tree));
}

// The forward loop binds a lightmapped renderer's lightmap from the current settings' table.
class LightmapForwardTest : public LightmapSettingsTest
{
protected:
    void SetUp() override
    {
        // Has its own BuildClassTables call because the one in the base fixture sits in a static
        // that may already have run in an earlier test. Without it the classes added here could be
        // missing from the tables.
        static const bool registered = [] {
            Shader::RegisterClass();
            Material::RegisterClass();
            SetClassCallbacks(Light::kClassID, &Light::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        LightmapSettingsTest::SetUp();
        Tintforge::ShaderSystemInit();
        GlobalKeywordSet.Reset();
        Light::InitializeClass();
        BuildMessageHandlerTables();
        CreateLightManager();
        // Saved before the forward loop is installed; saved later, the copy would contain the
        // forward loop and TearDown would restore nothing.
        m_PreviousHooks = GetRenderingHooks();
        InstallForwardRenderLoop();
    }

    void TearDown() override
    {
        GetRenderingHooks() = m_PreviousHooks;
        LightmapSettingsTest::TearDown();
        // Destroyed after the base TearDown, so the light manager still exists while the scene is
        // taken down.
        DestroyLightManager();
        GlobalKeywordSet.Reset();
    }

    // Reads which texture the device's builtin parameters currently hold under a name. A slot
    // without a TexEnv gives the empty ID, so a lightmap that was not bound shows up as a plain
    // mismatch.
    static TextureID LightmapBuiltinTexture(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinTexEnvParam(name, index)) << name;
        Tintforge::TexEnv* texEnv = GetGfxDevice().GetBuiltinParamValues().texEnvs[index];
        return texEnv != nullptr ? texEnv->GetTextureID() : TextureID();
    }

    RenderingHooks m_PreviousHooks;
};

TEST_F(LightmapForwardTest, LightmappedRendererGetsTheSettingsLightmap)
{
    Texture2D* lightmap = NewTexture();
    settings->SetLightmaps(Lightmaps(1, lightmap));
    SetManagerByIndex(ManagerContext::kLightmapSettings, settings);

    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScript(EngineString(("Shader \"T\" { SubShader {\n" + ProgramPass("Tags { \"LightMode\"=\"ForwardBase\" }") + "} }\n").c_str()));
    ASSERT_TRUE(shader->IsSupported());
    rendertest::TestRenderer& renderer = MakeRenderer("lit");
    renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(Material::CreateMaterial(*shader, 0)), 0);
    renderer.SetLightmapIndex(0);
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathForward);

    // The renderer was created and moved just above, so pending changes are processed before the
    // cull looks at the scene.
    UpdatePendingRenderers();
    CullResults results;
    camera.Cull(results);
    camera.Render(results, kRenderFlagSetRenderTarget);
    // Subset 0 drawn exactly once shows that the pass really ran. The lightmap is then read from
    // the device after rendering, which relies on the binding staying in place after the draw.
    EXPECT_EQ(std::vector<int>{0}, renderer.drawnSubsets);
    EXPECT_EQ(lightmap->GetTextureID(), LightmapBuiltinTexture("kyrel_Lightmap"));
}
} // namespace

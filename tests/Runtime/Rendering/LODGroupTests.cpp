// LOD groups on game objects: which renderers a camera culls in by each group's level.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/LODGroup.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
using rendertest::TestRenderer;

// Fixture with a new camera for each test. The helpers place renderers and groups at a depth z,
// and Visible turns one cull into a sorted list of names, so a test states its expectation as
// plain names.
class LODGroupTest : public rendertest::RenderingTest
{
protected:
    // The order matters: classes are registered and the class tables built before the base set-up,
    // and LODGroup is initialized before the message handler tables are built, so those tables are
    // made with the class ready.
    void SetUp() override
    {
        // The initializer of a local static runs once per process, so later tests reuse the
        // registration instead of repeating it.
        static const bool registered = [] {
            RegisterRenderingClasses();
            SetClassCallbacks(LODGroup::kClassID, &LODGroup::RegisterClass, nullptr, nullptr, nullptr);
            QualitySettings::RegisterClass();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        RenderingTest::SetUp();
        LODGroup::InitializeClass();
        BuildMessageHandlerTables();
        m_Camera = &MakeCamera("cam");
    }

    // The scene goes first, while LODGroup is still initialized; cleaning up the class earlier
    // would pull it from under groups that may still be alive.
    void TearDown() override
    {
        RenderingTest::TearDown();
        LODGroup::CleanupClass();
    }

    // x and y stay 0, so z alone decides how far along the view axis the renderer stands.
    TestRenderer& RendererAt(const char* name, float z)
    {
        TestRenderer& renderer = MakeRenderer(name);
        renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, z));
        return renderer;
    }

    // A group at z with levels at 0.6, 0.3 and 0.1 of the screen, listing the renderers per level.
    LODGroup& GroupAt(const char* name, float z, float size, const std::vector<std::vector<Object*>>& levels, bool enabled = true)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name, nullptr, true);
        gameObject.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, z));
        LODGroup& group = static_cast<LODGroup&>(xformtest::AddComponent(gameObject, LODGroup::kClassID));
        std::vector<LOD> lods;
        // Three heights, so a caller may pass at most three levels; a fourth would read past the
        // array. Fewer are fine, and an empty list gives a group without levels.
        const float heights[3] = {0.6f, 0.3f, 0.1f};
        for (size_t i = 0; i < levels.size(); i++)
        {
            LOD lod;
            lod.screenRelativeHeight = heights[i];
            for (Object* renderer : levels[i])
            {
                LODRenderer reference;
                // A level names its renderer by instance ID, so the renderer has to exist before
                // the group is built.
                reference.renderer.SetInstanceID(renderer->GetInstanceID());
                lod.renderers.push_back(reference);
            }
            lods.push_back(lod);
        }
        // Levels, size and the enabled flag are in place before AwakeAfterLoad, so it sees the
        // finished group. A test that changes the size later calls AwakeAfterLoad again before it
        // culls.
        group.SetLODs(lods);
        group.SetSize(size);
        group.SetEnabled(enabled);
        group.AwakeAfterLoad(kDefaultAwake);
        return group;
    }

    std::vector<std::string> Visible()
    {
        // Renderers made or changed since the last cull are brought up to date first, so that the
        // cull works on the current scene.
        UpdatePendingRenderers();
        CullResults results;
        m_Camera->Cull(results);
        std::vector<std::string> names;
        for (const VisibleNode& node : results.visibleNodes)
            names.push_back(static_cast<TestRenderer*>(node.renderer)->GetName());
        // Sorting makes the comparison independent of the order in which the cull lists its nodes.
        std::sort(names.begin(), names.end());
        return names;
    }

    Camera* m_Camera = nullptr;
};

// At distance 10 a 60-degree camera sees a group of size s at relative height s / 11.547.
TEST_F(LODGroupTest, RendererInLevelsZeroAndTwoShowsWithEither)
{
    TestRenderer& a = RendererAt("a", 10.0f);
    TestRenderer& b = RendererAt("b", 10.0f);
    // Size 10 gives 10 / 11.547 = 0.866, above 0.6, so LOD 0 applies. The renderer a is listed
    // twice, which checks that membership is kept as a set of levels and not just the last one
    // given.
    LODGroup& group = GroupAt("group", 10.0f, 10.0f, {{&a}, {&b}, {&a}});
    EXPECT_EQ(std::vector<std::string>{"a"}, Visible()) << "LOD 0";
    struct Case
    {
        float size;
        std::vector<std::string> visible;
    } cases[] = {{5.0f, {"b"}}, {2.0f, {"a"}}, {0.5f, {}}};
    for (const Case& c : cases)
    {
        group.SetSize(c.size);
        group.AwakeAfterLoad(kDefaultAwake);
        EXPECT_EQ(c.visible, Visible()) << "size " << c.size;
    }
}

TEST_F(LODGroupTest, DisabledGroupHidesAndEmptyGroupLeavesAlone)
{
    TestRenderer& a = RendererAt("a", 10.0f);
    TestRenderer& b = RendererAt("b", 10.0f);
    // Being listed in a disabled group hides a, while b, which no group lists, is drawn as usual.
    GroupAt("off", 10.0f, 10.0f, {{&a}}, false);
    GroupAt("empty", 10.0f, 10.0f, {});
    EXPECT_EQ(std::vector<std::string>{"b"}, Visible());
    (void)b;
}

TEST_F(LODGroupTest, SecondGroupWarnsAndTheFirstKeepsTheRenderer)
{
    TestRenderer& a = RendererAt("a", 10.0f);
    GroupAt("first", 10.0f, 10.0f, {{&a}});
    // Capturing starts after the first group is made, so the text holds what the second
    // registration prints.
    ConsoleCapture console;
    // At size 0.5 the second group would hide a, with 0.043 against its single height of 0.6. That
    // a stays visible therefore shows the first group is in charge.
    LODGroup& second = GroupAt("second", 10.0f, 0.5f, {{&a}});
    EXPECT_NE(std::string::npos, console.Text().find("Renderer 'a' is registered with more than one LODGroup ('second' and 'first')."))
        << console.Text();
    EXPECT_EQ(0, second.GetCachedRendererCount());
    EXPECT_EQ(std::vector<std::string>{"a"}, Visible()) << "the first group's LOD 0";
}

TEST_F(LODGroupTest, RemovingAGroupFromTheMiddleKeepsTheLastOneWorking)
{
    TestRenderer& a = RendererAt("a", 10.0f);
    TestRenderer& b = RendererAt("b", 10.0f);
    TestRenderer& c = RendererAt("c", 10.0f);
    TestRenderer& cFar = RendererAt("c far", 10.0f);
    GroupAt("g1", 10.0f, 10.0f, {{&a}});
    LODGroup& middle = GroupAt("g2", 10.0f, 10.0f, {{&b}});
    LODGroup& last = GroupAt("g3", 10.0f, 5.0f, {{&c}, {&cFar}});
    // Group indices start at 1, so the third group has index 3.
    EXPECT_EQ(3, last.GetLODGroupIndex());
    // Deactivating g2 frees index 2 and the last group moves into it. The renderers of g3 have to
    // follow the new index, or they would be culled by the wrong entry. Two groups remain, yet the
    // entry count is 3, as index 0 belongs to no group.
    middle.GetGameObject()->SetActive(false);
    EXPECT_EQ(2, last.GetLODGroupIndex());
    EXPECT_EQ(3, GetLODGroupManager().GetEntryCount());
    // b is free of any group now; g3 still picks its LOD 1.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c far"}), Visible());
}

TEST_F(LODGroupTest, StreamFormAndTypeTree)
{
    TestRenderer& a = RendererAt("a", 10.0f);
    LODGroup& group = GroupAt("group", 10.0f, 2.0f, {{&a}});
    group.SetLocalReferencePoint(Vector3f(1.0f, 2.0f, 3.0f));
    group.SetScreenRelativeTransitionHeight(0.25f);
    group.SetEnabled(false);
    // The values differ from one another where they can, so a swapped pair of fields would show.
    // The size is asserted first because the reads below use fixed offsets into these 52 bytes.
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(group);
    // After the component's game object reference (8 bytes): three floats, size, transition
    // height, one LOD (height, one renderer reference), the enabled byte and its padding.
    ASSERT_EQ(8u + 12u + 4u + 4u + 4u + (4u + 4u + 8u) + 4u, bytes.size());
    // Copying the bytes out avoids reading a float through a pointer that may not be aligned for
    // it.
    auto floatAt = [&](size_t offset) {
        float value;
        memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    auto intAt = [&](size_t offset) {
        int32_t value;
        memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    EXPECT_EQ(1.0f, floatAt(8));
    EXPECT_EQ(3.0f, floatAt(16));
    EXPECT_EQ(2.0f, floatAt(20));
    EXPECT_EQ(0.25f, floatAt(24));
    EXPECT_EQ(1, intAt(28));
    EXPECT_EQ(0.6f, floatAt(32));
    EXPECT_EQ(1, intAt(36));
    // The offset is 8 + 12 + 4 + 4 + 4 + 16 = 48; three bytes of padding follow.
    EXPECT_EQ(0, bytes[48]) << "disabled";

    LODGroup& copy = static_cast<LODGroup&>(xformtest::AddComponent(xformtest::MakeGameObject("copy", nullptr, true), LODGroup::kClassID));
    xformtest::ReadObjectBytes(copy, bytes);
    ASSERT_EQ(1u, copy.GetLODs().size());
    // at(0) throws on an empty renderer list, so a failed read ends this test instead of reading
    // out of bounds.
    EXPECT_EQ(a.GetInstanceID(), copy.GetLODs()[0].renderers.at(0).renderer.GetInstanceID());
    EXPECT_EQ(2.0f, copy.GetSize());
    EXPECT_FALSE(copy.GetEnabled());

    TypeTree tree;
    xformtest::BuildTypeTree(group, tree);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    // The group's own fields are the last five; whatever the base classes add comes before them
    // and is not compared.
    const std::vector<std::string> tail(fields.end() - 5, fields.end());
    const std::vector<std::string> expected = {"m_LocalReferencePoint:Vector3f", "m_Size:float", "m_ScreenRelativeTransitionHeight:float",
                                               "m_LODs:vector", "m_Enabled:bool"};
    EXPECT_EQ(expected, tail);
}
} // namespace

namespace
{
// The quality level in force sets the LOD bias and maximum level (the stripped level when it is
// higher) and the shadow values the pipeline reads; without quality settings the module's
// values stand.
TEST_F(LODGroupTest, QualityLevelSetsLODAndShadowValues)
{
    TestRenderer& a = RendererAt("a", 10.0f);
    TestRenderer& b = RendererAt("b", 10.0f);
    GroupAt("group", 10.0f, 10.0f, {{&a}, {&b}});
    // A baseline before any quality settings exist: 0.866 picks LOD 0.
    ASSERT_EQ(std::vector<std::string>{"a"}, Visible());

    QualitySettings* quality =
        static_cast<QualitySettings*>(CreateObjectByClassId(kClassID_QualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
    quality->ResetFields();
    // A reference into the settings object, so the writes below change the level in force;
    // ApplySettings then hands them on.
    QualitySetting& level = quality->m_QualitySettings[size_t(quality->GetCurrentIndex())];
    level.lodBias = 2.0f;
    level.maximumLODLevel = 1;
    level.shadowDistance = 33.0f;
    level.shadowProjection = 0;
    level.shadows = 1;
    SetManagerByIndex(ManagerContext::kQualitySettings, quality);
    quality->ApplySettings();
    EXPECT_EQ(2.0f, GetLODGroupManager().lodBias);
    EXPECT_EQ(1, GetLODGroupManager().maximumLODLevel);
    // The group's height alone would still pick a, so it is the maximum level that rules LOD 0
    // out.
    EXPECT_EQ(std::vector<std::string>{"b"}, Visible()) << "maximum level 1";
    const RenderingQualityValues values = GetRenderingQualityValues();
    EXPECT_EQ(33.0f, values.shadowDistance);
    EXPECT_EQ(0, values.shadowProjection);
    EXPECT_EQ(1, values.shadows);

    // The larger of the two limits wins: 2 over the level's own 1.
    quality->m_StrippedMaximumLODLevel = 2;
    quality->ApplySettings();
    EXPECT_EQ(2, GetLODGroupManager().maximumLODLevel);

    // The manager slot is cleared before the object is deleted, so that no lookup reaches a
    // deleted object.
    SetManagerByIndex(ManagerContext::kQualitySettings, nullptr);
    DeleteObject(quality);
    EXPECT_EQ(0.0f, GetRenderingQualityValues().shadowDistance) << "no quality settings, no module entry";
}
} // namespace

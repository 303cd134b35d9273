/*
 * Drives a renderer scene through adds, removals, visibility passes, bounds refreshes and
 * occlusion setup, using probe renderers that keep their handle and log visibility calls. A handle
 * is an index into a packed node array: an unlocked removal fills the gap with the last node,
 * while a locked one only marks the node until ApplyPendingRemovals. Tests therefore compare node
 * names in order and check that each live node's renderer holds that node's index. The occlusion
 * fixture adds a fake kit and a data source, which put static nodes in front of the dynamic ones.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/RendererScene.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FakeOcclusionKit.h"

namespace
{
std::vector<std::string> s_SceneCalls;

// A renderer that keeps its handle like the renderer component does and records the
// visibility calls it gets.
class SceneProbe : public BaseRenderer
{
public:
    explicit SceneProbe(const char* name, int layer = 0) : BaseRenderer(kRendererMesh), name(name), layer(layer) {}
    void Render(int, const void*) override {}
    // Centres the box on the x axis at center, so a test can recognise moved bounds by one number;
    // updates counts the refreshes.
    void UpdateTransformInfo() override
    {
        m_WorldAABB = AABB(Vector3f(center, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        updates++;
    }
    void RendererBecameVisible() override { s_SceneCalls.push_back(name + ":visible"); }
    void RendererBecameInvisible() override { s_SceneCalls.push_back(name + ":invisible"); }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    // The scene calls this when it moves a node, which keeps the handle equal to the node index.
    void SetSceneHandle(int h) override { handle = h; }
    int GetSceneHandle() const override { return handle; }
    void MarkDirty() { m_BoundsDirty = 1; }

    std::string name;
    int layer;
    int handle = -1;
    float center = 0.0f;
    int updates = 0;
};

class RendererSceneTest : public ::testing::Test
{
protected:
    void SetUp() override { s_SceneCalls.clear(); }

    SceneProbe& Add(const char* name)
    {
        probes.emplace_back(new SceneProbe(name));
        SceneProbe& probe = *probes.back();
        probe.handle = scene.AddRenderer(probe);
        return probe;
    }
    // Removes the way the renderer component does: the renderer forgets its handle.
    void Remove(SceneProbe& probe)
    {
        scene.RemoveRenderer(probe.handle);
        probe.handle = -1;
    }
    // Every node's renderer holds that node's index, and no renderer is in two nodes.
    void ExpectConsistent()
    {
        for (int i = 0; i < scene.GetNodeCount(); i++)
        {
            const SceneNode& node = scene.GetNodes()[i];
            // A marked node keeps its renderer pointer, though that renderer may have dropped its
            // handle to -1, so only live nodes are compared.
            if (node.renderer == nullptr || node.removalPending)
                continue;
            EXPECT_EQ(i, static_cast<SceneProbe*>(node.renderer)->handle) << "node " << i;
            for (int j = i + 1; j < scene.GetNodeCount(); j++)
                EXPECT_NE(node.renderer, scene.GetNodes()[j].renderer) << "nodes " << i << " and " << j;
        }
    }
    // One word per node in index order: a dash for a node with no renderer, a star after one
    // marked for removal. "a b* c " is three nodes with b pending.
    std::string NodeNames()
    {
        std::string out;
        for (int i = 0; i < scene.GetNodeCount(); i++)
        {
            const SceneNode& node = scene.GetNodes()[i];
            out += node.renderer != nullptr ? static_cast<SceneProbe*>(node.renderer)->name : std::string("-");
            if (node.removalPending)
                out += "*";
            out += " ";
        }
        return out;
    }
    // Plays the part of a culling result: list 1 carries the dynamic indices, and the other four
    // lists stay empty.
    void See(std::vector<int> dynamicIndices)
    {
        CullIndexList lists[5] = {};
        lists[1].indices = dynamicIndices.data();
        lists[1].size = int(dynamicIndices.size());
        scene.NotifyVisible(lists);
    }

    RendererScene scene;
    std::vector<std::unique_ptr<SceneProbe>> probes;
};

TEST_F(RendererSceneTest, RemovalsMoveTheLastNodeAndRewriteItsHandle)
{
    struct Case
    {
        const char* remove;
        const char* nodesAfter;
    };
    // The last node fills the gap: removing b from a b c d puts d in slot 1, giving a d c.
    // Removing d itself moves nothing.
    const Case cases[] = {
        {"d", "a b c "},
        {"b", "a d c "},
        {"a", "d b c "},
    };
    for (const Case& c : cases)
    {
        RendererScene fresh;
        probes.clear();
        std::vector<SceneProbe*> made;
        for (const char* name : {"a", "b", "c", "d"})
        {
            probes.emplace_back(new SceneProbe(name));
            probes.back()->handle = fresh.AddRenderer(*probes.back());
            made.push_back(probes.back().get());
        }
        SceneProbe* victim = nullptr;
        for (SceneProbe* p : made)
            if (p->name == c.remove)
                victim = p;
        fresh.GetNodes()[3].dirtyBounds = 0;
        const uint8_t lastByte = fresh.GetVisibilityBytes()[3];
        EXPECT_EQ(victim, fresh.RemoveRenderer(victim->handle));
        victim->handle = -1;
        std::string names;
        for (int i = 0; i < fresh.GetNodeCount(); i++)
        {
            names += static_cast<SceneProbe*>(fresh.GetNodes()[i].renderer)->name + " ";
            EXPECT_EQ(i, static_cast<SceneProbe*>(fresh.GetNodes()[i].renderer)->handle);
        }
        EXPECT_EQ(c.nodesAfter, names) << "removing " << c.remove;
        (void)lastByte;
    }
}

// A node's kept caster facts hold until the scene adds, moves, refreshes or removes the node, or
// its own renderer says its facts changed.
TEST_F(RendererSceneTest, CasterFactsStayKeptUntilTheirNodeChanges)
{
    SceneProbe& a = Add("a");
    SceneProbe& b = Add("b");
    Add("c");
    Add("d");
    const auto keptBytes = [&] {
        std::string out;
        for (int i = 0; i < scene.GetNodeCount(); i++)
            out += scene.GetCasterFactsKept()[i] != 0 ? '1' : '0';
        return out;
    };
    // The rows run in order on one scene, so each starts from the nodes and queue the earlier rows
    // left. Only the kept bytes are set back to 1, so a 0 marks what that row cleared.
    const struct
    {
        const char* change;
        std::function<void()> apply;
        const char* kept;
    } cases[] = {
        {"nothing", [] {}, "1111"},
        {"bounds stored", [&] { scene.SetNodeBounds(1, AABB(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f))); }, "1011"},
        {"queued for a bounds refresh", [&] { scene.SetDirtyBounds(2); }, "1101"},
        // Nodes 2 (queued above) and 3 refreshed.
        {"bounds refreshed", [&] {
             scene.SetDirtyBounds(3);
             // SetDirtyBounds(3) clears a byte by itself, so the bytes are refilled to leave only
             // the effect of UpdateDirtyBounds on nodes 2 and 3.
             std::fill(scene.GetCasterFactsKept(), scene.GetCasterFactsKept() + scene.GetNodeCount(), uint8_t(1));
             scene.UpdateDirtyBounds();
         }, "1100"},
        {"another renderer forgetting", [&] { scene.ForgetCasterFacts(0, &b); }, "1111"},
        {"its renderer forgetting", [&] { scene.ForgetCasterFacts(0, &a); }, "0111"},
        {"all forgotten", [&] { scene.ForgetAllCasterFacts(); }, "0000"},
        {"a removal that moves the last node", [&] { Remove(b); }, "101"},
        {"a removal while locked", [&] {
             scene.LockForCulling(true);
             scene.RemoveRenderer(2);
             scene.LockForCulling(false);
         }, "110"},
        {"a node added", [&] { Add("e"); }, "1110"},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.change);
        std::fill(scene.GetCasterFactsKept(), scene.GetCasterFactsKept() + scene.GetNodeCount(), uint8_t(1));
        testCase.apply();
        EXPECT_EQ(testCase.kept, keptBytes());
    }
    scene.ApplyPendingRemovals();
    ExpectConsistent();
}

TEST_F(RendererSceneTest, MovedNodeKeepsBoundsVisibilityAndIsQueuedForBoundsAgain)
{
    SceneProbe& a = Add("a");
    Add("b");
    SceneProbe& c = Add("c");
    // Node c is queued for a refresh as index 2 when removing a moves it to slot 0. Its visibility
    // byte must move with it, and the refresh must be queued again for slot 0, or the centre 7
    // would not be read.
    c.center = 7.0f;
    c.MarkDirty();
    scene.SetDirtyBounds(c.handle);
    See({2});
    Remove(a);
    EXPECT_EQ(0, c.handle);
    EXPECT_EQ(kVisibleThisFrame | kBecameVisibleSent, scene.GetVisibilityBytes()[0]);
    EXPECT_TRUE(scene.GetNodes()[0].dirtyBounds);
    scene.UpdateDirtyBounds();
    EXPECT_EQ(7.0f, scene.GetBounds()[0].m_Center.x);
    EXPECT_FALSE(scene.GetNodes()[0].dirtyBounds);
}

TEST_F(RendererSceneTest, InvalidHandlesReportAndChangeNothing)
{
    Add("a");
    for (int handle : {-1, 1, 100})
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, scene.RemoveRenderer(handle));
        EXPECT_TRUE(console.Contains("Invalid SceneHandle")) << handle;
        EXPECT_EQ(1, scene.GetNodeCount());
    }
}

TEST_F(RendererSceneTest, LockedSceneRefusesAddsAndDefersRemovals)
{
    SceneProbe& a = Add("a");
    SceneProbe& b = Add("b");
    Add("c");
    SceneProbe& d = Add("d");
    scene.LockForCulling(true);
    SceneProbe late("late");
    EXPECT_EQ(-1, scene.AddRenderer(late));
    Remove(b);
    Remove(d);
    // Marked nodes keep their slots, so no index changes while the scene is locked.
    EXPECT_EQ("a b* c d* ", NodeNames());
    scene.LockForCulling(false);
    scene.ApplyPendingRemovals();
    EXPECT_EQ("a c ", NodeNames());
    EXPECT_EQ(0, scene.GetPendingRemovalCount());
    ExpectConsistent();
    (void)a;
}

TEST_F(RendererSceneTest, PendingRemovalFollowsItsNodeWhenAnUnlockedRemovalMovesIt)
{
    // Deferred during the cull, then an unlocked removal (from "OnPostRender") moves the
    // marked last node into another slot before the pending removals are applied.
    SceneProbe& a = Add("a");
    Add("b");
    SceneProbe& c = Add("c");
    scene.LockForCulling(true);
    Remove(c);
    scene.LockForCulling(false);
    Remove(a);
    EXPECT_EQ("c* b ", NodeNames());
    // e takes slot 2, the index c had when it was marked. If the pending removal still named slot
    // 2, e would be removed and c would stay in slot 0.
    SceneProbe& e = Add("e");
    scene.ApplyPendingRemovals();
    EXPECT_EQ("e b ", NodeNames());
    EXPECT_EQ(0, e.handle);
    ExpectConsistent();
}

TEST_F(RendererSceneTest, SecondLockedRemovalOfTheSameNodeIsIgnored)
{
    Add("a");
    SceneProbe& b = Add("b");
    Add("c");
    scene.LockForCulling(true);
    // The handle is copied because Remove would reset it to -1. Were the node queued twice, the
    // second removal would hit c after it had moved into slot 1.
    const int handle = b.handle;
    scene.RemoveRenderer(handle);
    scene.RemoveRenderer(handle);
    scene.LockForCulling(false);
    scene.ApplyPendingRemovals();
    EXPECT_EQ("a c ", NodeNames());
    ExpectConsistent();
}

TEST_F(RendererSceneTest, RendererBackBeforeTheRemovalsApplyTakesItsNodeAgain)
{
    Add("a");
    SceneProbe& b = Add("b");
    scene.LockForCulling(true);
    Remove(b);
    scene.LockForCulling(false);
    // b gets slot 1 back and its pending removal is cancelled, so no second node appears and
    // applying the removals leaves it in place.
    b.handle = scene.AddRenderer(b);
    EXPECT_EQ(1, b.handle);
    EXPECT_EQ(2, scene.GetNodeCount());
    scene.ApplyPendingRemovals();
    EXPECT_EQ("a b ", NodeNames());
    ExpectConsistent();
}

TEST_F(RendererSceneTest, VisibilityBytesAndNotifications)
{
    SceneProbe& a = Add("a");
    Add("b");
    // Two cameras see a in one frame: one became-visible.
    See({0});
    See({0});
    EXPECT_EQ(std::vector<std::string>{"a:visible"}, s_SceneCalls);
    EXPECT_EQ(5, scene.GetVisibilityBytes()[0]);
    struct Frame
    {
        std::vector<int> seen;
        uint8_t byteBefore; // after NotifyInvisible
        std::vector<std::string> calls;
    };
    // Frame n+1 sees a again (byte 3, no call), frame n+2 does not, frame n+3 reports it.
    const Frame frames[] = {
        {{0}, 2, {}},
        {{}, 2, {}},
        {{}, 0, {"a:invisible"}},
    };
    // The byte for a is 5 after the first sight, 2 after NotifyInvisible, 3 when seen again, 2
    // after the next pass and 0 after the last. A whole frame without a sighting must pass before
    // the invisible call is sent.
    for (const Frame& f : frames)
    {
        s_SceneCalls.clear();
        scene.NotifyInvisible();
        EXPECT_EQ(f.byteBefore, scene.GetVisibilityBytes()[0]);
        See(f.seen);
        EXPECT_EQ(f.calls, s_SceneCalls);
    }
    (void)a;
}

TEST_F(RendererSceneTest, VisibilityPassesSkipNodesWaitingForRemoval)
{
    SceneProbe& a = Add("a");
    See({0});
    scene.NotifyInvisible();
    // Marked during a cull; its renderer may be destroyed before the removals are applied.
    scene.LockForCulling(true);
    Remove(a);
    scene.LockForCulling(false);
    s_SceneCalls.clear();
    // The byte was 2 before the removal, so for a live node this pass would report a as invisible
    // and the next as visible.
    scene.NotifyInvisible();
    See({0});
    EXPECT_TRUE(s_SceneCalls.empty());
}

TEST_F(RendererSceneTest, BoundsAreReadOnAddAndRefreshedOnceForDirtyHandles)
{
    SceneProbe& a = Add("a");
    EXPECT_EQ(1, a.updates);
    a.center = 3.0f;
    a.MarkDirty();
    scene.SetDirtyBounds(a.handle);
    scene.SetDirtyBounds(a.handle);
    scene.UpdateDirtyBounds();
    // One update came from the add; the two requests for the same handle cost just one more.
    EXPECT_EQ(2, a.updates);
    EXPECT_EQ(3.0f, scene.GetBounds()[0].m_Center.x);
}

TEST_F(RendererSceneTest, DirtyBoundsListStaysBoundedWithoutCulling)
{
    SceneProbe& a = Add("a");
    a.center = 4.0f;
    // Refreshed by the renderer itself (flag cleared, handle left queued) frame after frame.
    for (int frame = 0; frame < 1000; frame++)
    {
        scene.SetDirtyBounds(a.handle);
        scene.GetNode(a.handle).dirtyBounds = 0;
    }
    scene.SetDirtyBounds(a.handle);
    a.MarkDirty();
    // 1001 requests were made, so a list that grew by one each time would fail.
    EXPECT_LT(scene.GetDirtyBoundsCount(), 100);
    scene.UpdateDirtyBounds();
    EXPECT_EQ(4.0f, scene.GetBounds()[0].m_Center.x);
    EXPECT_EQ(0, scene.GetDirtyBoundsCount());
}

// Adds occlusion input to the scene fixture. ReadSource copies source when it is called, so a test
// must fill in its fields before it initialises or refreshes occlusion.
class OcclusionSceneTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        SetOcclusionKit(&kit);
        s_Source = &source;
        SetSceneOcclusionSourceFunction(&ReadSource);
    }
    // The scene belongs to the base class and is destroyed after kit, so its occlusion state has
    // to be released here, while the kit still exists and is installed.
    void TearDown() override
    {
        scene.CleanupOcclusion();
        SetSceneOcclusionSourceFunction(nullptr);
        SetOcclusionKit(nullptr);
    }
    static bool ReadSource(SceneOcclusionSource& out)
    {
        out = *s_Source;
        return true;
    }
    // The instance ID selects the outcome: 1 resolves open, 0 does not resolve, and other values
    // resolve closed.
    static bool BindPortal(int32_t instanceID, int, bool* open)
    {
        *open = instanceID == 1;
        return instanceID != 0;
    }

    static SceneOcclusionSource* s_Source;
    FakeOcclusionKit kit;
    OcclusionData data;
    SceneOcclusionSource source;
};
SceneOcclusionSource* OcclusionSceneTest::s_Source = nullptr;

TEST_F(OcclusionSceneTest, ObjectsWithoutALiveRendererGetPlaceholderNodes)
{
    // Object user indices: in range without a resolvable reference, out of range, negative.
    Add("a");
    Add("b");
    data.objectUserIndices = {0, 7, -1};
    const int32_t references[] = {0};
    source.occlusionData = &data;
    source.objectReferences = references;
    source.objectReferenceCount = 1;
    scene.InvalidateOcclusion();
    scene.RefreshOcclusionIfNeeded();
    EXPECT_EQ(3, scene.GetStaticNodeCount());
    // The three objects get static nodes at the front, and the renderers move behind them with
    // their handles rewritten; a ends up at index 4.
    EXPECT_EQ("- - - b a ", NodeNames());
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(i, scene.GetNodes()[i].occlusionSlot);
    EXPECT_EQ(2, scene.GetDynamicNodeCount());
    ExpectConsistent();
    EXPECT_EQ(std::vector<std::string>{"ConstructQuery"}, kit.calls);

    // A static slot is cleared in place; cleaning up packs the placeholders away.
    SceneProbe& a = *probes[0];
    EXPECT_EQ(4, a.handle);
    scene.CleanupOcclusion();
    EXPECT_EQ(0, scene.GetStaticNodeCount());
    EXPECT_EQ(2, scene.GetNodeCount());
    ExpectConsistent();
}

TEST_F(OcclusionSceneTest, StaticSlotIsClearedNotRemoved)
{
    data.objectUserIndices = {0};
    source.occlusionData = &data;
    scene.InitializeOcclusion();
    Add("a");
    ConsoleCapture console;
    // Unlike an invalid handle, a static slot gives a null return with no message. The node stays
    // in the array, so the count is still 2.
    EXPECT_EQ(nullptr, scene.RemoveRenderer(0));
    EXPECT_EQ(2, scene.GetNodeCount());
    EXPECT_TRUE(console.Text().empty());
}

TEST_F(OcclusionSceneTest, PortalsStartClosedAndFollowTheirComponents)
{
    data.objectUserIndices = {0};
    // Portal 0 resolves open, 1 does not resolve, 2 resolves closed, 3 is out of range.
    data.portalUserIndices = {1, 2, 3, 9};
    const int32_t objects[] = {0};
    // Portal user indices continue after the object references, of which there is one. User index
    // 1 is thus portals[0] with ID 1, open; 2 is portals[1] with ID 0, unresolved; 3 is portals[2]
    // with ID 2, closed; 9 lies past the end.
    const int32_t portals[] = {1, 0, 2};
    source.occlusionData = &data;
    source.objectReferences = objects;
    source.objectReferenceCount = 1;
    source.portalReferences = portals;
    source.portalReferenceCount = 3;
    source.bindPortal = &BindPortal;
    scene.InitializeOcclusion();
    ASSERT_NE(nullptr, scene.GetPortalStates());
    EXPECT_EQ(kit.portalBits, scene.GetPortalStates());
    EXPECT_EQ(1u, scene.GetPortalStates()[0]);
    scene.SetPortalOpen(2, true);
    scene.SetPortalOpen(0, false);
    // Each portal has one bit: opening portal 2 sets the value 4 and closing portal 0 clears the
    // value 1, leaving 4.
    EXPECT_EQ(4u, scene.GetPortalStates()[0]);
    ConsoleCapture console;
    scene.SetPortalOpen(4, true);
    EXPECT_TRUE(console.Contains("Invalid portal index"));
}

TEST_F(OcclusionSceneTest, WithoutOcclusionDataPortalsAreIgnoredSilently)
{
    ConsoleCapture console;
    // With no occlusion data the call is dropped without the invalid index message that the test
    // above expects.
    scene.SetPortalOpen(3, true);
    scene.InitializeOcclusion();
    EXPECT_EQ(nullptr, scene.GetOcclusionQuery());
    EXPECT_TRUE(console.Text().empty());
}
} // namespace

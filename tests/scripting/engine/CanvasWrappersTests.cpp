// The managed side of canvases, groups, renderers and rect transforms over the started player:
// the vertex limit, the two engine notifications, the rectangle geometry and the layout flips.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransform.h"
#include "scripting/engine/Canvas.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

// Listeners of the two engine notifications.
struct CanvasWrappersWatcher : TalvexObject
{
    TALVEX_OBJECT(CanvasWrappersWatcher);
};

namespace canvaswrapperstest
{
namespace KE = KyrelEngine;
// What the listeners heard, in order. They are plain functions without a target object, so they
// report through this shared list; it outlives each test, which is why SetUp empties it.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}
void OnWillRenderFirst() { Heard().push_back("first"); }
void OnWillRenderSecond() { Heard().push_back("second"); }
// Notes only whether a rect transform was passed, not which one.
void OnReapply(KE::RectTransform* driven) { Heard().push_back(driven != nullptr ? "driven" : "null"); }
} // namespace canvaswrapperstest

// Registers the functions above as static methods of a managed class, because a delegate is made
// from a method and not from a bare function pointer. Listener finds them by these strings, so a
// renamed entry needs its callers changed too.
TALVEX_CLASS(CanvasWrappersWatcher, TalvexObject, "Assembly-CSharp", "Tests", "CanvasWrappersWatcher", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("OnWillRenderFirst", canvaswrapperstest::OnWillRenderFirst, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("OnWillRenderSecond", canvaswrapperstest::OnWillRenderSecond, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("OnReapply", canvaswrapperstest::OnReapply, kTalvexMethodPublic);
}

namespace canvaswrapperstest
{
using KE::Vector2;
using KE::Vector3;

::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Builds a delegate of type D on one of the watcher's methods. The target is null because the
// methods are static. Passing -1 leaves the parameter count open, so the same lookup serves the
// listeners without arguments and OnReapply with its one.
template<class D>
D* Listener(const char* name)
{
    TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<CanvasWrappersWatcher>(), name, -1);
    return TalvexCast<D>(TalvexDelegateNew(TalvexClassOf<D>(), nullptr, method));
}

// Fixture for the managed wrappers, which add checks, events and geometry on top of the internal
// calls. MakeRect builds the objects and TearDown destroys them. Listeners are not undone by the
// fixture: a test that subscribes one has to remove it, or it would go on adding to the shared
// list during later tests.
class CanvasWrappers : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        Heard().clear();
    }
    void TearDown() override
    {
        for (KE::GameObject* gameObject : made)
            KE::Object_DestroyImmediate(gameObject);
    }

    template<class T>
    T* Add(KE::GameObject* gameObject, const char* className)
    {
        return TalvexCast<T>(KE::GameObject_AddComponent(gameObject, TalvexStringNew(className)));
    }

    // The parent is set with false as the last argument, so the child keeps its local placement
    // and is laid out relative to the parent instead of holding its place in the world.
    KE::RectTransform* MakeRect(const char* name, KE::RectTransform* parent = nullptr)
    {
        KE::GameObject* gameObject = KE::GameObject_New(TalvexStringNew(name));
        made.push_back(gameObject);
        KE::RectTransform* rect = Add<KE::RectTransform>(gameObject, "RectTransform");
        if (parent != nullptr)
            KE::Transform_SetParent(rect, parent, false);
        return rect;
    }

    std::vector<KE::GameObject*> made;
};

// Flipped values such as 1 - 0.2 are not exact in floating point, so these pairs are compared
// within 0.0001 on each axis.
bool Near(Vector2 a, Vector2 b)
{
    return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
}

TEST_F(CanvasWrappers, SetVerticesKeepsTheLimitOfTheRenderer)
{
    KE::RectTransform* rect = MakeRect("element");
    KE::CanvasRenderer* renderer = Add<KE::CanvasRenderer>(KE::Component_get_gameObject(rect), "CanvasRenderer");
    const UI::CanvasRenderer* native = ScriptingObjectToObject<UI::CanvasRenderer>(renderer);
    ASSERT_NE(nullptr, native);

    // Filled to 65535, the largest count accepted. The one vertex added further down takes the
    // same list just past the limit.
    TalvexList<KE::UIVertex>* list = TalvexList_New<KE::UIVertex>(65536);
    for (int i = 0; i < 65535; ++i)
        TalvexList_Add(list, KE::UIVertex{});
    ConsoleCapture console;
    KE::CanvasRenderer_SetVertices(renderer, list);
    // Exactly at the limit everything is taken and nothing is logged.
    EXPECT_EQ(65535, native->GetVertexCount());
    EXPECT_EQ("", console.Text());
    TalvexList_Add(list, KE::UIVertex{});
    KE::CanvasRenderer_SetVertices(renderer, list);
    // One vertex too many does not cut the mesh down to the limit: the renderer ends up with none,
    // the list passed in is cleared, and a single message names the limit.
    EXPECT_EQ(0, native->GetVertexCount());
    EXPECT_EQ(0, TalvexList_get_Count(list)) << "the caller's list is emptied";
    EXPECT_EQ(1u, console.Chunks().size());
    EXPECT_TRUE(console.Contains("65535")) << console.Text();

    TalvexArrayOf<KE::UIVertex>* ten = TalvexArrayNewOf<KE::UIVertex>(10);
    struct Case
    {
        TalvexArrayOf<KE::UIVertex>* array;
        int32_t size;
        int drawn;
        bool warned;
    };
    // The requested size is held against the limit before the array's length is considered. So
    // 70000 warns and draws nothing although the array has only ten entries, while 65535 passes
    // and is then cut to ten. A size of 20 is cut to ten silently; a negative size or a null array
    // draws nothing, without a warning.
    const Case cases[] = {{ten, 20, 10, false}, {ten, 70000, 0, true}, {ten, -1, 0, false}, {nullptr, 5, 0, false}, {ten, 65535, 10, false}};
    for (const Case& c : cases)
    {
        // Earlier messages name the limit too, so the capture is emptied for each row.
        console.Clear();
        KE::CanvasRenderer_SetVertices(renderer, c.array, c.size);
        EXPECT_EQ(c.drawn, native->GetVertexCount()) << c.size;
        EXPECT_EQ(c.warned, console.Contains("65535")) << c.size;
    }
    // The cast picks the list overload, as a bare nullptr could mean the array as well. A null
    // list raises here, unlike a null array. Position 0 means that the text starts with the
    // exception's name.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KE::CanvasRenderer_SetVertices(renderer, static_cast<TalvexList<KE::UIVertex>*>(nullptr)); })
                      .rfind("NullReferenceException", 0));
}

TEST_F(CanvasWrappers, GroupsAnswerRaycastsWithBlocksRaycasts)
{
    KE::RectTransform* rect = MakeRect("group");
    KE::CanvasGroup* group = Add<KE::CanvasGroup>(KE::Component_get_gameObject(rect), "CanvasGroup");
    // The point is far outside any rectangle and still counts as valid: the location plays no
    // part, only the group's blocksRaycasts does.
    EXPECT_TRUE(KE::CanvasGroup_IsRaycastLocationValid(group, Vector2{1e9f, -3.0f}, nullptr));
    EXPECT_EQ(KE::CanvasGroup_get_blocksRaycasts(group), KE::CanvasGroup_IsRaycastLocationValid(group, Vector2{0, 0}, nullptr));
    KE::Object_DestroyImmediate(group);
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KE::CanvasGroup_IsRaycastLocationValid(group, Vector2{0, 0}, nullptr); }).rfind("NullReferenceException", 0));
}

TEST_F(CanvasWrappers, TheDefaultVertexAndTheWillRenderEvent)
{
    // The default vertex sits at the origin with its normal along -z, zero texture coordinates,
    // opaque white and the tangent (1, 0, 0, -1).
    const KE::UIVertex vertex = KE::UIVertex_Statics()->simpleVert;
    EXPECT_EQ(-1.0f, vertex.normal.z);
    EXPECT_EQ(0.0f, vertex.normal.x + vertex.normal.y + vertex.position.x + vertex.position.y + vertex.position.z);
    EXPECT_EQ(0.0f, vertex.uv0.x + vertex.uv0.y + vertex.uv1.x + vertex.uv1.y);
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), (std::vector<int>{vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a}));
    EXPECT_EQ((std::vector<float>{1, 0, 0, -1}), (std::vector<float>{vertex.tangent.x, vertex.tangent.y, vertex.tangent.z, vertex.tangent.w}));

    // Forcing an update while nobody has subscribed must neither raise nor record anything.
    KE::Canvas_ForceUpdateCanvases();
    EXPECT_TRUE(Heard().empty());
    auto* first = Listener<KE::CanvasWillRenderCanvases>("OnWillRenderFirst");
    auto* second = Listener<KE::CanvasWillRenderCanvases>("OnWillRenderSecond");
    KE::Canvas_add_willRenderCanvases(first);
    KE::Canvas_add_willRenderCanvases(second);
    KE::Canvas_ForceUpdateCanvases();
    // A forced update raises the event at once, and the listeners run in the order they were
    // added.
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Heard());
    // Emptied so that the forced update is not counted with the frames. Two frames then give two
    // pairs, one call for each listener in each frame.
    Heard().clear();
    liveengine::RunFrames(2);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "first", "second"}), Heard()) << "once a frame";
    // Both have to be removed: the event is static and would keep calling them after this test.
    KE::Canvas_remove_willRenderCanvases(first);
    KE::Canvas_remove_willRenderCanvases(second);
    Heard().clear();
    liveengine::RunFrames(1);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(CanvasWrappers, DrivenPropertiesAreReappliedAfterALoadAndOnAChange)
{
    KE::RectTransform* rect = MakeRect("driven");
    UI::RectTransform* native = ScriptingObjectToObject<UI::RectTransform>(rect);
    // Sending without a subscriber is allowed and does nothing.
    KE::RectTransform_SendReapplyDrivenProperties(rect);
    EXPECT_TRUE(Heard().empty()) << "nobody listens";
    auto* listener = Listener<KE::RectTransformReapplyDrivenProperties>("OnReapply");
    KE::RectTransform_add_reapplyDrivenProperties(listener);
    // Waking after a load and being deactivated each send the notification once, hence the two
    // entries. Both are triggered on the native object, which shows that the engine side reaches
    // the managed event.
    native->AwakeAfterLoad(kDidLoadFromDisk);
    native->Deactivate(0);
    EXPECT_EQ((std::vector<std::string>{"driven", "driven"}), Heard());
    KE::RectTransform_remove_reapplyDrivenProperties(listener);
    native->AwakeAfterLoad(kDidLoadFromDisk);
    // Still the two entries from before: waking again after the listener was removed adds none.
    EXPECT_EQ(2u, Heard().size());
}

TEST_F(CanvasWrappers, CornersKeepTheirOrderAndShortArraysAreRefused)
{
    KE::RectTransform* rect = MakeRect("corners");
    KE::RectTransform_set_sizeDelta(rect, Vector2{100, 50});
    const KE::Rect r = KE::RectTransform_get_rect(rect);
    // With the pivot in the middle, a size of 100 by 50 runs from (-50, -25) to (50, 25).
    ASSERT_EQ(-50.0f, r.m_XMin);
    ASSERT_EQ(-25.0f, r.m_YMin);

    // One entry more than the four corners. It is given a mark of (7, 7, 7), which must survive
    // because only the first four entries are written.
    TalvexArrayOf<Vector3>* five = TalvexArrayNewOf<Vector3>(5);
    TalvexArraySet(five, 4, Vector3{7, 7, 7});
    KE::RectTransform_GetLocalCorners(rect, five);
    // The corners go round from the lower left: lower left, upper left, upper right, lower right.
    const Vector3 expected[] = {{-50, -25, 0}, {-50, 25, 0}, {50, 25, 0}, {50, -25, 0}, {7, 7, 7}};
    for (int i = 0; i < 5; ++i)
    {
        const Vector3 corner = TalvexArrayGet(five, i);
        EXPECT_TRUE(corner.x == expected[i].x && corner.y == expected[i].y && corner.z == expected[i].z) << i;
    }

    KE::Transform_set_position(rect, Vector3{10, 0, 0});
    KE::RectTransform_GetWorldCorners(rect, five);
    // The world corners add the position: -50 + 10 = -40.
    EXPECT_EQ(-40.0f, TalvexArrayGet(five, 0).x);

    TalvexArrayOf<Vector3>* three = TalvexArrayNewOf<Vector3>(3);
    TalvexArraySet(three, 0, Vector3{1, 2, 3});
    ConsoleCapture console;
    KE::RectTransform_GetLocalCorners(rect, three);
    KE::RectTransform_GetWorldCorners(rect, three);
    KE::RectTransform_GetLocalCorners(rect, nullptr);
    // One message for each refused call: the short array passed to both methods, then the null
    // one. No exception is raised, and the short array keeps its first entry, so nothing was
    // partly written.
    EXPECT_EQ(3u, console.Chunks().size()) << console.Text();
    EXPECT_EQ(1.0f, TalvexArrayGet(three, 0).x);
}

TEST_F(CanvasWrappers, InsetSizeAndAnchorsFollowTheParent)
{
    KE::RectTransform* parent = MakeRect("parent");
    KE::RectTransform_set_sizeDelta(parent, Vector2{400, 300});
    KE::RectTransform* rect = MakeRect("child", parent);
    KE::RectTransform_set_pivot(rect, Vector2{0.5f, 0.5f});

    // Both horizontal anchors move to the parent's right edge, 1. The position is that of the
    // pivot, measured from there: 10 of inset plus half of the 40 wide element is 30 inwards,
    // which is -30.
    KE::RectTransform_SetInsetAndSizeFromParentEdge(rect, KE::Edge_Right, 10, 40);
    EXPECT_EQ(1.0f, KE::RectTransform_get_anchorMin(rect).x);
    EXPECT_EQ(1.0f, KE::RectTransform_get_anchorMax(rect).x);
    EXPECT_EQ(40.0f, KE::RectTransform_get_sizeDelta(rect).x);
    EXPECT_EQ(-30.0f, KE::RectTransform_get_anchoredPosition(rect).x);
    // From the bottom edge the anchors are 0 and inwards is positive, so the same inset and size
    // give 10 + 20 = 30.
    KE::RectTransform_SetInsetAndSizeFromParentEdge(rect, KE::Edge_Bottom, 10, 40);
    EXPECT_EQ(0.0f, KE::RectTransform_get_anchorMin(rect).y);
    EXPECT_EQ(0.0f, KE::RectTransform_get_anchorMax(rect).y);
    EXPECT_EQ(30.0f, KE::RectTransform_get_anchoredPosition(rect).y);

    KE::RectTransform_set_anchorMin(rect, Vector2{0.25f, 0});
    KE::RectTransform_set_anchorMax(rect, Vector2{0.75f, 0});
    // The anchors span half of the parent's 400, which is 200 already. The size delta is only the
    // difference from that span, 200 - 200 = 0, while the rectangle itself is 200 wide.
    KE::RectTransform_SetSizeWithCurrentAnchors(rect, KE::Axis_Horizontal, 200);
    EXPECT_EQ(0.0f, KE::RectTransform_get_sizeDelta(rect).x);
    EXPECT_EQ(200.0f, KE::RectTransform_get_rect(rect).m_Width);

    // Without a parent the anchors span nothing, so the same anchors and the same size need the
    // full 200 as size delta.
    KE::RectTransform* orphan = MakeRect("orphan");
    KE::RectTransform_set_anchorMin(orphan, Vector2{0.25f, 0});
    KE::RectTransform_set_anchorMax(orphan, Vector2{0.75f, 0});
    KE::RectTransform_SetSizeWithCurrentAnchors(orphan, KE::Axis_Horizontal, 200);
    EXPECT_EQ(200.0f, KE::RectTransform_get_sizeDelta(orphan).x);
    // An axis other than 0 or 1 raises. The first 24 characters are exactly the exception's name,
    // so its message is not compared.
    EXPECT_EQ("IndexOutOfRangeException", liveengine::RaisedBy([&] { KE::RectTransform_SetSizeWithCurrentAnchors(orphan, 2, 1); }).substr(0, 24));
}

TEST_F(CanvasWrappers, ScreenPointsMeetTheRectanglesPlane)
{
    // Without a camera the screen point is taken as a world position: the ray starts at z = -100
    // above that point and runs straight along +z.
    KE::Ray ray = KE::RectTransformUtility_ScreenPointToRay(nullptr, Vector2{10, 20});
    EXPECT_TRUE(ray.m_Origin.x == 10 && ray.m_Origin.y == 20 && ray.m_Origin.z == -100);
    EXPECT_TRUE(ray.m_Direction.x == 0 && ray.m_Direction.y == 0 && ray.m_Direction.z == 1);

    KE::RectTransform* rect = MakeRect("plane");
    // Starts with values the call should not produce, so that the comparison below proves they
    // were written.
    Vector3 world{9, 9, 9};
    ASSERT_TRUE(KE::RectTransformUtility_ScreenPointToWorldPointInRectangle(rect, Vector2{10, 20}, nullptr, world));
    EXPECT_TRUE(world.x == 10 && world.y == 20 && world.z == 0);
    KE::Transform_set_position(rect, Vector3{5, 0, 0});
    Vector2 local{};
    ASSERT_TRUE(KE::RectTransformUtility_ScreenPointToLocalPointInRectangle(rect, Vector2{10, 20}, nullptr, local));
    // The rectangle now sits at x = 5, so the world point (10, 20) is (5, 20) in its own space.
    EXPECT_TRUE(Near(Vector2{5, 20}, local));

    struct Case
    {
        const char* what;
        Vector3 position;
        KE::Quaternion rotation;
    };
    // A third of a turn about (1, 1, 1) takes the normal onto the x axis exactly.
    const Case cases[] = {{"edge-on", Vector3{0, 0, 0}, KE::Quaternion{0.5f, 0.5f, 0.5f, 0.5f}},
                          {"behind the origin", Vector3{0, 0, -200}, KE::Quaternion{0, 0, 0, 1}}};
    for (const Case& c : cases)
    {
        KE::Transform_set_position(rect, c.position);
        KE::Transform_set_rotation(rect, c.rotation);
        // Reset for each row, so the zeros expected below must have been written by the failing
        // calls themselves.
        world = Vector3{9, 9, 9};
        local = Vector2{9, 9};
        EXPECT_FALSE(KE::RectTransformUtility_ScreenPointToWorldPointInRectangle(rect, Vector2{10, 20}, nullptr, world)) << c.what;
        EXPECT_TRUE(world.x == 0 && world.y == 0 && world.z == 0) << c.what;
        EXPECT_FALSE(KE::RectTransformUtility_ScreenPointToLocalPointInRectangle(rect, Vector2{10, 20}, nullptr, local)) << c.what;
        EXPECT_TRUE(local.x == 0 && local.y == 0) << c.what;
    }
}

TEST_F(CanvasWrappers, FlipsTurnPivotsAnchorsAndSizes)
{
    KE::RectTransform* rect = MakeRect("flip");
    KE::RectTransform* child = MakeRect("child", rect);
    // Uses values that differ between the axes and are not symmetric, so a flip on the wrong axis
    // or a missed one shows. It also puts a rect back after an earlier flip.
    auto setUp = [](KE::RectTransform* r) {
        KE::RectTransform_set_pivot(r, Vector2{0.2f, 0.4f});
        KE::RectTransform_set_anchoredPosition(r, Vector2{30, 5});
        KE::RectTransform_set_anchorMin(r, Vector2{0.1f, 0.0f});
        KE::RectTransform_set_anchorMax(r, Vector2{0.3f, 0.5f});
        KE::RectTransform_set_sizeDelta(r, Vector2{60, 20});
    };
    setUp(rect);
    setUp(child);
    // Mirrors along x, with positions included and the children too. The pivot goes from 0.2 to
    // 0.8 and the position from 30 to -30. The anchors are mirrored and exchanged, so min stays
    // below max: 0.1 and 0.3 become 1 - 0.3 = 0.7 and 1 - 0.1 = 0.9. The y values stay as they
    // were.
    KE::RectTransformUtility_FlipLayoutOnAxis(rect, 0, false, true);
    for (KE::RectTransform* r : {rect, child})
    {
        EXPECT_TRUE(Near(Vector2{0.8f, 0.4f}, KE::RectTransform_get_pivot(r)));
        EXPECT_TRUE(Near(Vector2{-30, 5}, KE::RectTransform_get_anchoredPosition(r)));
        EXPECT_TRUE(Near(Vector2{0.7f, 0.0f}, KE::RectTransform_get_anchorMin(r)));
        EXPECT_TRUE(Near(Vector2{0.9f, 0.5f}, KE::RectTransform_get_anchorMax(r)));
    }
    setUp(rect);
    // When the positioning is kept, only the pivot is mirrored; the anchored position and the
    // anchors stay.
    KE::RectTransformUtility_FlipLayoutOnAxis(rect, 0, true, false);
    EXPECT_TRUE(Near(Vector2{0.8f, 0.4f}, KE::RectTransform_get_pivot(rect)));
    EXPECT_TRUE(Near(Vector2{30, 5}, KE::RectTransform_get_anchoredPosition(rect)));
    EXPECT_TRUE(Near(Vector2{0.1f, 0.0f}, KE::RectTransform_get_anchorMin(rect)));

    for (bool keep : {true, false})
    {
        // Set again on each pass, since a second exchange of axes would undo the first.
        setUp(rect);
        // Exchanges x and y. Pivot and size always change places, (0.2, 0.4) to (0.4, 0.2) and
        // (60, 20) to (20, 60); the anchored position and the anchors do so only when the
        // positioning is not kept.
        KE::RectTransformUtility_FlipLayoutAxes(rect, keep, false);
        EXPECT_TRUE(Near(Vector2{0.4f, 0.2f}, KE::RectTransform_get_pivot(rect))) << keep;
        EXPECT_TRUE(Near(Vector2{20, 60}, KE::RectTransform_get_sizeDelta(rect))) << keep;
        EXPECT_TRUE(Near(keep ? Vector2{30, 5} : Vector2{5, 30}, KE::RectTransform_get_anchoredPosition(rect))) << keep;
        EXPECT_TRUE(Near(keep ? Vector2{0.3f, 0.5f} : Vector2{0.5f, 0.3f}, KE::RectTransform_get_anchorMax(rect))) << keep;
    }
    // A null rect has to pass without raising, even with children asked for.
    KE::RectTransformUtility_FlipLayoutAxes(nullptr, false, true);
}
} // namespace canvaswrapperstest

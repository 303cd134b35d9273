// The canvases' internal calls as compiled scripts make them, over the started player: rect
// transforms, the utility, canvases, groups and renderers; a destroyed component raises.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/UI/Bindings/CanvasCalls.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransform.h"
#include "scripting/engine/Canvas.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/List.h"
#include "tests/support/LiveEngine.h"

namespace canvascallstest
{
namespace KE = KyrelEngine;
namespace Calls = TalvexICall;
using KE::GameObject_AddComponent;
using KE::GameObject_GetComponent;
using KE::GameObject_New;
using KE::Object_DestroyImmediate;
using KE::TypeOf;

// Fixture for calls made straight into the engine's internal call table, without the managed
// wrappers. A test builds scripting objects through Make and Add, passes them to the calls, and
// checks the outcome either by reading back through a getter or on the native component behind the
// same object. The list of made objects is what TearDown destroys, so an object built by other
// means would outlive its test.
class CanvasCalls : public ::testing::Test
{
protected:
    // The answer is not looked at here; SetUp calls Start again and asserts it, so a failed start
    // is reported with its text.
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
    void TearDown() override
    {
        // The list is not emptied afterwards, since gtest builds a new fixture for each test. A
        // test that destroys one of these objects itself has to take it out of the list first.
        for (KE::GameObject* gameObject : made)
            Object_DestroyImmediate(gameObject);
    }

    // T and className have to name the same component: the string chooses what is added, the
    // template argument only how the result is cast.
    template<class T>
    T* Add(KE::GameObject* gameObject, const char* className)
    {
        return TalvexCast<T>(GameObject_AddComponent(gameObject, TalvexStringNew(className)));
    }

    // Each object gets a RectTransform, the camera's holder included. It is added before
    // parenting, so the transform looked up for SetParent is the one the object has once the
    // component is in place.
    KE::GameObject* Make(const char* name, KE::GameObject* parent = nullptr)
    {
        KE::GameObject* gameObject = GameObject_New(TalvexStringNew(name));
        made.push_back(gameObject);
        Add<KE::RectTransform>(gameObject, "RectTransform");
        if (parent != nullptr)
            NativeTransform(gameObject)->SetParent(NativeTransform(parent), kLocalPositionStays);
        return gameObject;
    }

    static ::Transform* NativeTransform(KE::GameObject* gameObject)
    {
        return ScriptingObjectToObject<::GameObject>(gameObject)->GetTransform();
    }

    // rfind with position 0 can match only at the start, so this is a prefix test and the message
    // after the exception's name is free to vary. A call that raises nothing gives an empty text
    // and so answers false.
    static bool RaisesNullReference(const std::function<void()>& call)
    {
        return liveengine::RaisedBy(call).rfind("NullReferenceException", 0) == 0;
    }

    std::vector<KE::GameObject*> made;
};

KE::Vector2 V2(float x, float y)
{
    return KE::Vector2{x, y};
}

TEST_F(CanvasCalls, RectTransformPropertiesKeepTheirTolerance)
{
    KE::GameObject* gameObject = Make("rect");
    KE::RectTransform* rect = TalvexCast<KE::RectTransform>(GameObject_GetComponent(gameObject, TypeOf<KE::RectTransform>()));
    ASSERT_NE(nullptr, rect);
    KE::Rect r{};
    Calls::KyrelEngine_RectTransform::INTERNAL_get_rect(rect, &r);
    // A new rect transform is 100 wide with its pivot in the middle, so its left edge lies at -0.5
    // * 100 = -50.
    EXPECT_EQ(-50.0f, r.m_XMin);
    EXPECT_EQ(100.0f, r.m_Width);

    // Lets one table drive five properties: set and get below turn a field into the matching
    // internal call, which takes its vector by address.
    enum Field
    {
        kAnchoredPosition,
        kSizeDelta,
        kPivot,
        kAnchorMin,
        kAnchorMax,
    };
    auto set = [rect](Field field, KE::Vector2 value) {
        switch (field)
        {
            case kAnchoredPosition: Calls::KyrelEngine_RectTransform::INTERNAL_set_anchoredPosition(rect, &value); break;
            case kSizeDelta: Calls::KyrelEngine_RectTransform::INTERNAL_set_sizeDelta(rect, &value); break;
            case kPivot: Calls::KyrelEngine_RectTransform::INTERNAL_set_pivot(rect, &value); break;
            case kAnchorMin: Calls::KyrelEngine_RectTransform::INTERNAL_set_anchorMin(rect, &value); break;
            case kAnchorMax: Calls::KyrelEngine_RectTransform::INTERNAL_set_anchorMax(rect, &value); break;
        }
    };
    auto get = [rect](Field field) {
        KE::Vector2 out{};
        switch (field)
        {
            case kAnchoredPosition: Calls::KyrelEngine_RectTransform::INTERNAL_get_anchoredPosition(rect, &out); break;
            case kSizeDelta: Calls::KyrelEngine_RectTransform::INTERNAL_get_sizeDelta(rect, &out); break;
            case kPivot: Calls::KyrelEngine_RectTransform::INTERNAL_get_pivot(rect, &out); break;
            case kAnchorMin: Calls::KyrelEngine_RectTransform::INTERNAL_get_anchorMin(rect, &out); break;
            case kAnchorMax: Calls::KyrelEngine_RectTransform::INTERNAL_get_anchorMax(rect, &out); break;
        }
        return out;
    };
    struct Case
    {
        Field field;
        KE::Vector2 stored, value;
        // Compared exactly, so it tells a dropped write from an accepted one even when the two
        // values are very close.
        float expectedX;
    };
    // A write close enough to the stored value is dropped. From 3, a step of 0.00001 leaves 3
    // while a step of 0.001 is stored. The allowance grows with the size of the value: at a
    // million even a difference of 0.5 is ignored, so 1000000.5 stays. The last three rows show
    // ordinary changes from zero arriving at the pivot and both anchors.
    const Case cases[] = {
        {kAnchoredPosition, V2(3, 0), V2(3.00001f, 0), 3.0f},
        {kAnchoredPosition, V2(3, 0), V2(3.001f, 0), 3.001f},
        {kSizeDelta, V2(1000000.5f, 0), V2(1000000, 0), 1000000.5f},
        {kPivot, V2(0, 0), V2(1, 1), 1.0f},
        {kAnchorMin, V2(0, 0), V2(0.25f, 0), 0.25f},
        {kAnchorMax, V2(0, 0), V2(0.75f, 0), 0.75f},
    };
    for (const Case& c : cases)
    {
        set(c.field, c.stored);
        set(c.field, c.value);
        EXPECT_EQ(c.expectedX, get(c.field).x) << int(c.field) << " " << c.value.x;
    }

    Object_DestroyImmediate(gameObject);
    // The object is already destroyed, so it leaves the list before TearDown would destroy it
    // again. The scripting pointer in rect is still held, and using it now has to raise.
    made.clear();
    EXPECT_TRUE(RaisesNullReference([&] { Calls::KyrelEngine_RectTransform::INTERNAL_get_rect(rect, &r); }));
}

TEST_F(CanvasCalls, UtilityCallsPassMissingObjectsThroughAsNull)
{
    KE::Vector2 point = V2(5, 7);
    // Without a rect transform there is nothing to miss: the call answers true and does not raise.
    EXPECT_TRUE(Calls::KyrelEngine_RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(nullptr, &point, nullptr));
    KE::Vector2 out{};
    // The point comes back unchanged. out starts at zero, so reading 5 and 7 proves that the call
    // wrote it.
    Calls::KyrelEngine_RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(&point, nullptr, nullptr, &out);
    EXPECT_EQ(5.0f, out.x);
    EXPECT_EQ(7.0f, out.y);
    const KE::Rect none = Calls::KyrelEngine_RectTransformUtility::PixelAdjustRect(nullptr, nullptr);
    EXPECT_EQ(0.0f, none.m_Width);
}

TEST_F(CanvasCalls, NestedCanvasesAnswerWithTheirRootsValues)
{
    KE::GameObject* rootObject = Make("root");
    KE::GameObject* nestedObject = Make("nested", rootObject);
    KyrelEngine::Canvas* root = Add<KyrelEngine::Canvas>(rootObject, "Canvas");
    KyrelEngine::Canvas* nested = Add<KyrelEngine::Canvas>(nestedObject, "Canvas");
    ::Canvas* nativeRoot = ScriptingObjectToObject<::Canvas>(root);
    ::Canvas* nativeNested = ScriptingObjectToObject<::Canvas>(nested);
    ASSERT_NE(nullptr, nativeNested);
    // The values below are shared through this parent link, so the test stops here if parenting
    // the game objects did not connect the two canvases.
    ASSERT_EQ(nativeRoot, nativeNested->GetParentCanvas());

    // Written through the nested canvas and read at the root: the setter passes the value up, so
    // the two cannot disagree.
    Calls::KyrelEngine_Canvas::set_scaleFactor(nested, 2.0f);
    EXPECT_EQ(2.0f, Calls::KyrelEngine_Canvas::get_scaleFactor(root));
    Calls::KyrelEngine_Canvas::set_referencePixelsPerUnit(nested, 50.0f);
    EXPECT_EQ(50.0f, Calls::KyrelEngine_Canvas::get_referencePixelsPerUnit(root));
    EXPECT_EQ(50.0f, Calls::KyrelEngine_Canvas::get_referencePixelsPerUnit(nested));
    EXPECT_TRUE(Calls::KyrelEngine_Canvas::get_isRootCanvas(root));
    EXPECT_FALSE(Calls::KyrelEngine_Canvas::get_isRootCanvas(nested));

    // Overriding sorting lists it with the roots, yet it is no root canvas.
    nativeNested->SetOverrideSorting(true);
    nativeNested->SetSortingOrder(-3);
    nativeNested->CheckConsistency();
    EXPECT_FALSE(Calls::KyrelEngine_Canvas::get_isRootCanvas(nested));
    EXPECT_EQ(-3, Calls::KyrelEngine_Canvas::get_sortingOrder(nested));
    const int listed = int(GetCanvasManagerPtr()->GetCanvases().size());
    // The render order is a position in the manager's list, so a listed canvas answers less than
    // the list's length.
    EXPECT_LT(Calls::KyrelEngine_Canvas::get_renderOrder(nested), listed);

    // A disabled canvas is listed nowhere.
    nativeRoot->SetEnabled(false);
    // A canvas that is not in the list answers the list's length, one past the last valid
    // position.
    EXPECT_EQ(int(GetCanvasManagerPtr()->GetCanvases().size()), Calls::KyrelEngine_Canvas::get_renderOrder(root));

    // A world canvas answers its root's camera, though every camera draws it.
    KyrelEngine::Camera* camera = TalvexCast<KyrelEngine::Camera>(GameObject_AddComponent(Make("camera"), TalvexStringNew("Camera")));
    nativeRoot->SetEnabled(true);
    // The camera is set on the root only. Reading it through the nested canvas below must give the
    // same scripting object, although that canvas still overrides its sorting.
    nativeRoot->SetCamera(ScriptingObjectToObject<::Camera>(camera));
    EXPECT_EQ(2, Calls::KyrelEngine_Canvas::get_renderMode(root));
    EXPECT_EQ(camera, Calls::KyrelEngine_Canvas::get_worldCamera(nested));

    // Only the canvas component goes; its game object stays in the list for TearDown.
    Object_DestroyImmediate(root);
    EXPECT_TRUE(RaisesNullReference([&] { Calls::KyrelEngine_Canvas::get_scaleFactor(root); }));
}

TEST_F(CanvasCalls, GroupsAndRenderersReachTheirComponents)
{
    KE::GameObject* gameObject = Make("element");
    KyrelEngine::CanvasGroup* group = Add<KyrelEngine::CanvasGroup>(gameObject, "CanvasGroup");
    // These are the values of a freshly added group, before anything has been set.
    EXPECT_TRUE(Calls::KyrelEngine_CanvasGroup::get_interactable(group));
    EXPECT_TRUE(Calls::KyrelEngine_CanvasGroup::get_blocksRaycasts(group));
    EXPECT_FALSE(Calls::KyrelEngine_CanvasGroup::get_ignoreParentGroups(group));

    KyrelEngine::CanvasRenderer* renderer = Add<KyrelEngine::CanvasRenderer>(gameObject, "CanvasRenderer");
    UI::CanvasRenderer* native = ScriptingObjectToObject<UI::CanvasRenderer>(renderer);
    ASSERT_NE(nullptr, native);
    KE::Color color{0.5f, 0.25f, 1.0f, 0.75f};
    Calls::KyrelEngine_CanvasRenderer::INTERNAL_CALL_SetColor(renderer, &color);
    EXPECT_EQ(0.25f, Calls::KyrelEngine_CanvasRenderer::GetColor(renderer).g);
    // Neither this object nor a parent carries a canvas, so there is no depth to report and the
    // answer is -1.
    EXPECT_EQ(-1, Calls::KyrelEngine_CanvasRenderer::get_absoluteDepth(renderer));

    TalvexArrayOf<KE::UIVertex>* array = TalvexArrayNewOf<KE::UIVertex>(4);
    struct Case
    {
        TalvexArray* array;
        int32_t size;
        int kept;
    };
    // The count kept is the requested size, limited to what the array holds and never below zero:
    // 3 of 4 gives 3, 9 of 4 gives 4, -2 gives 0, and a missing array gives 0 whatever the size.
    const Case cases[] = {{array, 3, 3}, {array, 9, 4}, {array, -2, 0}, {nullptr, 4, 0}};
    for (const Case& c : cases)
    {
        Calls::KyrelEngine_CanvasRenderer::SetVerticesInternalArray(renderer, c.array, c.size);
        EXPECT_EQ(c.kept, native->GetVertexCount()) << c.size;
    }
    // Room for 8 but only 5 added: the renderer must take the list's count, not its capacity. The
    // fifth vertex was given x = 4, which shows that the order and the last element survive.
    TalvexList<KE::UIVertex>* list = TalvexList_New<KE::UIVertex>(8);
    for (int i = 0; i < 5; ++i)
        TalvexList_Add(list, KE::UIVertex{KE::Vector3{float(i), 0, 0}, {}, {}, {}, {}, {}});
    Calls::KyrelEngine_CanvasRenderer::SetVerticesInternal(renderer, list);
    ASSERT_EQ(5, native->GetVertexCount());
    EXPECT_EQ(4.0f, native->GetVertices()[4].position.x);
    // At this level a null list simply empties the renderer; it does not raise.
    Calls::KyrelEngine_CanvasRenderer::SetVerticesInternal(renderer, nullptr);
    EXPECT_EQ(0, native->GetVertexCount());

    Calls::KyrelEngine_CanvasRenderer::set_isMask(renderer, true);
    EXPECT_TRUE(native->GetIsMask());
    // Nothing is checked after this call: the test only needs null arguments to go through without
    // raising.
    Calls::KyrelEngine_CanvasRenderer::SetMaterial(renderer, nullptr, nullptr);
    Calls::KyrelEngine_CanvasRenderer::Clear(renderer);
    // The colour set earlier was (0.5, 0.25, 1, 0.75), so opaque white here shows that Clear
    // resets it.
    EXPECT_EQ(ColorRGBA(1, 1, 1, 1), native->GetColor());

    Object_DestroyImmediate(renderer);
    EXPECT_TRUE(RaisesNullReference([&] { Calls::KyrelEngine_CanvasRenderer::Clear(renderer); }));
    // A null reference raises just as a destroyed component does.
    EXPECT_TRUE(RaisesNullReference([&] { Calls::KyrelEngine_CanvasGroup::get_interactable(nullptr); }));
}
} // namespace canvascallstest

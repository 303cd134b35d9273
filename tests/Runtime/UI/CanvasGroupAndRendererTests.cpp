/*
 * Checks how group alpha is inherited and announced, and how a canvas renderer stores vertices and
 * reports changes. Group tests stack CanvasGroup components on nested rects and read the product
 * or the messages sent down the tree. Renderer tests follow a change from the dirty bits to the
 * canvas manager's changed set, and on to the moment the canvas takes it in by a preparation or a
 * sync. Events are recorded by the shared fixture, so tests clear them just before the step they
 * measure.
 */
#include <gtest/gtest.h>
#include "tests/Runtime/UI/UITestSupport.h"

using namespace uitest;

namespace
{
struct CanvasGroups : UITest
{
};

struct CanvasRenderers : UITest
{
};

UIVertex MakeVertex(float x, float y)
{
    // Value-initialised, so the fields not set below are zero.
    UIVertex v{};
    v.position = Vector3f(x, y, 0);
    v.color = ColorRGBA32(255, 255, 255, 255);
    return v;
}
} // namespace

TEST_F(CanvasGroups, AlphasMultiplyUpToTheCanvasAndStopAtAnIgnoringGroup)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    UI::RectTransform& outer = MakeRect("outer", &RectOf(canvas));
    UI::RectTransform& inner = MakeRect("inner", &outer);
    UI::RectTransform& element = MakeRect("element", &inner);
    UI::CanvasGroup& outerGroup = Add<UI::CanvasGroup>(outer);
    UI::CanvasGroup& innerGroup = Add<UI::CanvasGroup>(inner);
    UI::CanvasGroup& canvasGroup = Add<UI::CanvasGroup>(RectOf(canvas));
    // Acts as a tracer: if the walk wrongly included the canvas's own group, the first case would
    // give 0.025 instead of 0.25.
    canvasGroup.SetAlpha(0.1f);
    outerGroup.SetAlpha(0.5f);
    innerGroup.SetAlpha(0.5f);
    // The walk ends at this transform without counting the group on it.
    Transform* stop = &RectOf(canvas);

    struct Case
    {
        bool outerEnabled, innerIgnores;
        float expected;
    };
    // With both groups on, 0.5 * 0.5 = 0.25. A disabled outer group drops out, leaving 0.5. An
    // inner group that ignores its parents still applies its own 0.5 and ends the walk there.
    const Case cases[] = {
        {true, false, 0.25f},
        {false, false, 0.5f},
        {true, true, 0.5f},
    };
    for (const Case& c : cases)
    {
        outerGroup.SetEnabled(c.outerEnabled);
        innerGroup.SetIgnoreParentGroups(c.innerIgnores);
        EXPECT_FLOAT_EQ(c.expected, UI::GetGroupAlpha(&element, stop, 1.0f)) << c.outerEnabled << c.innerIgnores;
    }
    // The group on the canvas's own object belongs to the canvas.
    innerGroup.SetIgnoreParentGroups(false);
    outerGroup.SetEnabled(true);
    EXPECT_FLOAT_EQ(0.1f, UI::GetInheritedAlpha(canvas));

    // A nested canvas starts from its parent's alpha, unless a group between them ignores it.
    Canvas& nested = MakeCanvas("nested", Canvas::kWorldSpace, &element);
    canvasGroup.SetAlpha(0.0f);
    // A zero on the outer canvas wipes out whatever the groups in between contribute.
    EXPECT_FLOAT_EQ(0.0f, UI::GetInheritedAlpha(nested));
    innerGroup.SetIgnoreParentGroups(true);
    // The ignoring group cuts off both the outer group's 0.5 and the canvas's zero, so its own 0.5
    // is what remains.
    EXPECT_FLOAT_EQ(0.5f, UI::GetInheritedAlpha(nested));
}

TEST_F(CanvasGroups, ChangesAreAnnouncedOnlyWhileActive)
{
    UI::RectTransform& parent = MakeRect("parent");
    MakeRect("child", &parent);
    UI::CanvasGroup& group = Add<UI::CanvasGroup>(parent);
    // Building the objects may have logged events of its own; the list must hold just what
    // disabling causes.
    Events().clear();
    group.SetEnabled(false);
    // The message reaches the group's own object first and then its child.
    EXPECT_EQ((std::vector<std::string>{"OnCanvasGroupChanged:parent", "OnCanvasGroupChanged:child"}), EventsOfKind("OnCanvasGroupChanged"));

    parent.GetGameObject()->Deactivate();
    // Cleared after the deactivation, so that anything the deactivation sends is not counted
    // against the two silent calls below.
    Events().clear();
    group.SetEnabled(true);
    group.NotifyGroupChanged();
    EXPECT_TRUE(EventsOfKind("OnCanvasGroupChanged").empty());
}

TEST_F(CanvasGroups, SerializedAlphaIsClampedAndFieldsRoundTrip)
{
    UI::RectTransform& rect = MakeRect("rect");
    UI::CanvasGroup& group = Add<UI::CanvasGroup>(rect);
    TypeTree tree;
    xformtest::BuildTypeTree(group, tree);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    const std::vector<std::string> expected = {"m_Alpha:float", "m_Interactable:bool", "m_BlocksRaycasts:bool", "m_IgnoreParentGroups:bool"};
    // Guards the end() - 4 arithmetic that follows. Only the tail is compared, because fields
    // inherited from the base classes come first.
    ASSERT_GE(fields.size(), 4u);
    EXPECT_EQ(expected, std::vector<std::string>(fields.end() - 4, fields.end()));
    auto field = tree.m_Children.end();
    // Steps backwards from the end, so it visits the group's own four fields and checks that each
    // carries the 0x800 flag.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(0u, (--field)->m_MetaFlag & 0x800u) << field->m_Name.c_str();

    // One value above the range, one below and one inside it.
    for (float stored : {1.7f, -0.2f, 0.4f})
    {
        group.SetAlpha(stored);
        group.SetIgnoreParentGroups(true);
        const xformtest::Bytes bytes = xformtest::WriteObjectBytes(group);
        // Overwrites both fields after saving, so the values checked below can only have come from
        // the bytes.
        group.SetAlpha(0.9f);
        group.SetIgnoreParentGroups(false);
        xformtest::ReadObjectBytes(group, bytes);
        // Setter and serialisation keep the raw value: 1.7 comes back as 1.7. The clamp to 0..1
        // happens in CheckConsistency, which turns it into 1 and -0.2 into 0.
        EXPECT_FLOAT_EQ(stored, group.GetAlpha());
        group.CheckConsistency();
        EXPECT_FLOAT_EQ(stored > 1 ? 1.0f : stored < 0 ? 0.0f : stored, group.GetAlpha());
        EXPECT_TRUE(group.GetIgnoreParentGroups());
    }
}

TEST_F(CanvasRenderers, VertexBuffersAreReusedFreedAndBoundedByTheSource)
{
    // Pins the vertex stride; adding or reordering members in a way that changes the size stops
    // the build here.
    static_assert(sizeof(UIVertex) == 60);
    UI::RectTransform& rect = MakeRect("rect");
    UI::CanvasRenderer& renderer = Add<UI::CanvasRenderer>(rect);
    const UIVertex quad[4] = {MakeVertex(0, 0), MakeVertex(0, 1), MakeVertex(1, 1), MakeVertex(1, 0)};
    renderer.SetVertices(quad, 4);
    const UIVertex* buffer = renderer.GetVertices();
    ASSERT_NE(nullptr, buffer);
    // The renderer's buffer is aligned to 16 bytes.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer) % 16);
    renderer.SetVertices(quad, 4);
    // Setting the same number of vertices again writes into the existing buffer.
    EXPECT_EQ(buffer, renderer.GetVertices());
    EXPECT_EQ(1.0f, renderer.GetVertices()[2].position.x);

    struct Case
    {
        const UIVertex* source;
        int count, kept;
    };
    // A zero count, a null source and a negative count all free the buffer and leave it null. The
    // last row shows that a new one is allocated afterwards.
    const Case cases[] = {{quad, 0, 0}, {nullptr, 4, 0}, {quad, -3, 0}, {quad, 2, 2}};
    for (const Case& c : cases)
    {
        renderer.SetVertices(c.source, c.count);
        EXPECT_EQ(c.kept, renderer.GetVertexCount());
        EXPECT_EQ(c.kept == 0, renderer.GetVertices() == nullptr);
    }
    // The mask looks at these bits alone and lets others be set.
    EXPECT_EQ(0x425, renderer.GetDirtyBits() & 0x425);
}

TEST_F(CanvasRenderers, ChangesMarkDirtyBitsAndTheCanvasesChangedSet)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    UI::RectTransform& rect = MakeRect("element", &RectOf(canvas));
    UI::CanvasRenderer& renderer = Add<UI::CanvasRenderer>(rect);
    ASSERT_EQ(&canvas, renderer.ResolveCanvas());
    // Depth stays -1 until the canvas has been prepared for the first time.
    EXPECT_EQ(-1, renderer.GetAbsoluteDepth());
    canvas.PrepareForRender();
    EXPECT_EQ(0, renderer.GetDirtyBits());
    EXPECT_EQ(0, renderer.GetAbsoluteDepth());

    // The same colour still marks the renderer; the canvas takes it at its next preparation.
    renderer.SetColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1));
    canvas.PrepareForRender();
    renderer.SetColor(renderer.GetColor());
    EXPECT_EQ(0x440, renderer.GetDirtyBits());
    EXPECT_TRUE(GetCanvasManagerPtr()->IsDirty(&canvas, renderer));
    // Syncing removes the renderer from the changed set, copies its colour into the existing entry
    // and marks the canvas's batches dirty.
    GetCanvasManagerPtr()->SyncDirtyRenderers(&canvas);
    EXPECT_FALSE(GetCanvasManagerPtr()->IsDirty(&canvas, renderer));
    EXPECT_TRUE(canvas.GetBatchesDirty());
    EXPECT_EQ(0.5f, canvas.GetRenderData().entries[0].color.r);

    // An inactive renderer keeps its bits until it is active again.
    rect.GetGameObject()->Deactivate();
    renderer.OnCanvasGroupChanged();
    GetCanvasManagerPtr()->SyncDirtyRenderers(&canvas);
    // The exact comparison also shows that 0x040 from the colour change has not survived up to
    // here.
    EXPECT_EQ(0x480, renderer.GetDirtyBits());

    renderer.Clear();
    EXPECT_EQ(0x66D, renderer.GetDirtyBits() & 0x66D);
    EXPECT_EQ(ColorRGBA(1, 1, 1, 1), renderer.GetColor());
}

// A renderer that moves with its canvas keeps its batches unless the canvas is pixel perfect,
// when it re-batches and its graphic is told to snap again.
TEST_F(CanvasRenderers, MovingWithTheCanvasRebatchesOnlyWhenPixelPerfect)
{
    struct Case
    {
        bool pixelPerfect;
        int dirty;
        size_t dimensionMessages;
    };
    // The two outcomes differ by bit 0x400 and by one message to the element.
    const Case cases[] = {{false, 0x003, 0}, {true, 0x403, 1}};
    for (const Case& c : cases)
    {
        Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
        canvas.SetPixelPerfect(c.pixelPerfect);
        UI::RectTransform& rect = MakeRect("element", &RectOf(canvas));
        UI::CanvasRenderer& renderer = Add<UI::CanvasRenderer>(rect);
        canvas.PrepareForRender();
        // Starts from no dirty bits, so those read below come from the rotation.
        ASSERT_EQ(0, renderer.GetDirtyBits());
        Events().clear();
        canvas.GetGameObject()->GetTransform()->SetRotation(Quaternionf(0, 0, 0.6f, 0.8f));
        EXPECT_EQ(c.dirty, renderer.GetDirtyBits()) << c.pixelPerfect;
        size_t told = 0;
        // Counts messages to the element alone, since other objects may receive the same one.
        for (const std::string& e : EventsOfKind("OnRectTransformDimensionsChange"))
            told += e == "OnRectTransformDimensionsChange:element" ? 1 : 0;
        EXPECT_EQ(c.dimensionMessages, told) << c.pixelPerfect;
        // Removes this round's canvas together with its element, so the next case starts without
        // them.
        DestroyObjectChecked(canvas.GetGameObject());
    }
}

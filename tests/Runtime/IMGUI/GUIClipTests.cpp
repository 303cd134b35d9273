/*
 * Checks the clip stack that turns screen coordinates into those of nested GUI areas. Enter starts
 * a stack for an event, and Push and SetMatrix then rewrite the mouse position in that same event
 * to local coordinates, which Pop and ExitGUIClip undo. The tests therefore read their results
 * from both the clip state and the event, and the order of the calls decides what the event holds.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
class GUIClipTest : public ::testing::Test
{
protected:
    GUIClipState clip;
    GUIEvent event;

    // Can be called again within a test without an exit: it overwrites the event and starts over.
    // The delta is fixed at (2, 3), which the delta checks rely on.
    void Enter(float mouseX, float mouseY, int type = kGUIMouseDown)
    {
        event.type = type;
        event.mousePosition = Vector2f(mouseX, mouseY);
        event.delta = Vector2f(2.0f, 3.0f);
        GUIClip::EnterGUIClip(clip, event);
    }
    void Push(const Rectf& rect, Vector2f scroll = Vector2f(0, 0)) { GUIClip::Push(clip, event, rect, scroll, Vector2f(0, 0), false); }
};

TEST_F(GUIClipTest, PushCutsToTheParentAndMovesTheMouse)
{
    Enter(50.0f, 40.0f);
    Push(Rectf(20, 10, 100, 100));
    // The mouse moves by the clip's origin: 50 - 20 = 30 and 40 - 10 = 30. The visible rect is
    // local too, so it starts at (0, 0).
    EXPECT_EQ(Rectf(20, 10, 100, 100), clip.entries.back().physicalRect);
    EXPECT_FLOAT_EQ(30.0f, event.mousePosition.x);
    EXPECT_FLOAT_EQ(30.0f, event.mousePosition.y);
    EXPECT_EQ(1, clip.mouseInClip);
    EXPECT_EQ(Rectf(0, 0, 100, 100), clip.visibleRect);

    // A child starting 30 pixels left of its parent: cut at the edge, the cut moves into the
    // scroll offset.
    Push(Rectf(-30, 0, 50, 50), Vector2f(5, 0));
    // Refers to the top entry itself, so it must not be used after the Pop below.
    const GUIClipEntry& cut = clip.entries.back();
    // On screen the child would span x from 20 - 30 = -10 to 40. Cut at the parent's edge 20, a
    // width of 20 is left.
    EXPECT_EQ(Rectf(20, 10, 20, 50), cut.physicalRect);
    EXPECT_FLOAT_EQ(5.0f - 30.0f, cut.scrollOffset.x);
    EXPECT_FLOAT_EQ(-25.0f, cut.globalScrollOffset.x);
    // Local coordinates of the child: the mouse at screen 50 is at 50 - 20 + 25.
    EXPECT_FLOAT_EQ(55.0f, event.mousePosition.x);
    GUIClip::Pop(clip, event);
    EXPECT_FLOAT_EQ(30.0f, event.mousePosition.x);

    // Entirely outside the parent: empty, and the mouse is never inside.
    Push(Rectf(500, 0, 50, 50));
    // The child would start at screen x 520, past the parent's right edge at 120. It still gets an
    // entry, so pushes and pops stay paired.
    EXPECT_EQ(0.0f, clip.entries.back().physicalRect.width);
    EXPECT_EQ(0, clip.mouseInClip);
}

TEST_F(GUIClipTest, DeltaFollowsTheClipExceptForTheScrollWheel)
{
    Enter(50.0f, 40.0f);
    GUIClip::SetMatrix(clip, event, Matrix4x4f().SetScale(Vector3f(2, 2, 1)));
    // Local units are twice as large, so the delta 2 becomes 1 and the mouse 50 becomes 25.
    EXPECT_FLOAT_EQ(1.0f, event.delta.x);
    EXPECT_FLOAT_EQ(25.0f, event.mousePosition.x);

    Enter(50.0f, 40.0f, kGUIScrollWheel);
    Push(Rectf(10, 10, 100, 100));
    GUIClip::SetMatrix(clip, event, Matrix4x4f().SetScale(Vector3f(2, 2, 1)));
    // A wheel delta is an amount of scrolling, not a distance on screen, so neither the clip nor
    // the matrix may change it.
    EXPECT_FLOAT_EQ(2.0f, event.delta.x);
    EXPECT_FLOAT_EQ(3.0f, event.delta.y);
    GUIClip::Pop(clip, event);
    GUIClip::ExitGUIClip(clip, event);
    EXPECT_FLOAT_EQ(50.0f, event.mousePosition.x);
    EXPECT_FLOAT_EQ(2.0f, event.delta.x);
}

TEST_F(GUIClipTest, MisuseIsLoggedAndLeavesAUsableStack)
{
    // Leftover clips are reported on exit, but not for used or ignored events, where a script may
    // have stopped before its pops. The surplus pop is reported under its own message.
    const struct
    {
        int pushes;
        int pops;
        int type;
        const char* message; // null: nothing logged
    } cases[] = {
        {0, 0, kGUIRepaint, nullptr},
        {1, 0, kGUIRepaint, "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"},
        {1, 0, kGUIUsed, nullptr},
        {1, 0, kGUIIgnore, nullptr},
        {0, 1, kGUIRepaint, "Invalid GUIClip stack popping"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each row, so the check for an empty log can't see an earlier row's
        // message.
        ConsoleCapture log;
        Enter(0, 0, c.type);
        for (int i = 0; i < c.pushes; ++i)
            Push(Rectf(0, 0, 10, 10));
        for (int i = 0; i < c.pops; ++i)
            GUIClip::Pop(clip, event);
        GUIClip::ExitGUIClip(clip, event);
        if (c.message)
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        else
            EXPECT_EQ("", log.Text());
    }

    ConsoleCapture log;
    // Leaves no entry at all, so the exit finds too few and the push below has no parent to be cut
    // against.
    GUIClip::Clear(clip);
    GUIClip::ExitGUIClip(clip, event);
    EXPECT_TRUE(log.Contains("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)"));
    Push(Rectf(0, 0, 10, 10));
    EXPECT_TRUE(log.Contains("GUIClip pushing empty stack not allowed."));
    EXPECT_TRUE(clip.entries.empty());

    Enter(4, 4);
    // A zero Z scale makes the matrix singular. It is refused, and the identity stays in place.
    GUIClip::SetMatrix(clip, event, Matrix4x4f().SetScale(Vector3f(1, 1, 0)));
    EXPECT_TRUE(log.Contains("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"));
    EXPECT_TRUE(clip.matrix.IsIdentity());
}

TEST_F(GUIClipTest, ClipTextureMatrixMapsTheVisibleRectOntoTheInterior)
{
    const Matrix4x4f m = GUIClip::ClipTextureMatrix(Rectf(10, 20, 100, 50));
    const Vector3f low = m.MultiplyPoint3(Vector3f(10, 20, 0));
    const Vector3f high = m.MultiplyPoint3(Vector3f(110, 70, 0));
    // The rect lands between 1/16 and 15/16, a span of 0.875. In x that is a scale of 0.875 / 100
    // = 0.00875 with an offset of 0.0625 - 10 * 0.00875 = -0.025.
    EXPECT_FLOAT_EQ(0.0625f, low.x);
    EXPECT_FLOAT_EQ(0.0625f, low.y);
    EXPECT_FLOAT_EQ(0.9375f, high.x);
    EXPECT_FLOAT_EQ(0.9375f, high.y);

    // A zero-width clip: infinite scale, no NaN, and nothing is drawn in it.
    Enter(0, 0, kGUIRepaint);
    Push(Rectf(5, 5, 0, 20));
    EXPECT_TRUE(std::isinf(clip.clipTextureMatrix.Get(0, 0)));
    // All elements are checked because infinity times a zero offset would be NaN.
    for (float v : clip.clipTextureMatrix.m_Data)
        EXPECT_FALSE(std::isnan(v));
    EXPECT_FALSE(GUIClip::HasVisibleArea(clip));
    GUIClip::Pop(clip, event);
    EXPECT_TRUE(GUIClip::HasVisibleArea(clip));
}

TEST_F(GUIClipTest, ProjectionPutsLocalPointsOnTheirPixels)
{
    Enter(0, 0, kGUILayout);
    Push(Rectf(20, 10, 40, 30));
    const Matrix4x4f projection = GUIClip::ProjectionForTop(clip, 128.0f, 64.0f);
    // Local (0, 0) of the clip is target pixel (20, 10); y grows downwards.
    const Vector4f p = projection.MultiplyVector4(Vector4f(0, 0, 0, 1));
    // Pixel 20 of 128 is -0.6875 and row 10 of 64 is 0.6875. The far corner is pixel (60, 40),
    // giving -0.0625 and -0.25.
    EXPECT_NEAR(20.0f / 128.0f * 2.0f - 1.0f, p.x / p.w, 1e-5f);
    EXPECT_NEAR(1.0f - 10.0f / 64.0f * 2.0f, p.y / p.w, 1e-5f);
    const Vector4f q = projection.MultiplyVector4(Vector4f(40, 30, 0, 1));
    EXPECT_NEAR(60.0f / 128.0f * 2.0f - 1.0f, q.x / q.w, 1e-5f);
    EXPECT_NEAR(1.0f - 40.0f / 64.0f * 2.0f, q.y / q.w, 1e-5f);
}
} // namespace

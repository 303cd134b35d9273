/*
 * Keeps a stack of nested clip entries and derives from its top entry the event's local mouse, the
 * visible rect and, on a repaint, the device's viewport, projection and clip texture matrix.
 * EnterGUIClip stores the incoming screen mouse and starts the stack with one top-level entry;
 * Push and Pop then change the stack, and ExitGUIClip puts the screen mouse back into the event.
 * Push, Pop and SetMatrix recompute from the stored mouse, not from the event's current one, so
 * nesting adds no drift. Push refuses an empty stack, so EnterGUIClip has to come first.
 */
#include "Runtime/IMGUI/GUIClip.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// The scroll offset of 10000 cancels the origin of -10000: Unclip takes 30 to 30 + 10000 - 10000 =
// 30, so top-level local coordinates equal screen coordinates although the rect spans -10000 to
// 30000.
const GUIClipEntry kTopLevelEntry = {
    Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f),
    Vector2f(10000.0f, 10000.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f),
};

// The matrix applied to a point with the homogeneous divide; a vanishing w gives (0, 0).
Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const Vector4f v = m.MultiplyVector4(Vector4f(p.x, p.y, 0.0f, 1.0f));
    if (std::fabs(v.w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(v.x / v.w, v.y / v.w);
}

void SetDevice(GUIClipState& state)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (!device)
        return;
    float width = 0.0f;
    float height = 0.0f;
    if (RenderTexture* target = GetActiveRenderTexture())
    {
        width = float(target->GetWidth());
        height = float(target->GetHeight());
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        width = float(screen->GetWidth());
        height = float(screen->GetHeight());
    }
    // Without a target or screen, or with an empty one, the device stays as it is; this also keeps
    // ProjectionForTop from dividing by zero.
    if (width <= 0.0f || height <= 0.0f)
        return;
    // Every script's GUI call of a repaint enters the top-level clip; the device mostly holds
    // these already (read back, not remembered: anything may have set them in between). The
    // view matrix is always set: setting it also resets the world matrix.
    int viewport[4];
    device->GetViewport(viewport);
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != int(width) || viewport[3] != int(height))
        device->SetViewport(0, 0, int(width), int(height));
    const Matrix4x4f projection = GUIClip::ProjectionForTop(state, width, height);
    // A bitwise comparison: 0 and -0 count as different, which costs no more than a redundant set.
    if (std::memcmp(device->GetProjectionMatrix().m_Data, projection.m_Data, sizeof(projection.m_Data)) != 0)
        device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::identity);
}

Vector2f InverseTransform(const GUIClipState& state, const Vector2f& p)
{
    return state.identityMatrix ? p : TransformPoint(state.inverseMatrix, p);
}

// Needs a non-empty stack. EnterGUIClip, Push, Pop and SetMatrix end with it, because the local
// mouse, the visible rect and the device setup depend on both the top entry and the matrix.
void ApplyTop(GUIClipState& state, GUIEvent& event)
{
    const GUIClipEntry& top = state.entries.back();
    const Vector2f mouse = GUIClip::Unclip(state, state.absoluteMouse);
    event.mousePosition = mouse;
    const Vector2f inverse = InverseTransform(state, state.absoluteMouse);
    // physicalRect lies in the space before the GUI matrix, so the hit test takes the
    // inverse-transformed mouse and not the clip-local one.
    state.mouseInClip = top.physicalRect.Contains(inverse.x, inverse.y) ? 1 : 0;
    // A scroll event's delta is the wheel's movement, not a difference of two mouse positions, so
    // it must not be recomputed.
    if (event.type != kGUIScrollWheel)
    {
        const Vector2f previous = GUIClip::Unclip(state, state.absolutePreviousMouse);
        event.delta = Vector2f(mouse.x - previous.x, mouse.y - previous.y);
    }
    // The clip's area in its own coordinates: a scroll offset of -20 and a width of 30 show local
    // x from 20 to 50.
    state.visibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.physicalRect.width, top.physicalRect.height);
    if (event.type == kGUIRepaint)
    {
        SetDevice(state);
        GUIClip::SetClipShaderMatrix(state, state.visibleRect);
    }
}
} // namespace

namespace GUIClip
{
void EnterGUIClip(GUIClipState& state, GUIEvent& event)
{
    // Both positions are saved before ApplyTop overwrites the event with local coordinates.
    state.absoluteMouse = event.mousePosition;
    state.absolutePreviousMouse = Vector2f(event.mousePosition.x - event.delta.x, event.mousePosition.y - event.delta.y);
    if (!state.identityMatrix)
    {
        state.matrix = Matrix4x4f::identity;
        state.inverseMatrix = Matrix4x4f::identity;
        state.identityMatrix = true;
    }
    // Also drops entries that an unbalanced earlier call left behind.
    state.entries.clear();
    state.entries.push_back(kTopLevelEntry);
    ApplyTop(state, event);
}

void ExitGUIClip(GUIClipState& state, GUIEvent& event)
{
    // Balanced calls leave just the top-level entry. An ignored or used event is exempt from the
    // report.
    if (state.entries.size() != 1 && event.type != kGUIIgnore && event.type != kGUIUsed)
    {
        if (state.entries.empty())
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
        else
            ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!state.entries.empty())
        state.entries.pop_back();
    // Restores screen coordinates, so that the next EnterGUIClip on the same event does not start
    // from local ones. The difference gives back the delta that EnterGUIClip subtracted, for a
    // scroll wheel too.
    event.mousePosition = state.absoluteMouse;
    event.delta = Vector2f(state.absoluteMouse.x - state.absolutePreviousMouse.x, state.absoluteMouse.y - state.absolutePreviousMouse.y);
}

void Push(GUIClipState& state, GUIEvent& event, const Rectf& rect, const Vector2f& scroll, const Vector2f& renderOffset, bool resetOffset)
{
    if (state.entries.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry parent = state.entries.back();
    const Rectf& pr = parent.physicalRect;
    // The pushed origin in the parent's space. Example: in a parent at x 100, 200 wide and
    // unscrolled, a rect at x -20, 50 wide gives a = 80, left = 100, right = 130, so a width of 30
    // and a scroll offset of -20; a mouse at 100 is then local 20.
    const float a = rect.x + pr.x + parent.scrollOffset.x;
    const float b = rect.y + pr.y + parent.scrollOffset.y;
    const float left = std::max(a, pr.x);
    const float top = std::max(b, pr.y);
    const float right = std::min(a + rect.width, pr.x + pr.width);
    const float bottom = std::min(b + rect.height, pr.y + pr.height);

    GUIClipEntry entry;
    // A rect wholly outside the parent has right below left; the max turns that into a zero size
    // instead of a negative one.
    entry.physicalRect = Rectf(left, top, std::max(left, right) - left, std::max(top, bottom) - top);
    // What is cut off at the left or top moves into the scroll offset.
    entry.scrollOffset = Vector2f(scroll.x + (a < pr.x ? a - pr.x : 0.0f), scroll.y + (b < pr.y ? b - pr.y : 0.0f));
    entry.globalScrollOffset = Vector2f(entry.scrollOffset.x + parent.globalScrollOffset.x, entry.scrollOffset.y + parent.globalScrollOffset.y);
    // With a reset and a zero renderOffset argument, the terms cancel in ProjectionForTop (left -
    // (scroll + left) + scroll = 0), so local 0 draws at the target's edge, as when drawing into a
    // texture of the clip's own. Otherwise the offset adds to the parent's.
    if (resetOffset)
        entry.renderOffset = Vector2f(entry.scrollOffset.x + left + renderOffset.x, entry.scrollOffset.y + top + renderOffset.y);
    else
        entry.renderOffset = Vector2f(parent.renderOffset.x + renderOffset.x, parent.renderOffset.y + renderOffset.y);
    entry.rect = rect;
    state.entries.push_back(entry);
    ApplyTop(state, event);
}

void Pop(GUIClipState& state, GUIEvent& event)
{
    // The top-level entry is left for ExitGUIClip to remove.
    if (state.entries.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    state.entries.pop_back();
    ApplyTop(state, event);
}

void SetMatrix(GUIClipState& state, GUIEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // Inverted into a local first: a singular matrix leaves the old pair in place, and matrix and
    // inverseMatrix always belong together.
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    state.matrix = matrix;
    state.inverseMatrix = inverse;
    state.identityMatrix = false;
    // ApplyTop reads the last entry, which an empty stack does not have.
    if (!state.entries.empty())
        ApplyTop(state, event);
}

Vector2f Unclip(const GUIClipState& state, const Vector2f& point)
{
    if (state.entries.empty())
        return point;
    // The matrix is undone first, since the clip's origin and scroll offset are measured in the
    // space before it.
    const Vector2f p = InverseTransform(state, point);
    const GUIClipEntry& top = state.entries.back();
    return Vector2f(p.x - top.physicalRect.x - top.scrollOffset.x, p.y - top.physicalRect.y - top.scrollOffset.y);
}

// Leaves the event and the matrices alone; a Push after it reports an error until EnterGUIClip
// runs again.
void Clear(GUIClipState& state)
{
    state.entries.clear();
}

Matrix4x4f ClipTextureMatrix(const Rectf& rect)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Example: x 100 and width 200 give a scale of 0.004375 and a translation of 0.0625 - 0.4375 =
    // -0.375, so 100 maps to 0.0625 and 300 to 0.9375.
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : infinity;
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : infinity;
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    // With the 1 in the translation below, the resulting z is 1 whatever z goes in.
    m.Get(2, 2) = 0.0f;
    // An infinite scale times an x of 0 would be NaN: the translation of an empty clip is left
    // at the texture's border instead, and HasVisibleArea tells callers to draw nothing.
    m.Get(0, 3) = rect.width > 0.0f ? 0.0625f - rect.x * sx : 0.0f;
    m.Get(1, 3) = rect.height > 0.0f ? 0.0625f - rect.y * sy : 0.0f;
    m.Get(2, 3) = 1.0f;
    return m;
}

void MakeClipShaderMatrix(GUIClipState& state, const Rectf& rect)
{
    // Matrix and rect are stored together, as SetClipShaderMatrix takes an equal rect to mean that
    // the matrix is current.
    state.clipTextureMatrix = ClipTextureMatrix(rect);
    state.clipTextureRect = rect;
}

bool HasVisibleArea(const GUIClipState& state)
{
    // The infinite scale from ClipTextureMatrix is the mark of an empty clip.
    return std::isfinite(state.clipTextureMatrix.Get(0, 0)) && std::isfinite(state.clipTextureMatrix.Get(1, 1));
}

namespace
{
// The last projection made under the identity GUI matrix and what it was made from: every
// script's repaint call enters the same top-level clip on the same target.
struct ProjectionMemo
{
    bool valid = false;
    Rectf physicalRect;
    Vector2f renderOffset, scrollOffset;
    float width = 0.0f, height = 0.0f;
    Matrix4x4f projection;

    bool Matches(const GUIClipEntry& top, float w, float h) const
    {
        const Rectf& r = top.physicalRect;
        return valid && w == width && h == height && r.x == physicalRect.x && r.y == physicalRect.y && r.width == physicalRect.width &&
               r.height == physicalRect.height && top.renderOffset.x == renderOffset.x && top.renderOffset.y == renderOffset.y &&
               top.scrollOffset.x == scrollOffset.x && top.scrollOffset.y == scrollOffset.y;
    }
};
// A single slot shared by all states: another clip or target size replaces it.
ProjectionMemo s_ProjectionMemo;
} // namespace

// Needs a non-empty stack and a non-zero target size. Example under the identity matrix: a clip at
// x 100, 200 wide, with zero offsets on a target 800 wide gives sx = 0.25 and moves local 0 to 25;
// in an ortho range of 0 to 200 that is 1/8 of the way, the same as 100 of 800.
Matrix4x4f ProjectionForTop(const GUIClipState& state, float width, float height)
{
    const GUIClipEntry& top = state.entries.back();
    // The memo's key does not hold the GUI matrix, so it serves only the identity.
    if (state.identityMatrix && s_ProjectionMemo.Matches(top, width, height))
        return s_ProjectionMemo.projection;
    const Rectf& r = top.physicalRect;
    // Origin and size are rounded to whole pixels, halves up, which keeps the clip's content on
    // the pixel grid.
    const float lx = std::floor(r.x - top.renderOffset.x + 0.5f);
    const float ly = std::floor(r.y - top.renderOffset.y + 0.5f);
    const float rw = r.width < 0.0f ? 0.0f : std::floor(r.width + 0.5f);
    const float rh = r.height < 0.0f ? 0.0f : std::floor(r.height + 0.5f);
    const float sx = rw / width;
    const float sy = rh / height;
    const Vector2f p = TransformPoint(state.matrix, Vector2f(lx, ly));
    const Vector2f q = TransformPoint(state.matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    Matrix4x4f ortho;
    // The larger y is passed as the bottom, so y grows downwards as GUI coordinates do.
    ortho.SetOrtho(q.x * sx, q.x * sx + rw, q.y * sy + rh, q.y * sy, -1.0f, 100.0f);
    Matrix4x4f trs;
    trs.SetTranslate(Vector3f(p.x * sx, p.y * sy, 0.0f));
    trs.Scale(Vector3f(sx, sy, 1.0f));
    Matrix4x4f result;
    MultiplyMatrices4x4(ortho, trs, result);
    MultiplyMatrices4x4(result, state.matrix, result);
    if (!state.identityMatrix)
        return result;
    s_ProjectionMemo.valid = true;
    s_ProjectionMemo.physicalRect = r;
    s_ProjectionMemo.renderOffset = top.renderOffset;
    s_ProjectionMemo.scrollOffset = top.scrollOffset;
    s_ProjectionMemo.width = width;
    s_ProjectionMemo.height = height;
    s_ProjectionMemo.projection = result;
    return result;
}
} // namespace GUIClip

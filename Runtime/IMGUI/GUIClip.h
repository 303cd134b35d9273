#pragma once
// The GUI's stack of nested clip rectangles (groups, scroll views, windows): it moves the
// event's mouse into the innermost clip's local coordinates and, on a repaint, sets the device
// so local drawing lands on the right pixels, cut at the clip's edges by the clip texture.
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct GUIEvent;

struct GUIClipEntry
{
    Rectf physicalRect; // screen coordinates, cut to the parent
    Rectf rect;         // as pushed, in the parent's local coordinates
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

struct GUIClipState
{
    std::vector<GUIClipEntry> entries;
    Matrix4x4f matrix = Matrix4x4f::identity;
    Matrix4x4f inverseMatrix = Matrix4x4f::identity;
    // Both matrices are the identity (set by EnterGUIClip, cleared by SetMatrix): mouse
    // positions then need no transform, which every OnGUI call would pay for.
    bool identityMatrix = true;
    Vector2f absoluteMouse = Vector2f(0.0f, 0.0f);
    Vector2f absolutePreviousMouse = Vector2f(0.0f, 0.0f);
    Rectf visibleRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    int mouseInClip = 0;
    // What the GUI shaders multiply the clip texture by: it maps the visible rect onto the
    // clip texture's interior texels.
    Matrix4x4f clipTextureMatrix = Matrix4x4f::identity;
    // The rect clipTextureMatrix was made from (every style draw loads it again, mostly for the
    // same visible rect); a width of -1 until the first load.
    Rectf clipTextureRect = Rectf(0.0f, 0.0f, -1.0f, -1.0f);
};

namespace GUIClip
{
void EnterGUIClip(GUIClipState& state, GUIEvent& event);
void ExitGUIClip(GUIClipState& state, GUIEvent& event);
void Push(GUIClipState& state, GUIEvent& event, const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
void Pop(GUIClipState& state, GUIEvent& event);
void SetMatrix(GUIClipState& state, GUIEvent& event, const Matrix4x4f& matrix);
Vector2f Unclip(const GUIClipState& state, const Vector2f& point);
void Clear(GUIClipState& state);
// The matrix that maps (x, y, w, h) onto the clip texture's interior; a zero size gives an
// infinite scale there, so the caller draws nothing in such a clip.
Matrix4x4f ClipTextureMatrix(const Rectf& rect);
// Makes the clip texture matrix for rect (SetClipShaderMatrix: unless it was made from rect last).
void MakeClipShaderMatrix(GUIClipState& state, const Rectf& rect);
inline void SetClipShaderMatrix(GUIClipState& state, const Rectf& rect)
{
#if defined(__SSE2__)
    // The four compared at once, as == compares them (a NaN differs from everything).
    if (_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(&state.clipTextureRect.x), _mm_loadu_ps(&rect.x))) != 0)
        MakeClipShaderMatrix(state, rect);
#else
    const Rectf& last = state.clipTextureRect;
    if (!(last.x == rect.x && last.y == rect.y && last.width == rect.width && last.height == rect.height))
        MakeClipShaderMatrix(state, rect);
#endif
}
// Whether anything drawn now can show: false inside a clip of zero width or height.
bool HasVisibleArea(const GUIClipState& state);
// The projection a repaint loads for the top entry on a target of size (width, height).
Matrix4x4f ProjectionForTop(const GUIClipState& state, float width, float height);
} // namespace GUIClip

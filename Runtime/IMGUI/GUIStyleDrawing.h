#pragma once
// Drawing and measuring with a GUIStyle: the state picked for a control, the background
// stretched with fixed borders, the content (text and image) placed by alignment and image
// position and cut by the clip. The text-layout cache and the textured-quad drawing live in
// areas above this one; they hand their functions in through GUIStyleRenderHooks, and a part
// with no hook is left out.
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/UTF16String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Font;
class GUIState;
class Object;
class Texture;

// What the style asks of one text: the cached layout's size and a handle to draw it with.
struct GUITextLayoutRequest
{
    const GUIStyle* style;
    const UTF16String* text;
    int anchor;
    int textAlignment; // 0 left, 1 center, 2 right
    bool richText;
    ColorRGBA32 color;
    int fontSize;
    int fontStyle;
    float wrapWidth; // 0: no wrapping
};

struct GUIStyleRenderHooks
{
    // A texture's data size; false when the instance ID does not resolve to a texture.
    bool (*textureSize)(int instanceID, Vector2f& size) = nullptr;
    // The cached layout for the request (null when there is none) and its width and height.
    const void* (*layoutText)(const GUITextLayoutRequest& request, Vector2f& size) = nullptr;
    // Draws a layout at its aligned origin in rect, cut by the clip texture matrix.
    void (*drawText)(const void* layout, const GUIStyle& style, const Rectf& rect, ColorRGBA32 color, const Matrix4x4f& clipMatrix) = nullptr;
    // Draws a texture stretched into rect with unscaled borders (no borders for an image).
    void (*drawTexture)(const Rectf& rect, int texture, const RectOffset& border, ColorRGBA32 color, const Matrix4x4f& clipMatrix) = nullptr;
    // Optional, as a pair: a texture by instance ID (null when it does not resolve) and drawing
    // one already resolved. When both are set a style's background goes through them (resolved
    // once per draw) instead of textureSize and drawTexture.
    Texture* (*resolveTexture)(int instanceID) = nullptr;
    void (*drawResolvedTexture)(const Rectf& rect, Texture& texture, const RectOffset& border, ColorRGBA32 color, const Matrix4x4f& clipMatrix) = nullptr;
    // The current font's line spacing at a size (0: the font's own).
    float (*lineHeight)(const GUIStyle& style, int fontSize) = nullptr;
    // Character index's cursor position in a layout placed in rect.
    Vector2f (*cursorPosition)(const void* layout, int index, const Rectf& rect) = nullptr;
};

GUIStyleRenderHooks& GetGUIStyleRenderHooks();

// The style's font when it resolves, else the default font, else the built-in "Arial.ttf";
// null (logged) when even that is missing.
Font* GetCurrentFont(const GUIStyle& style);
// The default font becomes the given one; null picks the built-in "Arial.ttf".
void SetDefaultFont(Font* font);
// The instance ID GetCurrentFont tries first for the style: its font, else the default font,
// else the built-in one (0 while that is unknown). While no object leaves the registry, a
// style whose current font has this ID keeps that font.
int GetFirstFontCandidate(const GUIStyle& style);
// The built-in skin object, null until the data has one.
Object* GetBuiltinSkin();

namespace GUIStyleDrawing
{
// The eight states in order: normal, hover, active, focused, then the four "on" ones.
enum
{
    kNormal,
    kHover,
    kActive,
    kFocused,
};

// Which state record draws a control (index 0-7); a state counts only with a background.
int PickState(const GUIStyle& style, bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool enabled);

struct ContentRects
{
    Rectf image;
    Rectf text;
    Vector2f size;
};
ContentRects CalcContentRects(const Rectf& contentRect, int imagePosition, int alignment, Vector2f imageSize, Vector2f textSize, Vector2f contentOffset);

// The rect shrunk by an offset, and grown by one.
Rectf Shrink(const Rectf& rect, const RectOffset& offset);
Rectf Grow(const Rectf& rect, const RectOffset& offset);

void Draw(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
void DrawWithControlID(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int controlID, bool on);

Vector2f CalcSize(GUIState& state, const GUIStyle& style, const GUIContent& content);
float CalcHeight(GUIState& state, const GUIStyle& style, const GUIContent& content, float width);
void CalcMinMaxWidth(GUIState& state, const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth);
float GetLineHeight(const GUIStyle& style);
Vector2f GetCursorPixelPosition(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int index);
} // namespace GUIStyleDrawing

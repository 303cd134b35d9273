/*
 * Draws and measures GUI styles. Draw snaps the rect to pixels, drops what is out of view, picks a
 * state, draws its background, then lays out the text and places it with the image inside the
 * padding. The real work on textures and text is done through the function pointers in
 * GUIStyleRenderHooks, which are tested for null before use, so a hook that is not set just leaves
 * its part out. The size and cursor queries use the same layout hook and the same padding as Draw.
 * Font and skin look-ups keep instance IDs in file-level variables and resolve them again on use.
 */
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUIPixelSnap.h"
#include "Runtime/IMGUI/GUIResolvedObjects.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Settings/ResourceManager.h"

namespace
{
GUIResolvedObjects<Texture, 16> s_SizedTextures;

// The texture size hook that is in place from the start. It leaves size untouched when it returns
// false, which is why TextureSize clears size first.
bool ResolveTextureSize(int instanceID, Vector2f& size)
{
    if (instanceID == 0)
        return false;
    Texture* texture = s_SizedTextures.Get(instanceID);
    if (!texture)
        return false;
    size = Vector2f(float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    return true;
}


bool TextureSize(int instanceID, Vector2f& size)
{
    // Cleared before anything can fail, so callers such as Draw and CalcHeight may ignore the
    // result and read 0 by 0 as no image.
    size = Vector2f(0.0f, 0.0f);
    // Most content has no image: 0 names no texture.
    if (instanceID == 0)
        return false;
    const GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    return hooks.textureSize && hooks.textureSize(instanceID, size);
}

// A state counts only through its background. A hover state that changes just the text colour does
// not count, so PickState passes over it.
bool Counts(const GUIStyleState& state)
{
    Vector2f size;
    return TextureSize(state.m_Background.instanceID, size);
}

float Snap(float v)
{
    return GUISnapToPixel(v);
}

// An alignment's column (alignment % 3) and row (alignment / 3), by table for the nine
// alignments a style has: dividing costs more than reading.
constexpr int kAlignmentColumns[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
// Alignment 5, for example, is column 2 and row 1: right-hand side, middle row.
constexpr int kAlignmentRows[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
inline int AlignmentColumn(int alignment)
{
    // The cast turns a negative alignment into a very large number, so this one comparison keeps
    // both ends out of the table.
    return unsigned(alignment) < 9u ? kAlignmentColumns[alignment] : alignment % 3;
}
inline int AlignmentRow(int alignment)
{
    return unsigned(alignment) < 9u ? kAlignmentRows[alignment] : alignment / 3;
}

// Colours in one register each: a draw multiplies and compares several.
#if defined(__SSE2__)
using GUIColor4 = __m128;
GUIColor4 LoadColor(const ColorRGBAf& c)
{
    // Reads four floats starting at r, so r, g, b and a must lie next to each other in that order.
    // The load needs no 16-byte alignment.
    return _mm_loadu_ps(&c.r);
}
GUIColor4 MultiplyColors(GUIColor4 a, GUIColor4 b)
{
    return _mm_mul_ps(a, b);
}
GUIColor4 HalveAlpha(GUIColor4 c)
{
    return _mm_mul_ps(c, _mm_setr_ps(1.0f, 1.0f, 1.0f, 0.5f));
}
bool SameColors(GUIColor4 a, GUIColor4 b)
{
    // One mask bit is set for each channel that differs, so 0 means all four are equal. A NaN
    // channel differs even from itself, as it does with the == of the scalar version.
    return _mm_movemask_ps(_mm_cmpneq_ps(a, b)) == 0;
}
ColorRGBAf StoreColor(GUIColor4 c)
{
    ColorRGBAf out;
    _mm_storeu_ps(&out.r, c);
    return out;
}
#else
using GUIColor4 = ColorRGBAf;
GUIColor4 LoadColor(const ColorRGBAf& c)
{
    return c;
}
GUIColor4 MultiplyColors(GUIColor4 a, GUIColor4 b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}
GUIColor4 HalveAlpha(GUIColor4 c)
{
    c.a *= 0.5f;
    return c;
}
bool SameColors(GUIColor4 a, GUIColor4 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
ColorRGBAf StoreColor(GUIColor4 c)
{
    return c;
}
#endif

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

ColorRGBA32 ToBytes(ColorRGBAf c, const GUIState& state)
{
    // The same halving of a disabled control's alpha as in ByteColorMemo::Convert, but without
    // remembering the result.
    if (!state.enabled)
        c.a *= 0.5f;
    return ColorRGBA32::FromColorRGBA(c);
}

// The last conversion made at one place of the drawing: the colours of successive draws are
// mostly the same, and converting costs more than comparing.
struct ByteColorMemo
{
    // Until the first conversion in holds no value, so valid has to be tested before the
    // comparison with it.
    bool valid = false;
    GUIColor4 in;
    ColorRGBA32 out;

    ColorRGBA32 Convert(GUIColor4 c, const GUIState& state)
    {
        // Alpha is halved before the comparison, so the memo needs no note of the enabled flag:
        // white with alpha 1 is looked up as alpha 0.5 once the GUI is disabled, which differs
        // from in and is converted afresh.
        if (!state.enabled)
            c = HalveAlpha(c);
        if (!valid || !SameColors(c, in))
        {
            in = c;
            out = ColorRGBA32::FromColorRGBA(StoreColor(c));
            valid = true;
        }
        return out;
    }
};

// The conversions of the background, image and text colours.
ByteColorMemo s_BackgroundColor, s_ImageColor, s_TextColor;

// The style's text layout in the rect already shrunk by its padding, or null (GetGenerator).
inline __attribute__((always_inline)) const void* LayoutInContentRect(const GUIStyle& style, const Rectf& contentRect, const GUIContent& content, ColorRGBA32 color, Vector2f& size)
{
    // A null return leaves the size at zero, so callers can use it without testing the pointer.
    size = Vector2f(0.0f, 0.0f);
    const GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    if (!hooks.layoutText)
        return nullptr;
    // Zero asks the layout hook for unwrapped text.
    float wrapWidth = 0.0f;
    if (style.m_WordWrap)
    {
        // This test applies to wrapped text only. Draw and CalcSize skip the layout of image-only
        // styles themselves, and CalcHeight ignores the text size for them.
        if (style.m_ImagePosition == 2)
            return nullptr;
        wrapWidth = contentRect.width;
        Vector2f image;
        // An image beside the text takes width from the wrapped lines. The text has no size yet,
        // so the image is fitted to the whole content rect: in a rect of 100 by 20, a 40 by 40
        // image is scaled by 0.5 to 20 wide, leaving 80 for the text.
        if (style.m_ImagePosition == 0 && TextureSize(content.image, image) && image.x > 0.0f && image.y > 0.0f)
        {
            const float s = std::clamp(std::min(contentRect.width / image.x, contentRect.height / image.y), 0.0f, 1.0f);
            wrapWidth -= std::floor(image.x * s + 0.5f);
        }
    }
    // The request points at the caller's style and text instead of copying them, and is itself a
    // local that ends with this call.
    const GUITextLayoutRequest request = {&style, &content.text, style.m_Alignment, AlignmentColumn(style.m_Alignment), style.m_RichText, color,
                                          style.m_FontSize, style.m_FontStyle, wrapWidth};
    return hooks.layoutText(request, size);
}

// Takes the outer rect and removes the padding. Draw already has the content rect at hand and
// calls LayoutInContentRect directly, so the padding is not taken off twice.
const void* Layout(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content, ColorRGBA32 color, Vector2f& size)
{
    (void)state;
    return LayoutInContentRect(style, GUIStyleDrawing::Shrink(rect, style.m_Padding), content, color, size);
}

// The colour of the size and cursor queries.
ColorRGBA32 QueryColor(const GUIState& state, const GUIStyle& style)
{
    // A query is not told which state the control is in, so the normal state's text colour stands
    // for all of them.
    return ToBytes(Multiply(Multiply(state.color, state.contentColor), style.m_Normal.m_TextColor), state);
}
} // namespace

namespace
{
// Constant-initialised: every draw reads the hooks, and a function-local static would be
// checked for its construction each time.
constinit GUIStyleRenderHooks g_StyleRenderHooks{&ResolveTextureSize};
} // namespace

// The reference is mutable: hooks are installed by assigning to the members of the returned
// struct.
GUIStyleRenderHooks& GetGUIStyleRenderHooks()
{
    return g_StyleRenderHooks;
}

namespace
{
int g_DefaultFont = 0;
int g_BuiltinFont = 0;
int g_BuiltinSkin = 0;
// Kept apart from g_BuiltinSkin because an ID of 0 alone could not tell a skin not yet looked for
// from one that was not found.
bool g_BuiltinSkinLookedUp = false;

GUIResolvedObjects<Font, 4> s_ResolvedFonts;

Font* ResolveFont(int instanceID)
{
    return s_ResolvedFonts.Get(instanceID);
}

int BuiltinFontID()
{
    // Only a found font is remembered. While the ID is 0, each call looks again, unlike the skin
    // look-up below.
    if (g_BuiltinFont == 0)
        if (Object* font = GetBuiltinResourceTable().GetResource(kClassID_Font, "Arial.ttf"))
            g_BuiltinFont = font->GetInstanceID();
    return g_BuiltinFont;
}
} // namespace

// Tries the style's own font, then the default, then the built-in one. It moves on when an ID does
// not resolve, not just when it is 0, so a style naming a font that is gone still gets a usable
// one if there is any. The error is logged on each call that finds none.
Font* GetCurrentFont(const GUIStyle& style)
{
    if (Font* font = ResolveFont(style.m_Font.instanceID))
        return font;
    if (Font* font = ResolveFont(g_DefaultFont))
        return font;
    if (Font* font = ResolveFont(BuiltinFontID()))
        return font;
    ErrorString("Couldn't load default font or font material!");
    return nullptr;
}

void SetDefaultFont(Font* font)
{
    // Null goes back to the built-in font. If that is not found yet, 0 is stored, and
    // GetCurrentFont then tries the built-in font itself.
    g_DefaultFont = font ? font->GetInstanceID() : BuiltinFontID();
}

// Goes by IDs alone and resolves neither the style's font nor the default. The answer can
// therefore differ from the font GetCurrentFont returns, which falls further back when an ID has
// no object.
int GetFirstFontCandidate(const GUIStyle& style)
{
    if (style.m_Font.instanceID != 0)
        return style.m_Font.instanceID;
    return g_DefaultFont != 0 ? g_DefaultFont : BuiltinFontID();
}

Object* GetBuiltinSkin()
{
    // One look-up once the built-in resources are registered: data without the skin is
    // reported once, not on every GUI call.
    if (!g_BuiltinSkinLookedUp)
    {
        const BuiltinResourceTable& table = GetBuiltinResourceTable();
        // An empty table means the resources are not registered yet. The flag stays false then, so
        // a later call can still find the skin.
        if (!table.GetEntries().empty())
        {
            g_BuiltinSkinLookedUp = true;
            if (Object* skin = table.GetResource(kClassID_TalvexBehaviour, "GameSkin/GameSkin.guiskin"))
                g_BuiltinSkin = skin->GetInstanceID();
        }
    }
    if (g_BuiltinSkin == 0)
        return nullptr;
    static GUIResolvedObjects<Object, 1> s_Skin;
    return s_Skin.Get(g_BuiltinSkin);
}

namespace
{
// Text alone (the common label and button): no image to fit beside it.
bool IsTextAlone(int imagePosition, Vector2f image)
{
    // An image with either side at zero counts as no image. Position 2 shows the image only, so it
    // is left to CalcContentRects even when there is no image.
    return !(image.x > 0.0f && image.y > 0.0f) && imagePosition != 2;
}

// CalcContentRects for text alone; every draw of a label places its text here.
inline GUIStyleDrawing::ContentRects PlaceTextAlone(const Rectf& contentRect, int imagePosition, int alignment, Vector2f text, Vector2f offset)
{
    GUIStyleDrawing::ContentRects out = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0), Vector2f(0, 0)};
    // These are the sizes CalcContentRects reaches with a fitted image of 0 by 0, including its
    // max with zero; the two must be changed together.
    out.size = imagePosition == 0 ? Vector2f(text.x, std::max(text.y, 0.0f)) : (imagePosition == 1 ? Vector2f(std::max(0.0f, text.x), text.y) : text);
    // Text without width keeps the zero rect, which Draw reads as nothing to draw.
    if (text.x > 0.0f)
    {
        // Half the column or row number is the share of free space put before the text: 0, 0.5 or
        // 1. With a content rect at x 10, 100 wide, and centred text 40 wide, x is 10 + 0.5 * 60 =
        // 40.
        const float origin[4] = {contentRect.x + float(AlignmentColumn(alignment)) * 0.5f * (contentRect.width - out.size.x) + offset.x,
                                 contentRect.y + float(AlignmentRow(alignment)) * 0.5f * (contentRect.height - out.size.y) + offset.y, 0.0f, 0.0f};
        float snapped[4];
        GUISnapToPixels4(origin, snapped);
        const float tx = snapped[0], ty = snapped[1];
        // For sizes of zero or more, out.size equals the text size and the centring terms are
        // zero, so the three forms place the text alike.
        out.text = imagePosition == 0 ? Rectf(tx, ty + (out.size.y - text.y) / 2.0f, text.x, text.y)
                                      : (imagePosition == 1 ? Rectf(Snap(tx + (out.size.x - text.x) / 2.0f), ty, text.x, text.y)
                                                            : Rectf(tx, ty, text.x, text.y));
    }
    return out;
}
} // namespace

namespace
{
// A rect shrunk or grown by an offset in one register: x + left, y + top, width - (left +
// right), height - (top + bottom) (or the other way), the sums made in integers as above.
// Adding a negated term is subtracting it, to the bit.
#if defined(__SSE2__)
using GUIRect4 = __m128;
GUIRect4 LoadRect(const Rectf& r)
{
    return _mm_loadu_ps(&r.x);
}
Rectf StoreRect(GUIRect4 r)
{
    Rectf out;
    _mm_storeu_ps(&out.x, r);
    return out;
}
// [left, top, -(left + right), -(top + bottom)]
__m128 ShrinkTerms(const RectOffset& o)
{
    // The load below takes all four members at once, and the shuffles pick them by position, so
    // neither the size nor the member order may change.
    static_assert(sizeof(RectOffset) == 16, "left, right, top, bottom");
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&o.left));
    // Lanes are gathered as (left, top, left, top) and (0, 0, right, bottom), then added. Left 1,
    // right 2, top 3 and bottom 4 give (1, 3, 3, 7), and the sign flip makes that (1, 3, -3, -7).
    const __m128i leftTop = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i rightBottom = _mm_and_si128(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 3, 1)), _mm_setr_epi32(0, 0, -1, -1));
    // The sign is flipped after the conversion to float because an integer has no negative zero. A
    // sum of 0 becomes -0.0, and adding that leaves even a -0.0 width unchanged, just as
    // subtracting 0 would.
    return _mm_xor_ps(_mm_cvtepi32_ps(_mm_add_epi32(leftTop, rightBottom)), _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f));
}
GUIRect4 ShrinkRect(GUIRect4 r, const RectOffset& o)
{
    return _mm_add_ps(r, ShrinkTerms(o));
}
GUIRect4 GrowRect(GUIRect4 r, const RectOffset& o)
{
    // Subtracting the shrink terms moves x and y outwards and adds the sums to the width and
    // height.
    return _mm_sub_ps(r, ShrinkTerms(o));
}
#else
using GUIRect4 = Rectf;
GUIRect4 LoadRect(const Rectf& r)
{
    return r;
}
Rectf StoreRect(GUIRect4 r)
{
    return r;
}
GUIRect4 ShrinkRect(const Rectf& r, const RectOffset& o)
{
    return Rectf(r.x + float(o.left), r.y + float(o.top), r.width - float(o.left + o.right), r.height - float(o.top + o.bottom));
}
GUIRect4 GrowRect(const Rectf& r, const RectOffset& o)
{
    return Rectf(r.x - float(o.left), r.y - float(o.top), r.width + float(o.left + o.right), r.height + float(o.top + o.bottom));
}
#endif
} // namespace

namespace GUIStyleDrawing
{
// Nothing is clamped: a rect 10 wide with 8 of padding on each side comes out -6 wide, and callers
// have to cope with that.
Rectf Shrink(const Rectf& r, const RectOffset& o)
{
    return StoreRect(ShrinkRect(LoadRect(r), o));
}

Rectf Grow(const Rectf& r, const RectOffset& o)
{
    return StoreRect(GrowRect(LoadRect(r), o));
}

// Returns an index for GetState. Later tests override earlier ones, so pressed beats focused and
// focused beats hovered, but only where the state in question has a background; otherwise the
// earlier candidate stands.
int PickState(const GUIStyle& style, bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool enabled)
{
    const int base = on ? 4 : 0;
    const auto counts = [&](int index) { return Counts(style.GetState(base + index)); };
    int candidate = -1;
    if (isHover && counts(kHover))
        candidate = kHover;
    if (hasKeyboardFocus)
    {
        // A focused control whose style has no focused background borrows the hover one, even with
        // the mouse elsewhere.
        if (counts(kFocused))
            candidate = kFocused;
        else if (counts(kHover))
            candidate = kHover;
    }
    // Being active is not enough: the mouse must also be over the control, so a caller that masks
    // hover masks this state too.
    if (isActive && isHover && counts(kActive))
        candidate = kActive;
    // A disabled control ignores its candidate and gets one of the normal states.
    if (enabled && candidate != -1 && counts(candidate))
        return base + candidate;
    // An "on" control without an "on" normal background falls back to the plain normal state. Its
    // plain hover background is not considered: with on set and only m_Hover having a texture, the
    // result is still normal.
    if (on && counts(kNormal))
        return base + kNormal;
    return kNormal;
}

// Position 0 puts the image left of the text, 1 above it, 2 shows the image only and other values
// the text only. Image and text are first joined into one block, the block is aligned in the
// content rect, and each part is then placed within the block.
ContentRects CalcContentRects(const Rectf& contentRect, int imagePosition, int alignment, Vector2f image, Vector2f text, Vector2f offset)
{
    if (IsTextAlone(imagePosition, image))
        return PlaceTextAlone(contentRect, imagePosition, alignment, text, offset);
    ContentRects out = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0), Vector2f(0, 0)};
    Vector2f fitted(0.0f, 0.0f);
    if (image.x > 0.0f && image.y > 0.0f && imagePosition != 3)
    {
        float s;
        // Text keeps its size and the image gets what is left, keeping its proportions and not
        // growing beyond its own size. In a rect of 100 by 20 with text 60 wide, an 80 by 40 image
        // gets min(40 / 80, 20 / 40) = 0.5, so 40 by 20. Text wider than the rect brings the scale
        // to 0 and the image disappears.
        if (imagePosition == 0)
            s = std::clamp(std::min((contentRect.width - text.x) / image.x, contentRect.height / image.y), 0.0f, 1.0f);
        else if (imagePosition == 1)
            s = std::clamp(std::min(contentRect.width / image.x, (contentRect.height - text.y) / image.y), 0.0f, 1.0f);
        else
            s = std::min(1.0f, std::min(contentRect.width / image.x, contentRect.height / image.y));
        fitted = Vector2f(Snap(s * image.x), Snap(s * image.y));
    }
    Vector2f size;
    switch (imagePosition)
    {
        case 0: size = Vector2f(fitted.x + text.x, std::max(text.y, fitted.y)); break;
        case 1: size = Vector2f(std::max(fitted.x, text.x), fitted.y + text.y); break;
        case 2: size = fitted; break;
        default: size = text; break;
    }
    // The full size of the block, even where it exceeds the rect: Draw compares it with the
    // content rect to decide on clipping.
    out.size = size;
    const float ax = float(AlignmentColumn(alignment)) * 0.5f;
    const float ay = float(AlignmentRow(alignment)) * 0.5f;
    // The free space may be negative. A block 120 wide centred in 100 starts 10 before the rect
    // and sticks out equally on both sides, apart from the snapping.
    const float x = Snap(contentRect.x + ax * (contentRect.width - size.x) + offset.x);
    const float y = Snap(contentRect.y + ay * (contentRect.height - size.y) + offset.y);
    switch (imagePosition)
    {
        case 0:
            if (fitted.x > 0.0f)
                out.image = Rectf(x, y + (size.y - fitted.y) / 2.0f, fitted.x, fitted.y);
            // One extra unit separates the text from the image, and size.x does not include it:
            // with x at 10 and an image 40 wide, the text starts at 51.
            if (text.x > 0.0f)
                out.text = Rectf(fitted.x > 0.0f ? x + fitted.x + 1.0f : x, y + (size.y - text.y) / 2.0f, text.x, text.y);
            break;
        case 1:
            if (fitted.x > 0.0f)
                out.image = Rectf(Snap(x + (size.x - fitted.x) / 2.0f), y, fitted.x, fitted.y);
            // Image and text are each centred on the width of the block, whatever the alignment;
            // that only moves the block as a whole.
            if (text.x > 0.0f)
                out.text = Rectf(Snap(x + (size.x - text.x) / 2.0f), y + fitted.y, text.x, text.y);
            break;
        case 2:
            // The image-only scale has no lower limit of zero, so a content rect turned negative
            // by its padding gives a negative width, which this test drops.
            if (fitted.x > 0.0f)
                out.image = Rectf(Snap(x + (size.x - fitted.x) / 2.0f), y, fitted.x, fitted.y);
            break;
        default:
            if (text.x > 0.0f)
                out.text = Rectf(x, y, text.x, text.y);
            break;
    }
    return out;
}

void Draw(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // A fixed size other than 0 replaces the caller's size; 0 means not fixed.
    const float w = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width;
    const float h = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height;
#if defined(__SSE2__)
    // The four edges snapped, then (left, top, right - left, bottom - top).
    const __m128 edges = GUISnapToPixelsInRegister(_mm_setr_ps(rect.x, rect.y, rect.x + w, rect.y + h));
    // Subtracts (0, 0, left, top) from the snapped edges. Width and height come from snapped edges
    // instead of being snapped themselves, so two controls that share an edge coordinate meet
    // without a gap or overlap.
    const GUIRect4 drawn4 = _mm_sub_ps(edges, _mm_movelh_ps(_mm_setzero_ps(), edges));
    const float top = _mm_cvtss_f32(_mm_shuffle_ps(edges, edges, _MM_SHUFFLE(1, 1, 1, 1)));
    const float bottom = _mm_cvtss_f32(_mm_shuffle_ps(edges, edges, _MM_SHUFFLE(3, 3, 3, 3)));
#else
    const float edges[4] = {rect.x, rect.y, rect.x + w, rect.y + h};
    float snapped[4];
    GUISnapToPixels4(edges, snapped);
    const float left = snapped[0], top = snapped[1], right = snapped[2], bottom = snapped[3];
    const GUIRect4 drawn4(left, top, right - left, bottom - top);
#endif
    GUIClipState& clip = state.clipState;
    const Rectf& visible = clip.visibleRect;
    // Only vertical culling: rows of controls are common, long horizontal runs are not.
    if (bottom < visible.y || top > visible.y + visible.height)
        return;
    // A clip of zero size shows nothing (its clip matrix is infinite).
    if (visible.width <= 0.0f || visible.height <= 0.0f)
        return;

    // A control in none of the states (most labels and idle buttons) draws the normal one.
    const bool plain = !isHover && !isActive && !on && !hasKeyboardFocus;
    // The shortcut gives what PickState would return with all flags off, without its texture size
    // queries. Where hoverEnabled is off, the pressed state is lost as well, since PickState asks
    // for hover there.
    const GUIStyleState& picked =
        plain ? style.m_Normal : style.GetState(PickState(style, isHover && state.controls->hoverEnabled, isActive, on, hasKeyboardFocus, state.enabled != 0));
    const GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();

    GUIClip::SetClipShaderMatrix(clip, visible);
    const int background = picked.m_Background.instanceID;
    // With both hooks set, the background is resolved once and passed on as an object. If it does
    // not resolve, no background is drawn; the branch below, which works by ID, is for when either
    // hook is absent.
    if (hooks.resolveTexture && hooks.drawResolvedTexture)
    {
        if (Texture* texture = background != 0 ? hooks.resolveTexture(background) : nullptr)
            hooks.drawResolvedTexture(StoreRect(GrowRect(drawn4, style.m_Overflow)), *texture, style.m_Border,
                                      s_BackgroundColor.Convert(MultiplyColors(LoadColor(state.color), LoadColor(state.backgroundColor)), state), clip.clipTextureMatrix);
    }
    else if (Vector2f backgroundSize; hooks.drawTexture && TextureSize(background, backgroundSize))
        hooks.drawTexture(StoreRect(GrowRect(drawn4, style.m_Overflow)), background, style.m_Border,
                          s_BackgroundColor.Convert(MultiplyColors(LoadColor(state.color), LoadColor(state.backgroundColor)), state), clip.clipTextureMatrix);

    // The background was tinted by backgroundColor, while image and text take contentColor. Only
    // the text is also multiplied by the picked state's own colour.
    const GUIColor4 contentColor = MultiplyColors(LoadColor(state.color), LoadColor(state.contentColor));
    const ColorRGBA32 textColor = s_TextColor.Convert(MultiplyColors(LoadColor(picked.m_TextColor), contentColor), state);
    // Padding is taken from the drawn rect, not from the one grown by the overflow, so overflow
    // enlarges the background without moving the content.
    const Rectf contentRect = StoreRect(ShrinkRect(drawn4, style.m_Padding));
    Vector2f textSize(0.0f, 0.0f);
    const void* layout = nullptr;
    // The text colour had to be converted before this, because it is part of the layout request.
    if (style.m_ImagePosition != 2 && content.text.length > 0)
        layout = LayoutInContentRect(style, contentRect, content, textColor, textSize);
    Vector2f imageSize(0.0f, 0.0f);
    if (style.m_ImagePosition != 3)
        TextureSize(content.image, imageSize);

    // CalcContentRects makes the same test and would return the same rects; testing here spares
    // the common label that call.
    const ContentRects rects = IsTextAlone(style.m_ImagePosition, imageSize)
                                   ? PlaceTextAlone(contentRect, style.m_ImagePosition, style.m_Alignment, textSize, style.m_ContentOffset)
                                   : CalcContentRects(contentRect, style.m_ImagePosition, style.m_Alignment, imageSize, textSize, style.m_ContentOffset);
    bool cut = false;
    // Clipping is set up only when the content is larger than its rect, so content that fits
    // causes no change of clip matrix.
    if (style.m_TextClipping == 1 && (rects.size.x > contentRect.width || rects.size.y > contentRect.height))
    {
        // The cut is the content rect moved by both offsets, limited to the visible rect. With
        // content from 0 to 100, a total offset of -30 and a view from 0 to 200, it runs from 0 to
        // 70.
        const float x0 = std::max(contentRect.x + style.m_ContentOffset.x + style.m_ClipOffset.x, visible.x);
        const float y0 = std::max(contentRect.y + style.m_ContentOffset.y + style.m_ClipOffset.y, visible.y);
        const float x1 = std::min(contentRect.x + style.m_ContentOffset.x + style.m_ClipOffset.x + contentRect.width, visible.x + visible.width);
        const float y1 = std::min(contentRect.y + style.m_ContentOffset.y + style.m_ClipOffset.y + contentRect.height, visible.y + visible.height);
        const Rectf cutRect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
        // The clip matrix has not been changed yet, so there is nothing to restore on this return.
        // The background is already drawn and stays.
        if (cutRect.width == 0.0f || cutRect.height == 0.0f)
            return;
        GUIClip::SetClipShaderMatrix(clip, cutRect);
        cut = true;
    }
    // The layout is opaque here: it comes from layoutText and is only handed on, so the hooks that
    // make and use it must belong together.
    if (rects.text.width != 0.0f && layout && hooks.drawText)
        hooks.drawText(layout, style, rects.text, textColor, clip.clipTextureMatrix);
    // Content images go by ID through drawTexture even when backgrounds use the resolved pair, and
    // with a zero border.
    if (rects.image.width != 0.0f && hooks.drawTexture)
        hooks.drawTexture(rects.image, content.image, RectOffset{0, 0, 0, 0}, s_ImageColor.Convert(contentColor, state), clip.clipTextureMatrix);
    // Later drawing must see the visible rect again, not this control's cut.
    if (cut)
        GUIClip::SetClipShaderMatrix(clip, visible);
}

void DrawWithControlID(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int id, bool on)
{
    const Vector2f mouse = state.GetEvent().mousePosition;
    const bool mouseInRect = rect.Contains(mouse.x, mouse.y);
    const int hot = state.controls->hotControl;
    bool isHover = false;
    if (mouseInRect && state.clipState.mouseInClip)
    {
        // Set for any control under the mouse, even when another one is hot and this one will not
        // show hover.
        state.mouseUsed = 1;
        // While a control is hot, no other one lights up: with hot 7, control 5 gets no hover even
        // under the mouse.
        isHover = hot == id || hot == 0;
    }
    // A pressed control stays hot when the mouse leaves its rect but stops looking pressed until
    // the mouse returns.
    const bool isActive = hot == id && mouseInRect && state.enabled;
    const bool hasKeyboardFocus = state.keyboardControl == id && state.enabled && state.windowHasFocus;
    Draw(state, style, rect, content, isHover, isActive, on, hasKeyboardFocus);
}

Vector2f CalcSize(GUIState& state, const GUIStyle& style, const GUIContent& content)
{
    // With both sides fixed the content does not matter, so no layout is made.
    if (style.m_FixedWidth != 0.0f && style.m_FixedHeight != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
    Vector2f text(0.0f, 0.0f);
    if (content.text.length > 0 && style.m_ImagePosition != 2)
        Layout(state, style, Rectf(0, 0, 0, 0), content, QueryColor(state, style), text);
    Vector2f image(0.0f, 0.0f);
    // The image counts at its full size here; it is scaled down only when placed in a real rect.
    const bool hasImage = style.m_ImagePosition != 3 && TextureSize(content.image, image);
    Vector2f size;
    switch (style.m_ImagePosition)
    {
        case 0: size = Vector2f(text.x + image.x, std::max(text.y, image.y)); break;
        case 1: size = Vector2f(std::max(text.x, image.x), text.y + image.y); break;
        case 2: size = image; break;
        default: size = text; break;
    }
    // Empty content still gets the height of one line, so a blank label or text field does not
    // collapse to its padding. Image-only styles are left out.
    if (style.m_ImagePosition != 2 && !hasImage && content.text.length == 0)
        size.y = GetLineHeight(style);
    // A fixed side is the whole outer size, so padding is added only to a side that is measured.
    return Vector2f(style.m_FixedWidth != 0.0f ? style.m_FixedWidth : size.x + float(style.m_Padding.left + style.m_Padding.right),
                    style.m_FixedHeight != 0.0f ? style.m_FixedHeight : size.y + float(style.m_Padding.top + style.m_Padding.bottom));
}

float CalcHeight(GUIState& state, const GUIStyle& style, const GUIContent& content, float width)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    Vector2f image(0.0f, 0.0f);
    TextureSize(content.image, image);
    Vector2f text(0.0f, 0.0f);
    // The height of 1000 matters only when an image beside wrapped text is fitted; it is large so
    // that the width normally sets the scale. The width is the outer one, and Layout takes the
    // padding off.
    if (content.text.length > 0)
        Layout(state, style, Rectf(0, 0, width, 1000), content, QueryColor(state, style), text);
    float h;
    switch (style.m_ImagePosition)
    {
        case 0: h = std::max(image.y, text.y); break;
        case 1: h = image.y + text.y; break;
        case 2: h = image.y; break;
        default: h = text.y; break;
    }
    return h + float(style.m_Padding.top + style.m_Padding.bottom);
}

void CalcMinMaxWidth(GUIState& state, const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth)
{
    (void)state;
    if (style.m_FixedWidth != 0.0f)
    {
        // A fixed width already includes the padding, so this returns before it is added.
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    Vector2f text(0.0f, 0.0f);
    const GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    if (hooks.layoutText && content.text.length > 0)
    {
        // Unwrapped, in white, at the size and style set only when the style has a font.
        PPtr<Font> font;
        font.SetInstanceID(style.m_Font.instanceID);
        const bool ownFont = style.m_Font.instanceID != 0 && font.Get() != nullptr;
        const GUITextLayoutRequest request = {&style, &content.text, style.m_Alignment, AlignmentColumn(style.m_Alignment), style.m_RichText,
                                              ColorRGBA32(255, 255, 255, 255), ownFont ? style.m_FontSize : 0,
                                              ownFont ? style.m_FontStyle : 0, 0.0f};
        hooks.layoutText(request, text);
    }
    maxWidth = text.x;
    // Wrapped text may be squeezed to 32, or to its own width if that is less: 200 wide gives 32
    // to 200, while 20 wide gives 20 for both.
    minWidth = style.m_WordWrap ? std::min(text.x, 32.0f) : text.x;
    Vector2f image;
    if (TextureSize(content.image, image))
    {
        // An image-only style drops the text widths measured above. An image above the text sets a
        // lower bound for both widths, and one beside it adds to both; a text-only style is
        // unaffected.
        switch (style.m_ImagePosition)
        {
            case 2: minWidth = maxWidth = image.x; break;
            case 1:
                minWidth = std::max(minWidth, image.x);
                maxWidth = std::max(maxWidth, image.x);
                break;
            case 0:
                minWidth += image.x;
                maxWidth += image.x;
                break;
            default: break;
        }
    }
    const float padding = float(style.m_Padding.left + style.m_Padding.right);
    minWidth += padding;
    maxWidth += padding;
}

float GetLineHeight(const GUIStyle& style)
{
    const GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    // Without the hook the line height is 0, and CalcSize then gives empty content its vertical
    // padding only.
    return hooks.lineHeight ? hooks.lineHeight(style, style.m_FontSize) : 0.0f;
}

Vector2f GetCursorPixelPosition(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int index)
{
    Vector2f size;
    const void* layout = Layout(state, style, rect, content, QueryColor(state, style), size);
    const GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    // No layout or no hook gives the origin, without the style's offsets; the result cannot be
    // told apart from a real position there.
    if (!layout || !hooks.cursorPosition)
        return Vector2f(0.0f, 0.0f);
    const Vector2f p = hooks.cursorPosition(layout, index, Shrink(rect, style.m_Padding));
    // The hook is given only the padded rect, so the content offset that Draw applies to the text,
    // and the scroll offset, are added afterwards.
    return Vector2f(p.x + style.m_ContentOffset.x + style.m_ClipOffset.x, p.y + style.m_ContentOffset.y + style.m_ClipOffset.y);
}
} // namespace GUIStyleDrawing

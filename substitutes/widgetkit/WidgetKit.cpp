#include "scripting/widgetkit/WidgetKit.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "substitutes/widgetkit/WidgetDrawing.h"
#include "substitutes/widgetkit/WidgetGeometry.h"
#include "substitutes/widgetkit/WidgetText.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexContainers.h"
#include "talvex/corlib/String.h"

namespace KE = KyrelEngine;

namespace
{
const int32_t kWidgetDefaultSize = 100;
const int32_t kLabelDefaultFontSize = 16;
const float kTweenEndSlack = 1e-5f;
const size_t kWidgetPrefetchAhead = 4;
const size_t kWidgetLaneAhead = 8;

// Moves whenever a widget or a panel is switched on or off or changes its place in the
// hierarchy: a panel gathers its widgets again only then, not every rebuild.
uint64_t s_WidgetHierarchyGeneration = 1;

void WidgetHierarchyChanged()
{
    ++s_WidgetHierarchyGeneration;
}

// Moves with every change a setter marks on a widget: a panel whose widgets changed nothing
// since its last rebuild reads none of them.
uint64_t s_WidgetChangeSerial = 1;

void WidgetMark(UIWidget* widget, int32_t changes)
{
    widget->mChanges |= changes;
    ++s_WidgetChangeSerial;
}

enum WidgetKind : int32_t
{
    kWidgetKindPlain = 0,
    kWidgetKindSprite,
    kWidgetKindTexture,
    kWidgetKindLabel,
};

// Everything a widget's quad is made from beside its placement: the quad is made again only
// when some of it changed.
struct WidgetQuadInputs
{
    int32_t depth, width, height, pivot;
    int32_t textureID;
    int32_t textureWidth, textureHeight;
    int32_t source[4];      // the sprite's rectangle, or the label's text block size and layout count
    // The texture size and rectangle the texture coordinates were made from.
    int32_t uvFrom[6];
};

// What a moved sprite's rebuild reads of its slot is these two cache lines, slot after slot: the
// first holds the transform, the flags, the rectangle, the texture coordinates and the colour,
// the second the placement. The rest of the inputs lie apart.
struct alignas(64) WidgetSlotState
{
    // The widget's transform; it lives as long as the widget's game object, and the widget
    // switching off on its way out ends the gathering that holds it.
    ::Transform* transform = nullptr;
    int32_t kind = kWidgetKindPlain;
    bool direct = false;    // its parent is the panel: its own pose places it in the panel
    bool made = false;
    bool anchored = false;  // placed by its anchors every rebuild
    UIWidgetRect rect{0.0f, 0.0f, 0.0f, 0.0f};   // from the inputs last read
    // A sprite's or texture's upright rectangle of texture coordinates (u min, v min, u max, v max).
    float uv[4] = {};
    KE::Color colour{0.0f, 0.0f, 0.0f, 0.0f};   // the colour its quads were made in
    // A direct child of the panel: its local rotation, position and scale (the rest 0); else
    // its local-to-world matrix.
    float placement[16] = {};
};
static_assert(sizeof(WidgetSlotState) == 128, "a slot is two cache lines");

// What a sprite's quad takes from its atlas beside the entry: a change of any of it (a script
// writing the atlas's fields, a texture replaced or resized) makes the panel's sprites read
// their inputs again.
struct WidgetAtlasSignature
{
    int32_t textureID = 0;
    int width = 0, height = 0;
    int32_t listVersion = 0;
    const void* list = nullptr;
};

// The lane: the panel's sprites that can be placed in their batch's storage as it stands, batch
// after batch, in the panel's order within each (their slots, widgets and transforms are read
// front to back, as they were made). Each is its pose, its slot, its first vertex in its
// batch's storage and the pose its quad was placed at (its slot's placement, kept beside it):
// a rebuild that moves them looks nothing else up, and one that finds them where they were
// reads neither their slots nor, unmarked, their widgets.
struct alignas(64) WidgetLaneEntry
{
    const void* pose;   // its transform's local rotation, position and scale
    uint32_t slot;
    uint32_t vertex;
    float placement[10];
};
static_assert(sizeof(WidgetLaneEntry) == 64, "an entry is one cache line");

struct WidgetLaneRun
{
    uint32_t run;          // the geometry's batch
    uint32_t first, end;   // its entries
};

// A label's glyph as it shows: its rectangle in the widget's space cut at the widget's edges,
// and its texture coordinates at the corners (bottom left, top left, top right, bottom right)
// cut with it.
struct WidgetShownGlyph
{
    UIWidgetRect area;
    float uv[4][2];
};

// A label's shown glyphs, cut once for the layout and rectangle they were cut for: a label that
// only moved or was recoloured writes them again as they are, and asks the geometry for as many
// quads as it shows.
struct WidgetLabelGlyphs
{
    int32_t cutFor[6] = {};   // width, height, pivot, the text block's size, the layout count
    const void* layout = nullptr;
    bool valid = false;
    std::vector<WidgetShownGlyph> shown;
};

// What a panel keeps from one rebuild to the next.
struct WidgetPanelCache
{
    uint64_t generation = 0;
    uint64_t changeSerial = 0;   // the widgets' change serial its last rebuild saw
    std::vector<WidgetAtlasSignature> atlases;   // of the panel's mAtlases
    bool placed = false;
    Matrix4x4f toPanel;     // the panel's world-to-local matrix the quads were made with
    std::vector<WidgetSlotState> slots;
    std::vector<WidgetQuadInputs> inputs;   // by slot
    std::vector<WidgetLabelGlyphs> labels;  // by slot (used by the labels' slots)
    bool hasLabels = false;
    widgetkit::WidgetPanelGeometry geometry;
    std::vector<widgetkit::WidgetBatch> batches;
    bool submitted = false;
    int32_t depth = 0;   // the panel depth its batches were submitted with
    // The lane, for the geometry's layout it was made for (0: none): it holds while that
    // layout stands, and is made again when a sprite outside it could join it.
    std::vector<WidgetLaneEntry> lane;
    std::vector<WidgetLaneRun> laneRuns;
    uint64_t laneLayout = 0;
    bool laneStale = true;
    // The lane's entries hold their sprites' placements since it last ran: their slots' copies
    // may be older, and are given back before anything else reads them.
    bool laneHolds = false;
    std::vector<uint32_t> laneOthers;   // the slots outside it, in order
    std::vector<uint32_t> laneFailed;   // its slots it left to the panel's loop this rebuild
    std::vector<uint32_t> laneFailedEntries;   // and their entries
};

// By the panel's game object's instance ID.
std::unordered_map<int32_t, WidgetPanelCache>& WidgetPanelCaches()
{
    static std::unordered_map<int32_t, WidgetPanelCache> caches;
    return caches;
}

// One texture size lookup per texture and rebuild: a panel's sprites mostly share one atlas.
struct WidgetTextureSizeMemo
{
    int32_t textureID = 0;
    bool found = false;
    int width = 0, height = 0;

    bool Get(int32_t id, int* outWidth, int* outHeight)
    {
        if (id != textureID || id == 0)
        {
            textureID = id;
            width = height = 0;
            found = id != 0 && widgetkit::WidgetTextureSize(id, &width, &height);
        }
        *outWidth = width;
        *outHeight = height;
        return found;
    }
};

// The native transform of a managed component, or null when the component is gone.
::Transform* WidgetNativeTransform(KE::Component* component)
{
    ::Object* native = static_cast<::Object*>(component->m_KyrelRuntimeReferenceData.cachedPtr);
    if (native == nullptr || !IsDerivedFrom(native->GetClassID(), kClassID_Component))
        return nullptr;
    ::GameObject* gameObject = static_cast<::Component*>(native)->GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

float WidgetPivotX(int32_t pivot)
{
    const int32_t column = (pivot >= 0 && pivot <= 8 ? pivot : kUIPivotCenter) % 3;
    return column == 0 ? 0.0f : column == 1 ? 0.5f : 1.0f;
}

float WidgetPivotY(int32_t pivot)
{
    const int32_t row = (pivot >= 0 && pivot <= 8 ? pivot : kUIPivotCenter) / 3;
    return row == 0 ? 1.0f : row == 1 ? 0.5f : 0.0f;
}

UIWidgetRect UIWidgetRectOf(int32_t width, int32_t height, int32_t pivot)
{
    const float w = float(width), h = float(height);
    const float xMin = -w * WidgetPivotX(pivot), yMin = -h * WidgetPivotY(pivot);
    return UIWidgetRect{xMin, yMin, xMin + w, yMin + h};
}

template<typename T>
bool WidgetIs(TalvexObject* object)
{
    return object != nullptr && TalvexClassIsAssignableFrom(TalvexClassOf<T>(), TalvexObjectGetClass(object));
}

UIAnchorPoint* WidgetNewAnchor(float relative)
{
    UIAnchorPoint* anchor = TalvexNew<UIAnchorPoint>(TalvexClassOf<UIAnchorPoint>());
    anchor->relative = relative;
    return anchor;
}

void UIWidget_ctor(UIWidget* self)
{
    self->mColor = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->mWidth = kWidgetDefaultSize;
    self->mHeight = kWidgetDefaultSize;
    self->mPivot = kUIPivotCenter;
    self->leftAnchor = WidgetNewAnchor(0.0f);
    self->rightAnchor = WidgetNewAnchor(1.0f);
    self->bottomAnchor = WidgetNewAnchor(0.0f);
    self->topAnchor = WidgetNewAnchor(1.0f);
    self->mChanges = kUIWidgetChangedAll;
}

void UILabel_ctor(UILabel* self)
{
    UIWidget_ctor(self);
    self->mFontSize = kLabelDefaultFontSize;
}

void UIPanel_ctor(UIPanel* self)
{
    self->mAlpha = 1.0f;
}

void UIAtlas_ctor(UIAtlas* self)
{
    self->spriteList = TalvexList_New<UISpriteData*>();
}

void UIRoot_Update(UIRoot* self)
{
    if (self->manualHeight <= 0)
        return;
    const float scale = 2.0f / float(self->manualHeight);
    // Set only when it differs: a set moves every widget under the root.
    KE::Transform* transform = KE::Component_get_transform(self);
    const KE::Vector3 current = KE::Transform_get_localScale(transform);
    if (current.x != scale || current.y != scale || current.z != scale)
        KE::Transform_set_localScale(transform, KE::Vector3{scale, scale, scale});
}

// The rectangle the panel offers its anchored children: the root's screen, centred on the panel.
UIWidgetRect PanelLocalRect(UIPanel* panel)
{
    UIRoot* root = KE::Component_GetComponentInParent<UIRoot>(panel);
    if (root == nullptr || root->manualHeight <= 0)
        return UIWidgetRect{0.0f, 0.0f, 0.0f, 0.0f};
    const float width = float(root->manualWidth > 0 ? root->manualWidth : root->manualHeight);
    const float height = float(root->manualHeight);
    return UIWidgetRect{-width * 0.5f, -height * 0.5f, width * 0.5f, height * 0.5f};
}

bool AnchorSet(UIAnchorPoint* anchor)
{
    return anchor != nullptr && KE::Object_op_Implicit(anchor->target);
}

// The anchor target's rectangle (a widget's or a panel's) in the space of the widget's parent.
bool AnchorTargetRect(UIWidget* self, KE::Transform* target, UIWidgetRect* out)
{
    UIWidgetRect rect;
    KE::GameObject* targetObject = KE::Component_get_gameObject(target);
    if (UIWidget* widget = KE::GameObject_GetComponent<UIWidget>(targetObject))
        rect = UIWidget_LocalRect(widget);
    else if (UIPanel* panel = KE::GameObject_GetComponent<UIPanel>(targetObject))
        rect = PanelLocalRect(panel);
    else
        return false;
    KE::Transform* transform = KE::Component_get_transform(self);
    KE::Transform* parent = KE::Transform_get_parent(transform);
    KE::Matrix4x4 toParent = KE::Transform_get_localToWorldMatrix(target);
    if (parent != nullptr)
        toParent = KE::Matrix4x4_op_Multiply(KE::Transform_get_worldToLocalMatrix(parent), toParent);
    const KE::Vector3 low = KE::Matrix4x4_MultiplyPoint3x4(&toParent, KE::Vector3{rect.xMin, rect.yMin, 0.0f});
    const KE::Vector3 high = KE::Matrix4x4_MultiplyPoint3x4(&toParent, KE::Vector3{rect.xMax, rect.yMax, 0.0f});
    *out = UIWidgetRect{std::min(low.x, high.x), std::min(low.y, high.y), std::max(low.x, high.x), std::max(low.y, high.y)};
    return true;
}

float AnchorEdge(UIAnchorPoint* anchor, float low, float high)
{
    return low + (high - low) * anchor->relative + float(anchor->absolute);
}

// Places an anchored widget again in its parent's frame: each anchored side follows its target;
// a side without an anchor keeps the widget's size.
void UIWidget_UpdateAnchors(UIWidget* self)
{
    const bool left = AnchorSet(self->leftAnchor), right = AnchorSet(self->rightAnchor);
    const bool bottom = AnchorSet(self->bottomAnchor), top = AnchorSet(self->topAnchor);
    if (!left && !right && !bottom && !top)
        return;
    KE::Transform* transform = KE::Component_get_transform(self);
    KE::Vector3 position = KE::Transform_get_localPosition(transform);
    const UIWidgetRect rect = UIWidget_LocalRect(self);
    float xMin = position.x + rect.xMin, xMax = position.x + rect.xMax;
    float yMin = position.y + rect.yMin, yMax = position.y + rect.yMax;
    UIWidgetRect target;
    if (left && AnchorTargetRect(self, self->leftAnchor->target, &target))
        xMin = AnchorEdge(self->leftAnchor, target.xMin, target.xMax);
    if (right && AnchorTargetRect(self, self->rightAnchor->target, &target))
        xMax = AnchorEdge(self->rightAnchor, target.xMin, target.xMax);
    if (bottom && AnchorTargetRect(self, self->bottomAnchor->target, &target))
        yMin = AnchorEdge(self->bottomAnchor, target.yMin, target.yMax);
    if (top && AnchorTargetRect(self, self->topAnchor->target, &target))
        yMax = AnchorEdge(self->topAnchor, target.yMin, target.yMax);
    if (left && !right)
        xMax = xMin + float(self->mWidth);
    else if (right && !left)
        xMin = xMax - float(self->mWidth);
    if (bottom && !top)
        yMax = yMin + float(self->mHeight);
    else if (top && !bottom)
        yMin = yMax - float(self->mHeight);
    const int32_t width = std::max(0, int32_t(std::lround(xMax - xMin)));
    const int32_t height = std::max(0, int32_t(std::lround(yMax - yMin)));
    if (width != self->mWidth || height != self->mHeight)
        WidgetMark(self, kUIWidgetChangedShape);
    self->mWidth = width;
    self->mHeight = height;
    position.x = xMin + float(self->mWidth) * WidgetPivotX(self->mPivot);
    position.y = yMin + float(self->mHeight) * WidgetPivotY(self->mPivot);
    // Set only when it moved: a set marks the transform changed.
    const KE::Vector3 before = KE::Transform_get_localPosition(transform);
    if (before.x != position.x || before.y != position.y || before.z != position.z)
        KE::Transform_set_localPosition(transform, position);
}

// The widget's colour for the geometry, copied whole: its readers load it whole, which a copy
// made field by field would keep waiting.
static_assert(sizeof(KE::Color) == sizeof(widgetkit::WidgetColour), "a colour is four floats either way");
widgetkit::WidgetColour WidgetColourOf(const UIWidget* widget)
{
    widgetkit::WidgetColour colour;
#if defined(__SSE2__)
    // One load and one store: a copy in two halves, read back whole by the geometry, waits for
    // both halves' stores to retire instead of being forwarded.
    _mm_storeu_ps(&colour.r, _mm_loadu_ps(&widget->mColor.r));
#else
    std::memcpy(&colour, &widget->mColor, sizeof(colour));
#endif
    return colour;
}

// The corners' texture coordinates of an upright rectangle of the texture (u min, v min, u max,
// v max): bottom left, top left, top right, bottom right.
void WidgetUprightUv(const float uv[4], float corners[4][2])
{
    corners[0][0] = uv[0], corners[0][1] = uv[1];
    corners[1][0] = uv[0], corners[1][1] = uv[3];
    corners[2][0] = uv[2], corners[2][1] = uv[3];
    corners[3][0] = uv[2], corners[3][1] = uv[1];
}

// The colour's four bytes and the two texture coordinates in one store each.
static_assert(offsetof(widgetkit::WidgetVertex, a) == offsetof(widgetkit::WidgetVertex, r) + 3 && offsetof(widgetkit::WidgetVertex, v) == offsetof(widgetkit::WidgetVertex, u) + sizeof(float),
              "a vertex's colour bytes and texture coordinates lie together");
void WidgetPutVertex(widgetkit::WidgetVertex& v, float x, float y, float z, const uint8_t colour[4], const float uv[2])
{
    v.x = x;
    v.y = y;
    v.z = z;
    std::memcpy(&v.r, colour, 4);
    std::memcpy(&v.u, uv, 2 * sizeof(float));
}

using widgetkit::WidgetPutCorners;

// The matrix of an unturned placement (rotation x y z w, position, scale): the scale and the
// position alone.
KE::Matrix4x4 UnturnedToWidget(const float* placement)
{
    KE::Matrix4x4 toWidget{};
    toWidget.m00 = placement[7];
    toWidget.m11 = placement[8];
    toWidget.m22 = placement[9];
    toWidget.m03 = placement[4];
    toWidget.m13 = placement[5];
    toWidget.m23 = placement[6];
    toWidget.m33 = 1.0f;
    return toWidget;
}

// The glyph's rectangle cut at the clip rectangle, its texture coordinates with it; false when
// nothing of it shows.
bool WidgetCutGlyph(UIWidgetRect area, const float uv[4][2], const UIWidgetRect& clip, WidgetShownGlyph& out)
{
    const UIWidgetRect shown{std::max(area.xMin, clip.xMin), std::max(area.yMin, clip.yMin), std::min(area.xMax, clip.xMax), std::min(area.yMax, clip.yMax)};
    if (!(shown.xMax > shown.xMin) || !(shown.yMax > shown.yMin))
        return false;
    out.area = shown;
    if (shown.xMin != area.xMin || shown.yMin != area.yMin || shown.xMax != area.xMax || shown.yMax != area.yMax)
    {
        // The coordinates vary linearly across the rectangle (a glyph may lie turned in its atlas).
        const float width = area.xMax - area.xMin, height = area.yMax - area.yMin;
        const float s[2] = {(shown.xMin - area.xMin) / width, (shown.xMax - area.xMin) / width};
        const float t[2] = {(shown.yMin - area.yMin) / height, (shown.yMax - area.yMin) / height};
        const int corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int corner = 0; corner < 4; ++corner)
            for (int k = 0; k < 2; ++k)
                out.uv[corner][k] = uv[0][k] + (uv[3][k] - uv[0][k]) * s[corners[corner][0]] + (uv[1][k] - uv[0][k]) * t[corners[corner][1]];
    }
    else
        std::memcpy(out.uv, uv, sizeof(out.uv));
    return true;
}

// A widget's whole rectangle as one quad: nothing to clip.
bool WidgetMakeWholeQuad(const KE::Matrix4x4& m, UIWidgetRect rect, const float uv[4][2], const uint8_t colour[4], widgetkit::WidgetVertex* out)
{
    if (!(rect.xMax > rect.xMin) || !(rect.yMax > rect.yMin))
        return false;
    // Each corner is the transformed low corner plus the transformed edges.
    const float x0 = m.m00 * rect.xMin + m.m01 * rect.yMin + m.m03, y0 = m.m10 * rect.xMin + m.m11 * rect.yMin + m.m13, z0 = m.m20 * rect.xMin + m.m21 * rect.yMin + m.m23;
    const float w = rect.xMax - rect.xMin, h = rect.yMax - rect.yMin;
    const float wx = m.m00 * w, wy = m.m10 * w, wz = m.m20 * w;
    const float hx = m.m01 * h, hy = m.m11 * h, hz = m.m21 * h;
    const float xs[4] = {x0, x0 + hx, x0 + hx + wx, x0 + wx}, ys[4] = {y0, y0 + hy, y0 + hy + wy, y0 + wy}, zs[4] = {z0, z0 + hz, z0 + hz + wz, z0 + wz};
    for (int corner = 0; corner < 4; ++corner)
        WidgetPutVertex(out[corner], xs[corner], ys[corner], zs[corner], colour, uv[corner]);
    return true;
}

// A sprite's entry of its atlas by name, looked up again only when the atlas, its list or the
// name changed.
UISpriteData* UISprite_FindEntry(UISprite* self)
{
    UIAtlas* atlas = self->mAtlas;
    TalvexList<UISpriteData*>* list = atlas != nullptr ? atlas->spriteList : nullptr;
    const int32_t version = list != nullptr ? list->_version : 0;
    if (self->mFoundAtlas != atlas || self->mFoundInList != list || self->mFoundListVersion != version || self->mFoundName != self->mSpriteName)
    {
        self->mFound = atlas != nullptr ? UIAtlas_GetSprite(atlas, self->mSpriteName) : nullptr;
        self->mFoundAtlas = atlas;
        self->mFoundInList = list;
        self->mFoundListVersion = version;
        self->mFoundName = self->mSpriteName;
    }
    return self->mFound;
}

// Whether N bytes of current inputs equal the cached ones. Word loads straight from where the
// inputs live, no branch per field: most rebuilds change nothing.
template<size_t N>
bool WidgetSameBytes(const void* cached, const void* current)
{
    static_assert(N % 4 == 0, "inputs are words");
    const char* a = static_cast<const char*>(cached);
    const char* b = static_cast<const char*>(current);
    uint64_t difference = 0;
    size_t k = 0;
    for (; k + 8 <= N; k += 8)
    {
        uint64_t x, y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        difference |= x ^ y;
    }
    for (; k < N; k += 4)
    {
        uint32_t x, y;
        std::memcpy(&x, a + k, 4);
        std::memcpy(&y, b + k, 4);
        difference |= x ^ y;
    }
    return difference == 0;
}

// The lane's compares in one go: a pose (rotation, position, scale: ten floats) and a colour.
// SSE2 is the x86-64 baseline; the plain twin compares the same bytes.
inline bool WidgetSamePose(const void* cached, const void* current)
{
#if defined(__SSE2__)
    const char* a = static_cast<const char*>(cached);
    const char* b = static_cast<const char*>(current);
    const __m128i d0 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    const __m128i d1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16)));
    const __m128i d2 = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 32)), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 32)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(_mm_or_si128(d0, d1), d2), _mm_setzero_si128())) == 0xFFFF;
#else
    return WidgetSameBytes<10 * sizeof(float)>(cached, current);
#endif
}

inline bool WidgetSameColour(const void* cached, const void* current)
{
#if defined(__SSE2__)
    const __m128i d = _mm_xor_si128(_mm_loadu_si128(static_cast<const __m128i*>(cached)), _mm_loadu_si128(static_cast<const __m128i*>(current)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
#else
    return WidgetSameBytes<4 * sizeof(float)>(cached, current);
#endif
}

// An unturned rotation: x y z 0 and w 1 (either zero counts as zero).
inline bool WidgetUnturned(const float* rotation)
{
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(rotation), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f))) == 0xF;
#else
    return rotation[0] == 0.0f && rotation[1] == 0.0f && rotation[2] == 0.0f && rotation[3] == 1.0f;
#endif
}

// Copies N bytes of current inputs over the cached ones; true when they differed.
template<size_t N>
bool WidgetTakeBytes(void* cached, const void* current)
{
    if (WidgetSameBytes<N>(cached, current))
        return false;
    std::memcpy(cached, current, N);
    return true;
}

// Writes a quad's inputs in place, noting whether any changed: no copy of the whole to compare.
struct WidgetInputsWriter
{
    WidgetQuadInputs& in;
    bool changed;

    template<size_t N>
    void Bytes(void* cached, const void* current)
    {
        if (WidgetTakeBytes<N>(cached, current))
            changed = true;
    }

    void Int(int32_t& field, int32_t value)
    {
        if (field != value)
        {
            field = value;
            changed = true;
        }
    }
    void Texture(WidgetTextureSizeMemo& sizes, int32_t textureID, bool* found)
    {
        int width = 0, height = 0;
        *found = sizes.Get(textureID, &width, &height);
        Int(in.textureID, textureID);
        Int(in.textureWidth, width);
        Int(in.textureHeight, height);
    }
};

// The texture and source rectangle of a widget's quad; false when it draws nothing.
bool UISprite_Inputs(UISprite* self, WidgetTextureSizeMemo& sizes, WidgetInputsWriter& out)
{
    UISpriteData* sprite = UISprite_FindEntry(self);
    if (sprite == nullptr || self->mAtlas->texture == nullptr)
        return false;
    bool found = false;
    out.Texture(sizes, KE::Object_GetInstanceID(self->mAtlas->texture), &found);
    if (!found || out.in.textureWidth <= 0 || out.in.textureHeight <= 0)
        return false;
    out.Int(out.in.source[0], sprite->x);
    out.Int(out.in.source[1], sprite->y);
    out.Int(out.in.source[2], sprite->width);
    out.Int(out.in.source[3], sprite->height);
    return true;
}

bool UITexture_Inputs(UITexture* self, WidgetTextureSizeMemo& sizes, WidgetInputsWriter& out)
{
    if (self->mTexture == nullptr)
        return false;
    bool found = false;
    out.Texture(sizes, KE::Object_GetInstanceID(self->mTexture), &found);
    return found;
}

const size_t kGlyphFloats = 12;

// The label's glyphs follow its text, its size and the font's atlas: laid out again only when
// one of them changed.
bool UILabel_Inputs(UILabel* self, Font* font, WidgetInputsWriter& out)
{
    if (font == nullptr)
        return false;
    if (self->mLayoutSerial == 0 || self->mRenderedSize != self->mFontSize || self->mRenderedGeneration != int32_t(font->GetTextureGeneration()) ||
        (self->mRenderedText != self->mText && !TalvexString_Equals(self->mRenderedText, self->mText)))
    {
        widgetkit::WidgetTextLayout layout;
        widgetkit::LayOutWidgetText(*font, self->mText != nullptr ? TalvexStringToUtf8(self->mText) : std::string(), self->mFontSize, layout);
        TalvexArrayOf<float>* glyphs = TalvexArrayNewOf<float>(intptr_t(layout.glyphs.size() * kGlyphFloats));
        float* to = reinterpret_cast<float*>(glyphs->Elements());
        for (size_t g = 0; g < layout.glyphs.size(); ++g)
        {
            std::memcpy(to + g * kGlyphFloats, layout.glyphs[g].rect, sizeof(layout.glyphs[g].rect));
            std::memcpy(to + g * kGlyphFloats + 4, layout.glyphs[g].uv, sizeof(layout.glyphs[g].uv));
        }
        self->mGlyphs = glyphs;
        self->mTextWidth = layout.width;
        self->mTextHeight = layout.height;
        self->mRenderedText = self->mText;
        self->mRenderedSize = self->mFontSize;
        // Read after the layout, which may itself have cleared the atlas to make room.
        self->mRenderedGeneration = int32_t(font->GetTextureGeneration());
        ++self->mLayoutSerial;
    }
    if (self->mGlyphs == nullptr || self->mGlyphs->length == 0)
        return false;
    out.Int(out.in.textureID, font->m_Texture.GetInstanceID());
    out.Int(out.in.source[0], self->mTextWidth);
    out.Int(out.in.source[1], self->mTextHeight);
    out.Int(out.in.source[2], self->mLayoutSerial);
    return out.in.textureID != 0;
}

// The widget's quads from its inputs, written into the panel's geometry at the slot; the
// rectangle and texture coordinates are made again only when the inputs were read (pulled).
void WidgetQuadsFromInputs(UIWidget* widget, WidgetSlotState& slot, WidgetQuadInputs& in, WidgetLabelGlyphs& label, const KE::Matrix4x4& toPanel,
                           widgetkit::WidgetPanelGeometry& geometry, size_t i, bool pulled)
{
    const int32_t kind = slot.kind;
    if (pulled)
        slot.rect = UIWidgetRectOf(in.width, in.height, in.pivot);
    const UIWidgetRect rect = slot.rect;
    // From the widget, where the inputs were just copied from: reading the copy back whole
    // would wait for its narrower stores.
    const widgetkit::WidgetColour colour = WidgetColourOf(widget);
    uint8_t bytes[4];
    if (kind != kWidgetKindLabel)
    {
        // Made again only when the texture's size or the sprite's rectangle changed.
        const int32_t from[6] = {in.textureWidth, in.textureHeight, in.source[0], in.source[1], in.source[2], in.source[3]};
        if (pulled && (std::memcmp(from, in.uvFrom, sizeof(from)) != 0 || kind != kWidgetKindSprite))
        {
            std::memcpy(in.uvFrom, from, sizeof(from));
            if (kind == kWidgetKindSprite)
            {
                const float perWidth = 1.0f / float(in.textureWidth), perHeight = 1.0f / float(in.textureHeight);
                const float upright[4] = {float(in.source[0]) * perWidth, 1.0f - float(in.source[1] + in.source[3]) * perHeight,
                                          float(in.source[0] + in.source[2]) * perWidth, 1.0f - float(in.source[1]) * perHeight};
                std::memcpy(slot.uv, upright, sizeof(upright));
            }
            else
            {
                const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
                std::memcpy(slot.uv, whole, sizeof(whole));
            }
        }
        widgetkit::WidgetVertex* out = geometry.WriteQuads(i, in.depth, in.textureID, colour, 1, bytes);
        float corners[4][2];
        WidgetUprightUv(slot.uv, corners);
        geometry.KeepQuads(i, WidgetMakeWholeQuad(toPanel, rect, corners, bytes, out) ? 1 : 0);
        return;
    }
    // A label's text block sits at the pivot of the widget's rectangle, its glyphs cut at the
    // rectangle's edges: cut again only when the layout or the rectangle changed.
    const TalvexArrayOf<float>* glyphs = static_cast<UILabel*>(widget)->mGlyphs;
    const int32_t cutFor[6] = {in.width, in.height, in.pivot, in.source[0], in.source[1], in.source[2]};
    // Field by field: a compare of wider words would wait for the array's narrow stores.
    bool same = label.valid && label.layout == glyphs;
    for (int k = 0; k < 6; ++k)
        same = same && label.cutFor[k] == cutFor[k];
    if (!same)
    {
        const size_t count = size_t(glyphs->length) / kGlyphFloats;
        const float* glyph = reinterpret_cast<const float*>(glyphs->Elements());
        const float px = WidgetPivotX(in.pivot), py = WidgetPivotY(in.pivot);
        const float xMin = std::round(rect.xMin + (rect.xMax - rect.xMin - float(in.source[0])) * px);
        const float yMin = std::round(rect.yMin + (rect.yMax - rect.yMin - float(in.source[1])) * py);
        label.shown.resize(count);
        size_t shown = 0;
        for (size_t g = 0; g < count; ++g, glyph += kGlyphFloats)
        {
            const UIWidgetRect area{xMin + glyph[0], yMin + glyph[1], xMin + glyph[2], yMin + glyph[3]};
            if (WidgetCutGlyph(area, reinterpret_cast<const float(*)[2]>(glyph + 4), rect, label.shown[shown]))
                ++shown;
        }
        label.shown.resize(shown);
        std::memcpy(label.cutFor, cutFor, sizeof(cutFor));
        label.layout = glyphs;
        label.valid = true;
    }
    // Room for the glyphs it shows, no more: a slot that asks for more than it keeps moves out of
    // its batch's place every time it is written.
    const size_t count = label.shown.size();
    widgetkit::WidgetVertex* out = geometry.WriteQuads(i, in.depth, in.textureID, colour, count, bytes);
    const size_t written = std::min(count, widgetkit::WidgetPanelGeometry::kMaxBatchQuads);
    const KE::Matrix4x4& m = toPanel;
    const float rows[12] = {m.m00, m.m01, m.m02, m.m03, m.m10, m.m11, m.m12, m.m13, m.m20, m.m21, m.m22, m.m23};
    uint32_t packed;
    std::memcpy(&packed, bytes, sizeof(packed));
    for (size_t g = 0; g < written; ++g)
        widgetkit::WidgetGlyphWriter::Put(out + g * 4, rows, &label.shown[g].area.xMin, label.shown[g].uv, packed);
    geometry.KeepQuads(i, written);
}

void UIPanel_LateUpdate(UIPanel* self)
{
    UIPanel_Refresh(self);
}

void UIPanel_OnEnable(UIPanel*)
{
    WidgetHierarchyChanged();
}

// A panel switched off draws nothing; a destroyed one leaves no drawing behind.
void UIPanel_OnDisable(UIPanel* self)
{
    WidgetHierarchyChanged();
    widgetkit::HidePanel(self->mDrawnGameObjectID);
}

void UIPanel_OnDestroy(UIPanel* self)
{
    WidgetHierarchyChanged();
    widgetkit::ReleasePanel(self->mDrawnGameObjectID);
    WidgetPanelCaches().erase(self->mDrawnGameObjectID);
    self->mDrawnGameObjectID = 0;
    self->mWidgets = nullptr;
}

void UIWidget_HierarchyMessage(UIWidget*)
{
    WidgetHierarchyChanged();
}

void UIPanel_HierarchyMessage(UIPanel*)
{
    WidgetHierarchyChanged();
}

// The panel's own switched-on widgets in hierarchy order (a widget under a nested panel is
// that panel's to draw), kept in the panel until the hierarchy changes.
void UIPanel_CollectAtlases(UIPanel* self, WidgetPanelCache& cache);

void UIPanel_Gather(UIPanel* self, KE::GameObject* go, WidgetPanelCache& cache)
{
    TalvexArrayOf<UIWidget*>* widgets = KE::GameObject_GetComponentsInChildren<UIWidget>(go, false);
    TalvexArrayOf<UIPanel*>* panels = KE::GameObject_GetComponentsInChildren<UIPanel>(go, false);
    const bool nested = panels != nullptr && panels->length > 1;
    TalvexGCVector<UIWidget*> own;
    for (intptr_t i = 0; widgets != nullptr && i < intptr_t(widgets->length); ++i)
    {
        UIWidget* widget = TalvexArrayGet(widgets, i);
        if (!KE::Behaviour_get_enabled(widget))
            continue;
        if (nested && KE::Component_GetComponentInParent<UIPanel>(widget) != self)
            continue;
        own.push_back(widget);
    }
    self->mWidgets = TalvexArrayNewOf<UIWidget*>(intptr_t(own.size()));
    // The lane's slots go: made again for the new ones.
    cache.lane.clear();
    cache.laneRuns.clear();
    cache.laneLayout = 0;
    cache.laneStale = true;
    cache.laneHolds = false;
    cache.slots.assign(own.size(), WidgetSlotState());
    cache.inputs.assign(own.size(), WidgetQuadInputs());
    cache.labels.assign(own.size(), WidgetLabelGlyphs());
    for (size_t i = 0; i < own.size(); ++i)
    {
        UIWidget* widget = own[i];
        TalvexArraySet(self->mWidgets, intptr_t(i), widget);
        WidgetSlotState& slot = cache.slots[i];
        slot.transform = WidgetNativeTransform(widget);
        slot.direct = slot.transform != nullptr && slot.transform->GetParent() == WidgetNativeTransform(self);
        slot.kind = WidgetIs<UISprite>(widget) ? kWidgetKindSprite : WidgetIs<UITexture>(widget) ? kWidgetKindTexture
                  : WidgetIs<UILabel>(widget)  ? kWidgetKindLabel
                                               : kWidgetKindPlain;
    }
    cache.hasLabels = false;
    for (const WidgetSlotState& slot : cache.slots)
        cache.hasLabels = cache.hasLabels || slot.kind == kWidgetKindLabel;
    cache.geometry.Reset(own.size());
    cache.generation = s_WidgetHierarchyGeneration;
    UIPanel_CollectAtlases(self, cache);
}

// The atlas's signature as it stands; the texture's size looked up by its instance ID.
WidgetAtlasSignature WidgetAtlasSignatureOf(UIAtlas* atlas)
{
    WidgetAtlasSignature signature;
    if (atlas == nullptr)
        return signature;
    signature.textureID = atlas->texture != nullptr ? KE::Object_GetInstanceID(atlas->texture) : 0;
    if (signature.textureID == 0 || !widgetkit::WidgetTextureSize(signature.textureID, &signature.width, &signature.height))
        signature.width = signature.height = 0;
    signature.list = atlas->spriteList;
    signature.listVersion = atlas->spriteList != nullptr ? atlas->spriteList->_version : 0;
    return signature;
}

bool WidgetSameSignature(const WidgetAtlasSignature& a, const WidgetAtlasSignature& b)
{
    return a.textureID == b.textureID && a.width == b.width && a.height == b.height && a.listVersion == b.listVersion && a.list == b.list;
}

// True when an atlas of the panel's sprites changed since the last rebuild; keeps what they hold now.
bool UIPanel_AtlasesChanged(UIPanel* self, WidgetPanelCache& cache)
{
    const size_t count = self->mAtlases != nullptr ? size_t(self->mAtlases->length) : 0;
    bool changed = cache.atlases.size() != count;
    cache.atlases.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const WidgetAtlasSignature now = WidgetAtlasSignatureOf(TalvexArrayGet(self->mAtlases, intptr_t(i)));
        if (!WidgetSameSignature(now, cache.atlases[i]))
        {
            cache.atlases[i] = now;
            changed = true;
        }
    }
    return changed;
}

// The distinct atlases of the panel's sprites (held by the panel, so none goes while watched).
void UIPanel_CollectAtlases(UIPanel* self, WidgetPanelCache& cache)
{
    TalvexGCVector<UIAtlas*> atlases;
    for (size_t i = 0; self->mWidgets != nullptr && i < cache.slots.size(); ++i)
    {
        if (cache.slots[i].kind != kWidgetKindSprite)
            continue;
        UIAtlas* atlas = static_cast<UISprite*>(TalvexArrayGet(self->mWidgets, intptr_t(i)))->mAtlas;
        if (atlas != nullptr && std::find(atlases.begin(), atlases.end(), atlas) == atlases.end())
            atlases.push_back(atlas);
    }
    self->mAtlases = TalvexArrayNewOf<UIAtlas*>(intptr_t(atlases.size()));
    for (size_t i = 0; i < atlases.size(); ++i)
        TalvexArraySet(self->mAtlases, intptr_t(i), atlases[i]);
    UIPanel_AtlasesChanged(self, cache);
}

bool WidgetAnchored(UIWidget* widget)
{
    UIAnchorPoint* anchors[4] = {widget->leftAnchor, widget->rightAnchor, widget->bottomAnchor, widget->topAnchor};
    for (UIAnchorPoint* anchor : anchors)
        if (anchor != nullptr && anchor->target != nullptr)
            return true;
    return false;
}

// What one rebuild of a panel's quads shares from slot to slot.
struct WidgetRebuild
{
    WidgetPanelCache& cache;
    bool moved;                  // the panel's own transform moved since the last rebuild
    KE::Matrix4x4 toPanel;
    WidgetTextureSizeMemo sizes;
    Font* font;                  // the labels' font (null when the panel has no label)
    bool widgetsChanged;         // a setter marked some widget since the panel's last rebuild
    bool atlasesChanged;         // an atlas of its sprites changed: they read their inputs again
    bool sourcesChanged;         // a sprite's atlas or entry name changed this rebuild
};

// The transform's local rotation, position and scale lie together in that order, as a direct
// slot's placement holds them: one compare of the three.
bool WidgetPoseContiguous(const ::Transform& transform)
{
    const char* rotation = reinterpret_cast<const char*>(&transform.GetLocalRotation());
    return reinterpret_cast<const char*>(&transform.GetLocalPosition()) == rotation + sizeof(Quaternionf) &&
           reinterpret_cast<const char*>(&transform.GetLocalScale()) == rotation + sizeof(Quaternionf) + sizeof(Vector3f);
}

// A made sprite of the panel itself whose changes are at most its colour's: its pose is compared
// in one go, and when it moved its four corners are written in place from the rectangle kept in
// the slot. False when it moved turned (nothing read into the slot) or moved but not shown as one
// quad (its slot no longer made, so the general path makes it in full). Inline: it is most of
// what a rebuild does for each sprite.
[[gnu::always_inline]] inline bool UIPanel_PlaceSprite(WidgetRebuild& rebuild, WidgetSlotState& slot, size_t i, UIWidget* widget, int32_t changes)
{
    static const bool contiguous = WidgetPoseContiguous(*slot.transform);
    if (!contiguous)
        return false;
    const float* pose = reinterpret_cast<const float*>(&slot.transform->GetLocalRotation());
    // Unmoved, turned or not, its quad stands; moved, only an unturned one is placed here.
    const bool moved = !WidgetSameBytes<10 * sizeof(float)>(slot.placement, pose);
    if (moved && (pose[0] != 0.0f || pose[1] != 0.0f || pose[2] != 0.0f || pose[3] != 1.0f))
        return false;
    const bool recoloured = (changes & kUIWidgetChangedColour) != 0 && WidgetTakeBytes<sizeof(KE::Color)>(&slot.colour, &widget->mColor);
    if (!moved && !recoloured)
        return true;
    const widgetkit::WidgetColour colour = WidgetColourOf(widget);
    if (!moved)
    {
        rebuild.cache.geometry.SetColour(i, colour);
        return true;
    }
    std::memcpy(slot.placement, pose, 10 * sizeof(float));
    widgetkit::WidgetVertex* out = rebuild.cache.geometry.RewriteQuad(i, colour);
    if (out == nullptr)
    {
        // Shown as no single quad (a rectangle of no area): made in full.
        slot.made = false;
        return false;
    }
    // WidgetMakeWholeQuad's corners for a matrix of scale and position alone. The texture
    // coordinates there are the slot's still (nothing pulled), so only the positions and the
    // colour are written.
    const UIWidgetRect& rect = slot.rect;
    const float sx = slot.placement[7], sy = slot.placement[8];
    const float x0 = sx * rect.xMin + slot.placement[4], y0 = sy * rect.yMin + slot.placement[5], z = slot.placement[6];
    const float wx = sx * (rect.xMax - rect.xMin), hy = sy * (rect.yMax - rect.yMin);
    const widgetkit::WidgetColourBytes c = rebuild.cache.geometry.BytesOf(colour);
    WidgetPutCorners(out, x0, x0 + wx, y0, y0 + hy, z, c);
    return true;
}

// The common case of a rebuild, tried first in the panel's loop: a made sprite of the panel
// itself, not anchored, whose setters marked at most its colour and whose atlas stands, placed
// as above. False, nothing taken from the widget, when any of that does not hold:
// UIPanel_UpdateSlot does it. Inline, so the loads of neighbouring widgets overlap.
inline bool UIPanel_MoveSprite(WidgetRebuild& rebuild, WidgetSlotState& slot, size_t i, UIWidget* widget)
{
    if (!slot.made || slot.anchored || !slot.direct || slot.kind != kWidgetKindSprite || slot.transform == nullptr || rebuild.atlasesChanged)
        return false;
    const int32_t changes = rebuild.widgetsChanged ? widget->mChanges : 0;
    if ((changes & ~kUIWidgetChangedColour) != 0 || !UIPanel_PlaceSprite(rebuild, slot, i, widget, changes))
        return false;
    if (changes != 0)
        widget->mChanges = 0;
    return true;
}

// A made label of the panel itself, not anchored, whose setters marked at most its colour and
// whose layout holds (its text, size and the font's atlas as it was laid out in): where it
// stands, its glyphs stand, recoloured when its colour changed; moved unturned, its glyphs are
// made again from the inputs it was made from, as UIPanel_UpdateSlot would make them. False,
// nothing taken from the widget, when any of that does not hold: UIPanel_UpdateSlot does it.
inline bool UIPanel_RecolourLabel(WidgetRebuild& rebuild, WidgetSlotState& slot, size_t i, UIWidget* widget)
{
    if (slot.kind != kWidgetKindLabel || !slot.made || slot.anchored || !slot.direct || slot.transform == nullptr || rebuild.font == nullptr)
        return false;
    const int32_t changes = rebuild.widgetsChanged ? widget->mChanges : 0;
    if ((changes & ~kUIWidgetChangedColour) != 0)
        return false;
    const float* pose = reinterpret_cast<const float*>(&slot.transform->GetLocalRotation());
    const bool moved = !WidgetSamePose(slot.placement, pose);
    if (moved && !WidgetUnturned(pose))
        return false;
    const UILabel* label = static_cast<const UILabel*>(widget);
    if (label->mLayoutSerial == 0 || label->mRenderedText != label->mText || label->mRenderedSize != label->mFontSize ||
        label->mRenderedGeneration != int32_t(rebuild.font->GetTextureGeneration()) || rebuild.cache.inputs[i].textureID != rebuild.font->m_Texture.GetInstanceID())
        return false;
    const bool recoloured = (changes & kUIWidgetChangedColour) != 0 && WidgetTakeBytes<sizeof(KE::Color)>(&slot.colour, &widget->mColor);
    if (changes != 0)
        widget->mChanges = 0;
    if (!moved)
    {
        if (recoloured)
            rebuild.cache.geometry.SetColour(i, WidgetColourOf(widget));
        return true;
    }
    std::memcpy(slot.placement, pose, 4 * sizeof(float));
    std::memcpy(slot.placement + 4, pose + 4, 4 * sizeof(float));
    std::memcpy(slot.placement + 8, pose + 8, 2 * sizeof(float));
    // UIPanel_UpdateSlot's matrix of an unturned pose.
    const KE::Matrix4x4 toWidget = UnturnedToWidget(slot.placement);
    WidgetQuadsFromInputs(widget, slot, rebuild.cache.inputs[i], rebuild.cache.labels[i], toWidget, rebuild.cache.geometry, i, false);
    return true;
}

// Whether the slot's sprite can stand in the lane: UIPanel_MoveSprite's slot conditions.
bool WidgetLaneSprite(const WidgetSlotState& slot)
{
    return slot.kind == kWidgetKindSprite && slot.made && !slot.anchored && slot.direct && slot.transform != nullptr;
}

// The lane's sprites moved and recoloured as UIPanel_MoveSprite does, batch after batch, the
// bounds of the corners written gathered for each batch on the way. A sprite that
// needs more (its setters marked more than its colour, it moved turned) is left untouched for
// the panel's loop (noted in laneFailed). Not inlined into the panel's rebuild: on its own the
// loop keeps its pointers in registers rather than reloading them from the stack.
[[gnu::noinline]] void UIPanel_RunLane(WidgetRebuild& rebuild, UIWidget* const* widgets)
{
    WidgetPanelCache& cache = rebuild.cache;
    widgetkit::WidgetPanelGeometry& geometry = cache.geometry;
    WidgetLaneEntry* lane = cache.lane.data();
    const size_t laneCount = cache.lane.size();
    WidgetSlotState* slots = cache.slots.data();
    const bool marked = rebuild.widgetsChanged;
    cache.laneFailed.clear();
    cache.laneFailedEntries.clear();
    // A sprite left to the panel's loop takes its placement back first.
    auto fail = [&cache, lane, slots](uint32_t e, uint32_t slot) {
        std::memcpy(slots[slot].placement, lane[e].placement, sizeof(lane[e].placement));
        cache.laneFailed.push_back(slot);
        cache.laneFailedEntries.push_back(e);
    };
    // Neighbours mostly share a colour: its bytes are kept from one sprite to the next.
    widgetkit::WidgetColour bytesColour{};
    uint32_t packed = 0;
    bool packedSeen = false;
    bool bytesKept = false;
    for (const WidgetLaneRun& run : cache.laneRuns)
    {
        widgetkit::WidgetVertex* storage = geometry.RunVertices(run.run);
        if (storage == nullptr)
        {
            for (uint32_t e = run.first; e < run.end; ++e)
                fail(e, lane[e].slot);
            continue;
        }
        widgetkit::WidgetQuadPlacer placer;
        uint32_t placed = 0;
        bool seen = false;
        for (uint32_t e = run.first; e < run.end; ++e)
        {
            // The transforms, widgets and slots lie apart in memory: fetched ahead of their
            // turn, from the lane alone.
            if (e + kWidgetLaneAhead < laneCount)
            {
                const WidgetLaneEntry& ahead = lane[e + kWidgetLaneAhead];
                // A pose's ten floats and a widget's colour and marks may each straddle two lines.
                const char* pose = static_cast<const char*>(ahead.pose);
                __builtin_prefetch(pose);
                __builtin_prefetch(pose + 10 * sizeof(float) - 1);
                if (marked)
                {
                    const UIWidget* next = widgets[ahead.slot];
                    __builtin_prefetch(&next->mColor);
                    __builtin_prefetch(&next->mChanges);
                }
            }
            WidgetLaneEntry& entry = lane[e];
            const uint32_t i = entry.slot;
            // The lane holds sprites that stand in it only: one that stops doing so in the
            // panel's loop makes it again.
            UIWidget* widget = widgets[i];
            const int32_t changes = marked ? widget->mChanges : 0;
            if ((changes & ~kUIWidgetChangedColour) != 0)
            {
                fail(e, i);
                continue;
            }
            const float* pose = static_cast<const float*>(entry.pose);
            const bool moved = !WidgetSamePose(entry.placement, pose);
            if (!moved && changes == 0)
                continue;
            if (moved && !WidgetUnturned(pose))
            {
                fail(e, i);
                continue;
            }
            WidgetSlotState& slot = slots[i];
            bool recoloured = false;
            if ((changes & kUIWidgetChangedColour) != 0 && !WidgetSameColour(&slot.colour, &widget->mColor))
            {
                std::memcpy(&slot.colour, &widget->mColor, sizeof(slot.colour));
                recoloured = true;
            }
            if (changes != 0)
                widget->mChanges = 0;
            if (!moved && !recoloured)
                continue;
            if (!bytesKept || !WidgetSameColour(&bytesColour, &widget->mColor))
            {
                bytesColour = WidgetColourOf(widget);
                const widgetkit::WidgetColourBytes bytes = geometry.BytesOf(bytesColour);
                std::memcpy(&packed, &bytes, sizeof(packed));
                packedSeen = bytes.a != 0;
                bytesKept = true;
            }
            widgetkit::WidgetVertex* quad = storage + entry.vertex;
            if (!moved)
            {
                // Recoloured where it stands: its four colours written where the lane finds
                // them, its batch's measure kept.
                for (int corner = 0; corner < 4; ++corner)
                    std::memcpy(&quad[corner].r, &packed, sizeof(packed));
                geometry.RecolouredQuad(i, &widget->mColor, packedSeen);
                continue;
            }
            // In three copies of fixed size: one of ten floats became a string move.
            std::memcpy(entry.placement, pose, 4 * sizeof(float));
            std::memcpy(entry.placement + 4, pose + 4, 4 * sizeof(float));
            std::memcpy(entry.placement + 8, pose + 8, 2 * sizeof(float));
            // The widget's colour as it stands, as a quad made again takes it, read from the
            // widget each time: a copy of it read back whole would wait for the copy's stores.
            geometry.MovedQuad(i, &widget->mColor);
            // The pose as read (the same bits as the placement now holds): its position and scale.
            placer.Place(quad, pose + 4, &slot.rect.xMin, packed);
            seen = seen || packedSeen;
            ++placed;
        }
        if (placed != 0)
        {
            float bounds[6];
            placer.Bounds(bounds);
            geometry.MovedQuads(run.run, placed, bounds, seen);
        }
    }
    cache.laneHolds = true;
}

// The lane's placements written back into their slots, for the panel's loop to read.
void UIPanel_LaneGiveBack(WidgetPanelCache& cache)
{
    if (!cache.laneHolds)
        return;
    for (const WidgetLaneEntry& entry : cache.lane)
        std::memcpy(cache.slots[entry.slot].placement, entry.placement, sizeof(entry.placement));
    cache.laneHolds = false;
}

// After a rebuild whose batches hold the vertices: the lane made again when the layout it was
// made for went, or a sprite outside it could join it.
void UIPanel_MakeLane(WidgetPanelCache& cache)
{
    const widgetkit::WidgetPanelGeometry& geometry = cache.geometry;
    const uint64_t layout = geometry.StandingLayout();
    if (layout == 0)
    {
        cache.laneLayout = 0;
        return;
    }
    if (layout == cache.laneLayout && !cache.laneStale)
        return;
    UIPanel_LaneGiveBack(cache);
    cache.lane.clear();
    cache.laneRuns.clear();
    for (size_t at = 0; at < geometry.OrderCount(); ++at)
    {
        const uint32_t i = geometry.OrderedSlot(at);
        uint32_t run = 0, vertex = 0;
        if (i >= cache.slots.size() || !WidgetLaneSprite(cache.slots[i]) || !geometry.QuadPlace(i, &run, &vertex))
            continue;
        const uint32_t entry = uint32_t(cache.lane.size());
        if (cache.laneRuns.empty() || cache.laneRuns.back().run != run)
            cache.laneRuns.push_back(WidgetLaneRun{run, entry, entry});
        WidgetLaneEntry made{&cache.slots[i].transform->GetLocalRotation(), i, vertex, {}};
        std::memcpy(made.placement, cache.slots[i].placement, sizeof(made.placement));
        cache.lane.push_back(made);
        cache.laneRuns.back().end = entry + 1;
    }
    for (const WidgetLaneRun& run : cache.laneRuns)
        std::sort(cache.lane.begin() + run.first, cache.lane.begin() + run.end, [](const WidgetLaneEntry& a, const WidgetLaneEntry& b) { return a.slot < b.slot; });
    cache.laneOthers.clear();
    std::vector<uint8_t> inLane(cache.slots.size(), 0);
    for (const WidgetLaneEntry& entry : cache.lane)
        inLane[entry.slot] = 1;
    for (uint32_t i = 0; i < uint32_t(cache.slots.size()); ++i)
        if (inLane[i] == 0)
            cache.laneOthers.push_back(i);
    cache.laneLayout = layout;
    cache.laneStale = false;
}

// Places the widget when anchored and remakes its quads when its inputs changed since the last
// rebuild.
void UIPanel_UpdateSlot(WidgetRebuild& rebuild, size_t i, UIWidget* widget)
{
    WidgetSlotState& slot = rebuild.cache.slots[i];
    // The widget's own inputs are read only when its setters marked a change (or it has no
    // quads yet, or its anchors place it); a sprite's also when its atlas changed. The rest of
    // the time only its transform is compared.
    const bool look = !slot.made || rebuild.widgetsChanged || slot.anchored;
    int32_t changes = look ? widget->mChanges : 0;
    if (!slot.made)
        changes |= kUIWidgetChangedAll;
    if ((changes & kUIWidgetChangedAnchors) != 0)
        slot.anchored = WidgetAnchored(widget);
    if (slot.anchored)
    {
        UIWidget_UpdateAnchors(widget);
        changes |= widget->mChanges;
    }
    if (look && widget->mChanges != 0)
        widget->mChanges = 0;
    const bool pull = (changes & (kUIWidgetChangedShape | kUIWidgetChangedSource)) != 0 || slot.kind != kWidgetKindSprite || rebuild.atlasesChanged;
    if (slot.kind == kWidgetKindSprite && (changes & kUIWidgetChangedSource) != 0)
        rebuild.sourcesChanged = true;
    if (!pull && slot.made && slot.direct && slot.transform != nullptr && UIPanel_PlaceSprite(rebuild, slot, i, widget, changes))
        return;
    WidgetQuadInputs& in = rebuild.cache.inputs[i];
    WidgetInputsWriter out{in, !slot.made};
    bool drawn = slot.transform != nullptr;
    bool recoloured = false;
    if (drawn)
    {
        if (slot.direct)
        {
            out.Bytes<sizeof(Quaternionf)>(&slot.placement[0], &slot.transform->GetLocalRotation());
            out.Bytes<sizeof(Vector3f)>(&slot.placement[4], &slot.transform->GetLocalPosition());
            out.Bytes<sizeof(Vector3f)>(&slot.placement[7], &slot.transform->GetLocalScale());
        }
        else
        {
            const Matrix4x4f world = slot.transform->GetLocalToWorldMatrix();
            out.Bytes<sizeof(slot.placement)>(slot.placement, world.m_Data);
            out.changed = out.changed || rebuild.moved;
        }
        // A change of colour alone (a fade) recolours the quads already made.
        if ((changes & kUIWidgetChangedColour) != 0)
            recoloured = WidgetTakeBytes<sizeof(KE::Color)>(&slot.colour, &widget->mColor);
        if (pull)
        {
            out.Int(in.depth, widget->mDepth);
            out.Int(in.width, widget->mWidth);
            out.Int(in.height, widget->mHeight);
            out.Int(in.pivot, widget->mPivot);
            if (slot.kind == kWidgetKindSprite)
                drawn = UISprite_Inputs(static_cast<UISprite*>(widget), rebuild.sizes, out);
            else if (slot.kind == kWidgetKindTexture)
                drawn = UITexture_Inputs(static_cast<UITexture*>(widget), rebuild.sizes, out);
            else if (slot.kind == kWidgetKindLabel)
                drawn = UILabel_Inputs(static_cast<UILabel*>(widget), rebuild.font, out);
            else
                drawn = false;
        }
    }
    if (!drawn)
    {
        slot.made = false;
        rebuild.cache.geometry.HideSlot(i);
        return;
    }
    if (!out.changed)
    {
        if (recoloured)
            rebuild.cache.geometry.SetColour(i, WidgetColourOf(widget));
        return;
    }
    slot.made = true;
    KE::Matrix4x4 toWidget;
    if (slot.direct && slot.placement[0] == 0.0f && slot.placement[1] == 0.0f && slot.placement[2] == 0.0f && slot.placement[3] == 1.0f)
    {
        // Unturned, as widgets mostly are: no rotation matrix.
        toWidget = UnturnedToWidget(slot.placement);
    }
    else if (slot.direct)
    {
        const Matrix4x4f local = slot.transform->GetLocalTRSMatrix();
        std::memcpy(&toWidget, &local, sizeof(toWidget));
    }
    else
    {
        KE::Matrix4x4 world;
        std::memcpy(&world, slot.placement, sizeof(world));
        toWidget = KE::Matrix4x4_op_Multiply(rebuild.toPanel, world);
    }
    WidgetQuadsFromInputs(widget, slot, in, rebuild.cache.labels[i], toWidget, rebuild.cache.geometry, i, pull);
}

// Places the anchored widgets and remakes the quads whose inputs changed since the last rebuild.
void UIPanel_UpdateQuads(UIPanel* self, WidgetPanelCache& cache)
{
    ::Transform* panelTransform = WidgetNativeTransform(self);
    if (panelTransform == nullptr)
        return;
    const Matrix4x4f toPanel = panelTransform->GetWorldToLocalMatrix();
    WidgetRebuild rebuild{cache, !cache.placed || std::memcmp(&toPanel, &cache.toPanel, sizeof(toPanel)) != 0, {}, {}, nullptr,
                          cache.changeSerial != s_WidgetChangeSerial, UIPanel_AtlasesChanged(self, cache), false};
    cache.toPanel = toPanel;
    cache.placed = true;
    std::memcpy(&rebuild.toPanel, &toPanel, sizeof(rebuild.toPanel));
    const size_t count = cache.slots.size();
    if (self->mWidgets == nullptr || size_t(self->mWidgets->length) != count)
        return;
    Font* font = cache.hasLabels ? widgetkit::WidgetLabelFont() : nullptr;
    rebuild.font = font;
    const uint32_t generation = font != nullptr ? font->GetTextureGeneration() : 0;
    UIWidget* const* widgets = reinterpret_cast<UIWidget* const*>(self->mWidgets->Elements());
    // The lane first: it holds while the layout it was made for stands, and its sprites touch
    // nothing the others read.
    const bool laneRan = cache.laneLayout != 0 && cache.laneLayout == cache.geometry.StandingLayout() && !rebuild.atlasesChanged &&
                         cache.lane.size() + cache.laneOthers.size() == count && !cache.lane.empty() &&
                         WidgetPoseContiguous(*cache.slots[cache.lane[0].slot].transform);
    if (laneRan)
    {
        // The slots outside the lane (the labels, mostly) are made after it: their widgets,
        // transforms and slots fetched while it runs.
        for (uint32_t i : cache.laneOthers)
        {
            const WidgetSlotState& other = cache.slots[i];
            __builtin_prefetch(&other);
            __builtin_prefetch(&other.placement);
            if (other.transform != nullptr)
            {
                const char* pose = reinterpret_cast<const char*>(&other.transform->GetLocalRotation());
                __builtin_prefetch(pose);
                __builtin_prefetch(pose + 10 * sizeof(float) - 1);
            }
            __builtin_prefetch(&widgets[i]->mColor);
            __builtin_prefetch(&widgets[i]->mChanges);
            __builtin_prefetch(&cache.inputs[i]);
            const WidgetLabelGlyphs& label = cache.labels[i];
            __builtin_prefetch(&label);
            if (!label.shown.empty())
            {
                __builtin_prefetch(label.shown.data());
                __builtin_prefetch(reinterpret_cast<const char*>(label.shown.data() + label.shown.size()) - 1);
            }
        }
        UIPanel_RunLane(rebuild, widgets);
    }
    auto update = [&](size_t i) {
        WidgetSlotState& slot = cache.slots[i];
        // A sprite that could not stand in the lane and now can makes it again.
        const bool laneSprite = WidgetLaneSprite(slot);
        if (!UIPanel_MoveSprite(rebuild, slot, i, widgets[i]) && !UIPanel_RecolourLabel(rebuild, slot, i, widgets[i]))
            UIPanel_UpdateSlot(rebuild, i, widgets[i]);
        if (!laneSprite && WidgetLaneSprite(slot))
            cache.laneStale = true;
    };
    if (laneRan)
    {
        // The rest in the panel's order: the slots outside the lane, and those it left.
        std::vector<uint32_t>& failed = cache.laneFailed;
        std::sort(failed.begin(), failed.end());
        const std::vector<uint32_t>& others = cache.laneOthers;
        size_t o = 0, f = 0;
        while (o < others.size() || f < failed.size())
            update(f == failed.size() || (o < others.size() && others[o] < failed[f]) ? others[o++] : failed[f++]);
        // The lane's copies of the placements the loop wrote; a sprite that no longer stands in
        // the lane makes it again.
        for (uint32_t e : cache.laneFailedEntries)
        {
            WidgetLaneEntry& entry = cache.lane[e];
            const WidgetSlotState& slot = cache.slots[entry.slot];
            std::memcpy(entry.placement, slot.placement, sizeof(entry.placement));
            if (!WidgetLaneSprite(slot))
                cache.laneStale = true;
        }
    }
    else
    {
        // The loop places the lane's sprites too: its copies of their placements are made again.
        UIPanel_LaneGiveBack(cache);
        cache.laneStale = true;
        for (size_t i = 0; i < count; ++i)
        {
            // The widgets and their transforms lie apart in memory: fetch them ahead of their turn.
            if (i + kWidgetPrefetchAhead < count)
            {
                const WidgetSlotState& ahead = cache.slots[i + kWidgetPrefetchAhead];
                if (ahead.transform != nullptr)
                    __builtin_prefetch(&ahead.transform->GetLocalRotation());
                if (rebuild.widgetsChanged)
                    __builtin_prefetch(widgets[i + kWidgetPrefetchAhead]);
            }
            update(i);
        }
    }
    // Marks made during the rebuild (anchors resizing their widgets) were taken by it.
    cache.changeSerial = s_WidgetChangeSerial;
    if (rebuild.sourcesChanged)
        UIPanel_CollectAtlases(self, cache);
    // A label that needed room in the font's atlas cleared it: the labels laid out before it
    // this rebuild hold stale coordinates and are laid out again (their glyphs, used this frame,
    // are kept, so once more settles it).
    for (int pass = 0; font != nullptr && pass < 2 && font->GetTextureGeneration() != generation; ++pass)
    {
        const uint32_t before = font->GetTextureGeneration();
        for (size_t i = 0; i < count; ++i)
            if (cache.slots[i].kind == kWidgetKindLabel)
                UIPanel_UpdateSlot(rebuild, i, widgets[i]);
        if (font->GetTextureGeneration() == before)
            break;
    }
}

// The widget or panel of the game object whose alpha a tween drives.
float TweenAlphaRead(KE::GameObject* go)
{
    if (UIWidget* widget = KE::GameObject_GetComponent<UIWidget>(go))
        return widget->mColor.a;
    if (UIPanel* panel = KE::GameObject_GetComponent<UIPanel>(go))
        return panel->mAlpha;
    return 1.0f;
}

void TweenAlphaWrite(KE::GameObject* go, float alpha)
{
    if (UIWidget* widget = KE::GameObject_GetComponent<UIWidget>(go))
        UIWidget_set_alpha(widget, alpha);
    else if (UIPanel* panel = KE::GameObject_GetComponent<UIPanel>(go))
        panel->mAlpha = alpha;
}

void TweenAlpha_Update(TweenAlpha* self)
{
    self->elapsed += TalvexICall::KyrelEngine_Time::get_deltaTime();
    // Frame steps summed in floats fall a hair short of the duration (50 steps of 0.02 s make
    // 0.99999994 s): such a remainder ends the tween instead of costing one more frame.
    const float share = self->duration > 0.0f && self->elapsed < self->duration * (1.0f - kTweenEndSlack) ? self->elapsed / self->duration : 1.0f;
    KE::GameObject* go = KE::Component_get_gameObject(self);
    if (share >= 1.0f)
    {
        TweenAlphaWrite(go, self->to);
        KE::Behaviour_set_enabled(self, false);
        return;
    }
    TweenAlphaWrite(go, self->from + (self->to - self->from) * share);
}
} // namespace

UIWidgetRect UIWidget_LocalRect(UIWidget* self)
{
    return UIWidgetRectOf(self->mWidth, self->mHeight, self->mPivot);
}

KE::Color UIWidget_get_color(UIWidget* self) { return TalvexSelf(self)->mColor; }
void UIWidget_set_color(UIWidget* self, KE::Color color)
{
    TalvexSelf(self)->mColor = color;
    WidgetMark(self, kUIWidgetChangedColour);
}
float UIWidget_get_alpha(UIWidget* self) { return TalvexSelf(self)->mColor.a; }
void UIWidget_set_alpha(UIWidget* self, float alpha)
{
    TalvexSelf(self)->mColor.a = std::clamp(alpha, 0.0f, 1.0f);
    WidgetMark(self, kUIWidgetChangedColour);
}
int32_t UIWidget_get_depth(UIWidget* self) { return TalvexSelf(self)->mDepth; }
void UIWidget_set_depth(UIWidget* self, int32_t depth)
{
    TalvexSelf(self)->mDepth = depth;
    WidgetMark(self, kUIWidgetChangedShape);
}
int32_t UIWidget_get_width(UIWidget* self) { return TalvexSelf(self)->mWidth; }
void UIWidget_set_width(UIWidget* self, int32_t width)
{
    TalvexSelf(self)->mWidth = std::max(0, width);
    WidgetMark(self, kUIWidgetChangedShape);
}
int32_t UIWidget_get_height(UIWidget* self) { return TalvexSelf(self)->mHeight; }
void UIWidget_set_height(UIWidget* self, int32_t height)
{
    TalvexSelf(self)->mHeight = std::max(0, height);
    WidgetMark(self, kUIWidgetChangedShape);
}
int32_t UIWidget_get_pivot(UIWidget* self) { return TalvexSelf(self)->mPivot; }
void UIWidget_set_pivot(UIWidget* self, int32_t pivot)
{
    if (pivot < kUIPivotTopLeft || pivot > kUIPivotBottomRight)
        TalvexRaiseArgumentOutOfRange("pivot", "The pivot is one of the nine UIWidget.Pivot values.");
    TalvexSelf(self)->mPivot = pivot;
    WidgetMark(self, kUIWidgetChangedShape);
}

void UIWidget_SetAnchor(UIWidget* self, KE::GameObject* target, int32_t left, int32_t bottom, int32_t right, int32_t top)
{
    TalvexSelf(self);
    KE::Transform* transform = KE::Object_op_Implicit(target) ? KE::GameObject_get_transform(target) : nullptr;
    UIAnchorPoint* anchors[4] = {self->leftAnchor, self->bottomAnchor, self->rightAnchor, self->topAnchor};
    const int32_t offsets[4] = {left, bottom, right, top};
    const float relatives[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        anchors[i]->target = transform;
        anchors[i]->relative = relatives[i];
        anchors[i]->absolute = offsets[i];
    }
    WidgetMark(self, kUIWidgetChangedAnchors);
}

UIAtlas* UISprite_get_atlas(UISprite* self) { return TalvexSelf(self)->mAtlas; }
void UISprite_set_atlas(UISprite* self, UIAtlas* atlas)
{
    TalvexSelf(self)->mAtlas = atlas;
    WidgetMark(self, kUIWidgetChangedSource);
}
TalvexString* UISprite_get_spriteName(UISprite* self) { return TalvexSelf(self)->mSpriteName; }
void UISprite_set_spriteName(UISprite* self, TalvexString* name)
{
    TalvexSelf(self)->mSpriteName = name;
    WidgetMark(self, kUIWidgetChangedSource);
}

void UIAtlas_AddSprite(UIAtlas* self, TalvexString* name, int32_t x, int32_t y, int32_t width, int32_t height)
{
    TalvexSelf(self);
    if (name == nullptr)
        TalvexRaiseArgumentNull("name");
    if (x < 0 || y < 0 || width <= 0 || height <= 0)
        TalvexRaiseArgument("A sprite is a rectangle of positive size inside its atlas.", "width");
    if (self->spriteList == nullptr)
        self->spriteList = TalvexList_New<UISpriteData*>();
    UISpriteData* sprite = TalvexNew<UISpriteData>(TalvexClassOf<UISpriteData>());
    sprite->name = name;
    sprite->x = x;
    sprite->y = y;
    sprite->width = width;
    sprite->height = height;
    TalvexList_Add(self->spriteList, sprite);
}

UISpriteData* UIAtlas_GetSprite(UIAtlas* self, TalvexString* name)
{
    TalvexSelf(self);
    if (name == nullptr || self->spriteList == nullptr)
        return nullptr;
    const int32_t count = TalvexList_get_Count(self->spriteList);
    for (int32_t i = 0; i < count; ++i)
    {
        UISpriteData* sprite = TalvexList_get_Item(self->spriteList, i);
        if (sprite != nullptr && TalvexString_Equals(sprite->name, name))
            return sprite;
    }
    return nullptr;
}

KE::Texture* UITexture_get_mainTexture(UITexture* self) { return TalvexSelf(self)->mTexture; }
void UITexture_set_mainTexture(UITexture* self, KE::Texture* texture)
{
    TalvexSelf(self)->mTexture = texture;
    WidgetMark(self, kUIWidgetChangedSource);
}

TalvexString* UILabel_get_text(UILabel* self) { return TalvexSelf(self)->mText; }
void UILabel_set_text(UILabel* self, TalvexString* text)
{
    TalvexSelf(self)->mText = text;
    WidgetMark(self, kUIWidgetChangedSource);
}
int32_t UILabel_get_fontSize(UILabel* self) { return TalvexSelf(self)->mFontSize; }
void UILabel_set_fontSize(UILabel* self, int32_t size)
{
    if (size <= 0)
        TalvexRaiseArgumentOutOfRange("fontSize", "The font size is a positive number of pixels.");
    TalvexSelf(self)->mFontSize = size;
    WidgetMark(self, kUIWidgetChangedSource);
}

float UIPanel_get_alpha(UIPanel* self) { return TalvexSelf(self)->mAlpha; }
void UIPanel_set_alpha(UIPanel* self, float alpha) { TalvexSelf(self)->mAlpha = std::clamp(alpha, 0.0f, 1.0f); }
int32_t UIPanel_get_depth(UIPanel* self) { return TalvexSelf(self)->mDepth; }
void UIPanel_set_depth(UIPanel* self, int32_t depth) { TalvexSelf(self)->mDepth = depth; }

void UIPanel_Refresh(UIPanel* self)
{
    TalvexSelf(self);
    KE::GameObject* go = KE::Component_get_gameObject(self);
    const int32_t goID = KE::Object_GetInstanceID(go);
    self->mDrawnGameObjectID = goID;
    WidgetPanelCache& cache = WidgetPanelCaches()[goID];
    // The meshes hold the vertices: this rebuild writes them where they lie, unless the drawing
    // lost them, when every widget is made again.
    if (cache.geometry.HeldByBatches() && !widgetkit::OpenPanelStorage(goID, cache.batches, cache.geometry))
    {
        cache.geometry.LoseBatches();
        for (WidgetSlotState& slot : cache.slots)
            slot.made = false;
    }
    cache.geometry.SetPanelAlpha(self->mAlpha);
    if (self->mAlpha > 0.0f)
    {
        if (cache.generation != s_WidgetHierarchyGeneration || self->mWidgets == nullptr)
            UIPanel_Gather(self, go, cache);
        UIPanel_UpdateQuads(self, cache);
    }
    const bool changed = cache.geometry.BuildRuns(cache.batches);
    // What the engine's meshes hold already is handed over again only when it changed or the
    // drawing was lost meanwhile.
    ::Transform* panelTransform = WidgetNativeTransform(self);
    if (changed || !cache.submitted || cache.depth != self->mDepth || panelTransform == nullptr ||
        !widgetkit::PanelDrawingCurrent(*panelTransform->GetGameObject(), cache.batches.size()))
        widgetkit::SubmitPanelBatches(goID, cache.batches, &cache.geometry, self->mDepth);
    cache.submitted = true;
    cache.depth = self->mDepth;
    UIPanel_MakeLane(cache);
}

TweenAlpha* TweenAlpha_Begin(KE::GameObject* go, float duration, float alpha)
{
    if (!KE::Object_op_Implicit(go))
        TalvexRaiseArgumentNull("go");
    TweenAlpha* tween = KE::GameObject_GetComponent<TweenAlpha>(go);
    if (tween == nullptr)
        tween = KE::GameObject_AddComponent<TweenAlpha>(go);
    tween->from = TweenAlphaRead(go);
    tween->to = alpha;
    tween->duration = duration;
    tween->elapsed = 0.0f;
    if (!(duration > 0.0f))
    {
        TweenAlphaWrite(go, alpha);
        KE::Behaviour_set_enabled(tween, false);
        return tween;
    }
    KE::Behaviour_set_enabled(tween, true);
    return tween;
}

KE::GameObject* NGUITools_AddChild(KE::GameObject* parent, KE::GameObject* prefab)
{
    KE::GameObject* child = KE::Object_op_Implicit(prefab) ? TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab)) : KE::GameObject_New(TalvexStringNew("GameObject"));
    if (child != nullptr && KE::Object_op_Implicit(parent))
    {
        KE::Transform* transform = KE::GameObject_get_transform(child);
        KE::Transform_SetParent(transform, KE::GameObject_get_transform(parent), false);
        KE::Transform_set_localPosition(transform, KE::Vector3{0.0f, 0.0f, 0.0f});
        KE::Transform_set_localRotation(transform, KE::Quaternion_get_identity());
        KE::Transform_set_localScale(transform, KE::Vector3{1.0f, 1.0f, 1.0f});
        KE::GameObject_set_layer(child, KE::GameObject_get_layer(parent));
    }
    return child;
}

TALVEX_CLASS(UIRoot, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UIRoot", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(manualWidth, kTalvexFieldPublic);
    TALVEX_FIELD(manualHeight, kTalvexFieldPublic);
    TALVEX_METHOD("Update", UIRoot_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(UISpriteData, TalvexObject, "Assembly-CSharp", "", "UISpriteData", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(name, kTalvexFieldPublic);
    TALVEX_FIELD(x, kTalvexFieldPublic);
    TALVEX_FIELD(y, kTalvexFieldPublic);
    TALVEX_FIELD(width, kTalvexFieldPublic);
    TALVEX_FIELD(height, kTalvexFieldPublic);
}

TALVEX_CLASS(UIAtlas, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UIAtlas", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(texture, kTalvexFieldPublic);
    TALVEX_FIELD(spriteList, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(UIAtlas_ctor);
    TALVEX_METHOD("AddSprite", UIAtlas_AddSprite, kTalvexMethodPublic);
    TALVEX_METHOD("GetSprite", UIAtlas_GetSprite, kTalvexMethodPublic);
}

TALVEX_CLASS(UIAnchorPoint, TalvexObject, "Assembly-CSharp", "", "UIAnchorPoint", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(relative, kTalvexFieldPublic);
    TALVEX_FIELD(absolute, kTalvexFieldPublic);
}

TALVEX_CLASS(UIWidget, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UIWidget", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mColor, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(mDepth, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(mWidth, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(mHeight, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(mPivot, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(leftAnchor, kTalvexFieldPublic);
    TALVEX_FIELD(rightAnchor, kTalvexFieldPublic);
    TALVEX_FIELD(bottomAnchor, kTalvexFieldPublic);
    TALVEX_FIELD(topAnchor, kTalvexFieldPublic);
    TALVEX_FIELD(mChanges, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(UIWidget_ctor);
    TALVEX_METHOD("OnEnable", UIWidget_HierarchyMessage, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", UIWidget_HierarchyMessage, kTalvexMethodPrivate);
    TALVEX_METHOD("OnTransformParentChanged", UIWidget_HierarchyMessage, kTalvexMethodPrivate);
    TALVEX_METHOD("get_color", UIWidget_get_color, kTalvexMethodPublic);
    TALVEX_METHOD("set_color", UIWidget_set_color, kTalvexMethodPublic);
    TALVEX_METHOD("get_alpha", UIWidget_get_alpha, kTalvexMethodPublic);
    TALVEX_METHOD("set_alpha", UIWidget_set_alpha, kTalvexMethodPublic);
    TALVEX_METHOD("get_depth", UIWidget_get_depth, kTalvexMethodPublic);
    TALVEX_METHOD("set_depth", UIWidget_set_depth, kTalvexMethodPublic);
    TALVEX_METHOD("get_width", UIWidget_get_width, kTalvexMethodPublic);
    TALVEX_METHOD("set_width", UIWidget_set_width, kTalvexMethodPublic);
    TALVEX_METHOD("get_height", UIWidget_get_height, kTalvexMethodPublic);
    TALVEX_METHOD("set_height", UIWidget_set_height, kTalvexMethodPublic);
    TALVEX_METHOD("get_pivot", UIWidget_get_pivot, kTalvexMethodPublic);
    TALVEX_METHOD("set_pivot", UIWidget_set_pivot, kTalvexMethodPublic);
    TALVEX_METHOD("SetAnchor", UIWidget_SetAnchor, kTalvexMethodPublic);
}

TALVEX_CLASS(UISprite, UIWidget, "Assembly-CSharp", "", "UISprite", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mAtlas, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(mSpriteName, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(mFound, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mFoundAtlas, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mFoundInList, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mFoundListVersion, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mFoundName, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("get_atlas", UISprite_get_atlas, kTalvexMethodPublic);
    TALVEX_METHOD("set_atlas", UISprite_set_atlas, kTalvexMethodPublic);
    TALVEX_METHOD("get_spriteName", UISprite_get_spriteName, kTalvexMethodPublic);
    TALVEX_METHOD("set_spriteName", UISprite_set_spriteName, kTalvexMethodPublic);
}

TALVEX_CLASS(UITexture, UIWidget, "Assembly-CSharp", "", "UITexture", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mTexture, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_METHOD("get_mainTexture", UITexture_get_mainTexture, kTalvexMethodPublic);
    TALVEX_METHOD("set_mainTexture", UITexture_set_mainTexture, kTalvexMethodPublic);
}

TALVEX_CLASS(UILabel, UIWidget, "Assembly-CSharp", "", "UILabel", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mText, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(mFontSize, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(mGlyphs, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mRenderedText, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mRenderedSize, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mRenderedGeneration, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mLayoutSerial, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mTextWidth, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mTextHeight, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(UILabel_ctor);
    TALVEX_METHOD("get_text", UILabel_get_text, kTalvexMethodPublic);
    TALVEX_METHOD("set_text", UILabel_set_text, kTalvexMethodPublic);
    TALVEX_METHOD("get_fontSize", UILabel_get_fontSize, kTalvexMethodPublic);
    TALVEX_METHOD("set_fontSize", UILabel_set_fontSize, kTalvexMethodPublic);
}

TALVEX_CLASS(UIPanel, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UIPanel", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mAlpha, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(mDrawnGameObjectID, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mWidgets, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mAtlases, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mDepth, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(UIPanel_ctor);
    TALVEX_METHOD("LateUpdate", UIPanel_LateUpdate, kTalvexMethodPrivate);
    TALVEX_METHOD("OnEnable", UIPanel_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnTransformParentChanged", UIPanel_HierarchyMessage, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", UIPanel_OnDisable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDestroy", UIPanel_OnDestroy, kTalvexMethodPrivate);
    TALVEX_METHOD("get_alpha", UIPanel_get_alpha, kTalvexMethodPublic);
    TALVEX_METHOD("set_alpha", UIPanel_set_alpha, kTalvexMethodPublic);
    TALVEX_METHOD("get_depth", UIPanel_get_depth, kTalvexMethodPublic);
    TALVEX_METHOD("set_depth", UIPanel_set_depth, kTalvexMethodPublic);
    TALVEX_METHOD("Refresh", UIPanel_Refresh, kTalvexMethodPublic);
}

TALVEX_CLASS(UITweener, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UITweener", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_FIELD(duration, kTalvexFieldPublic);
    TALVEX_FIELD(elapsed, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
}

TALVEX_CLASS(TweenAlpha, UITweener, "Assembly-CSharp", "", "TweenAlpha", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(from, kTalvexFieldPublic);
    TALVEX_FIELD(to, kTalvexFieldPublic);
    TALVEX_METHOD("Update", TweenAlpha_Update, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Begin", TweenAlpha_Begin, kTalvexMethodPublic);
}

TALVEX_CLASS(NGUITools, TalvexObject, "Assembly-CSharp", "", "NGUITools", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_METHOD("AddChild", NGUITools_AddChild, kTalvexMethodPublic);
}

// KyrelEngine.RectTransform, DrivenRectTransformTracker and RectTransformUtility: the corner,
// inset and size geometry, the screen-point conversions and the layout flips.
#include "scripting/engine/Canvas.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Delegates.h"

namespace KyrelEngine
{
namespace
{
// Works out rectangle corners, sizes and insets, turns screen points into world and local points,
// and mirrors or transposes layouts. Most setters follow one pattern: read a Vector2, replace the
// component of one axis (0 is x, 1 is y) through Get and With, and write the whole vector back.
// Screen conversion is a chain in which the local point comes from the world point, and the world
// point from a ray cast at the rectangle's plane. Shared state is the reapply delegate and the
// utility's corner array, both kept in runtime statics. The records at the end bind the functions
// to their managed names.
RectTransformStatics* RectTransformStaticsOf()
{
    return TalvexStaticsOf<RectTransformStatics, RectTransform>();
}

// Runs the utility's static constructor before its members, as the runtime would.
RectTransformUtilityStatics* UtilityStatics()
{
    return TalvexStaticsOf<RectTransformUtilityStatics, RectTransformUtility>();
}

// Fills s_Corners once, with room for the corners of one rectangle. It is registered in the
// RectTransformUtility record below, which is how UtilityStatics gets it run.
void RectTransformUtility_cctor()
{
    UtilityStatics()->s_Corners = TalvexArrayNewOf<Vector3>(4);
}

// Null and short arrays are treated alike: the message is logged and false returned, so callers
// leave before writing any element. Longer arrays pass.
bool HasFourCorners(TalvexArrayOf<Vector3>* corners, const char* message)
{
    if (corners != nullptr && corners->length >= 4)
        return true;
    Debug_LogError(TalvexStringNew(message));
    return false;
}

// The value arrives as a copy, so taking its address for the indexer touches no caller's data.
float Get(Vector2 value, int32_t axis)
{
    return Vector2_get_Item(&value, axis);
}

// Changes one component of a copy and returns it, so a setter can be given a full vector whose
// other axis is kept: With({3, 4}, 1, 9) gives {3, 9}.
Vector2 With(Vector2 value, int32_t axis, float component)
{
    Vector2_set_Item(&value, axis, component);
    return value;
}

Vector2 Transposed(Vector2 input)
{
    return Vector2{input.y, input.x};
}

// Children always flip their positioning along with their own layout.
template<typename Flip>
void FlipChildren(RectTransform* rect, Flip flip)
{
    // A child that is not a RectTransform is passed over together with everything below it, since
    // the descent happens inside flip.
    for (int32_t i = 0; i < Transform_get_childCount(rect); ++i)
    {
        RectTransform* child = TalvexAs<RectTransform>(Transform_GetChild(rect, i));
        if (child != nullptr)
            flip(child);
    }
}
} // namespace

// Combining returns the resulting delegate, so it has to be stored back in the static field before
// later sends can reach the new handler.
void RectTransform_add_reapplyDrivenProperties(RectTransformReapplyDrivenProperties* value)
{
    RectTransformStatics* statics = RectTransformStaticsOf();
    statics->reapplyDrivenProperties =
        TalvexCast<RectTransformReapplyDrivenProperties>(TalvexDelegateCombine(statics->reapplyDrivenProperties, value));
}

void RectTransform_remove_reapplyDrivenProperties(RectTransformReapplyDrivenProperties* value)
{
    RectTransformStatics* statics = RectTransformStaticsOf();
    statics->reapplyDrivenProperties =
        TalvexCast<RectTransformReapplyDrivenProperties>(TalvexDelegateRemove(statics->reapplyDrivenProperties, value));
}

// Reads the field once into a local, so the null test and the call see the same delegate. With no
// handler registered nothing is called.
void RectTransform_SendReapplyDrivenProperties(RectTransform* driven)
{
    if (RectTransformReapplyDrivenProperties* handlers = RectTransformStaticsOf()->reapplyDrivenProperties)
        TalvexInvokeDelegate<void>(handlers, driven);
}

// Clockwise from the bottom-left corner; elements past the fourth stay as they are.
void RectTransform_GetLocalCorners(RectTransform* self, TalvexArrayOf<Vector3>* fourCornersArray)
{
    if (!HasFourCorners(fourCornersArray, "GetLocalCorners needs an array of at least four elements."))
        return;
    // The rect is relative to the pivot. With minimum (-50, -20), width 100 and height 40, the
    // elements become (-50, -20), (-50, 20), (50, 20) and (50, -20), each with z at 0.
    Rect rect = RectTransform_get_rect(self);
    const float x = rect.m_XMin, y = rect.m_YMin, xMax = rect.m_XMin + rect.m_Width, yMax = rect.m_YMin + rect.m_Height;
    TalvexArraySet(fourCornersArray, 0, Vector3{x, y, 0.0f});
    TalvexArraySet(fourCornersArray, 1, Vector3{x, yMax, 0.0f});
    TalvexArraySet(fourCornersArray, 2, Vector3{xMax, yMax, 0.0f});
    TalvexArraySet(fourCornersArray, 3, Vector3{xMax, y, 0.0f});
}

void RectTransform_GetWorldCorners(RectTransform* self, TalvexArrayOf<Vector3>* fourCornersArray)
{
    // Checked here although GetLocalCorners checks again: the logged message then names the method
    // that was called, and the loop below cannot index a null or short array.
    if (!HasFourCorners(fourCornersArray, "GetWorldCorners needs an array of at least four elements."))
        return;
    // The caller's array doubles as the work buffer. It first receives the local corners, then
    // each element is read, transformed and overwritten in place, which keeps the corner order and
    // needs no second array.
    RectTransform_GetLocalCorners(self, fourCornersArray);
    Transform* transform = Component_get_transform(self);
    for (int32_t i = 0; i < 4; ++i)
        TalvexArraySet(fourCornersArray, i, Transform_TransformPoint(transform, TalvexArrayGet(fourCornersArray, i)));
}

// Anchored to one edge of the parent, `size` long on that axis and `inset` in from the edge,
// whatever the pivot.
void RectTransform_SetInsetAndSizeFromParentEdge(RectTransform* self, int32_t edge, float inset, float size)
{
    // Top and Bottom select the vertical axis; any other value is handled as horizontal.
    const int32_t axis = edge == Edge_Top || edge == Edge_Bottom ? 1 : 0;
    const bool far = edge == Edge_Right || edge == Edge_Top;
    const float anchor = far ? 1.0f : 0.0f;
    // Both anchors get the same value on this axis, which removes any stretching with the parent.
    // That is why sizeDelta can then be set to the plain size. The other axis keeps its anchors.
    RectTransform_set_anchorMin(self, With(RectTransform_get_anchorMin(self), axis, anchor));
    RectTransform_set_anchorMax(self, With(RectTransform_get_anchorMax(self), axis, anchor));
    RectTransform_set_sizeDelta(self, With(RectTransform_get_sizeDelta(self), axis, size));
    Vector2 position = RectTransform_get_anchoredPosition(self);
    const float pivot = Get(RectTransform_get_pivot(self), axis);
    // The anchored position runs from the anchor to the pivot, so the pivot's share of the size is
    // added to the inset. With inset 10, size 100 and pivot 0.25, a near edge gives 0.25 * 100 +
    // 10 = 35. A far edge counts backwards from the anchor: -10 - 0.75 * 100 = -85, which leaves
    // the rectangle's far side 10 short of the parent's.
    RectTransform_set_anchoredPosition(self, With(position, axis, far ? -inset - (1.0f - pivot) * size : pivot * size + inset));
}

// The actual size on an axis is the parent's size times the anchor spread, plus sizeDelta, and
// this solves for sizeDelta. For a parent of 400, a spread of 0.5 and a wanted size of 150, it
// writes 150 - 200 = -50. Anchors and position are not written.
void RectTransform_SetSizeWithCurrentAnchors(RectTransform* self, int32_t axis, float size)
{
    Vector2 sizeDelta = RectTransform_get_sizeDelta(self);
    const Vector2 parentSize = RectTransform_GetParentSize(self);
    const float spread = Get(RectTransform_get_anchorMax(self), axis) - Get(RectTransform_get_anchorMin(self), axis);
    RectTransform_set_sizeDelta(self, With(sizeDelta, axis, size - Get(parentSize, axis) * spread));
}

// A parent that is absent or not a RectTransform counts as zero size, so SetSizeWithCurrentAnchors
// then writes the requested size unchanged.
Vector2 RectTransform_GetParentSize(RectTransform* self)
{
    RectTransform* parent = TalvexAs<RectTransform>(Transform_get_parent(self));
    if (!Object_op_Implicit(parent))
        return Vector2{0.0f, 0.0f};
    Rect rect = RectTransform_get_rect(parent);
    return Rect_get_size(&rect);
}

bool RectTransformUtility_RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
{
    UtilityStatics();
    return TalvexICall::KyrelEngine_RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(rect, &screenPoint, cam);
}

Vector2 RectTransformUtility_PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    UtilityStatics();
    // The internal call delivers its result through this pointer argument instead of returning it.
    Vector2 output{};
    TalvexICall::KyrelEngine_RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(&point, elementTransform, canvas, &output);
    return output;
}

Rect RectTransformUtility_PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    UtilityStatics();
    return TalvexICall::KyrelEngine_RectTransformUtility::PixelAdjustRect(rectTransform, canvas);
}

// Without a camera: straight along +z from 100 units before the z = 0 plane.
Ray RectTransformUtility_ScreenPointToRay(Camera* cam, Vector2 screenPos)
{
    UtilityStatics();
    if (Object_op_Inequality(cam, nullptr))
        return Camera_ScreenPointToRay(cam, Vector3{screenPos.x, screenPos.y, 0.0f});
    // Here the screen coordinates serve directly as world x and y, so the callers below need no
    // separate path for a null camera.
    return Ray{Vector3{screenPos.x, screenPos.y, -100.0f}, Vector3{0.0f, 0.0f, 1.0f}};
}

// Returns whether the ray meets the plane the rectangle lies in, not whether the point is within
// its edges; RectangleContainsScreenPoint is the call for that. On false, worldPoint is zero.
bool RectTransformUtility_ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint)
{
    UtilityStatics();
    worldPoint = Vector3{0.0f, 0.0f, 0.0f};
    const Ray ray = RectTransformUtility_ScreenPointToRay(cam, screenPoint);
    // The plane passes through the transform's position, and its normal is the rectangle's local
    // -z turned into world space. Width and height play no part.
    Plane plane = Plane_New(Quaternion_op_Multiply(Transform_get_rotation(rect), Vector3{0.0f, 0.0f, -1.0f}), Transform_get_position(rect));
    float enter = 0.0f;
    // On a hit, enter holds the distance along the ray. Without a camera, screen point (30, 40)
    // and an unrotated rectangle at z = 0 give an enter of 100 and the world point (30, 40, 0).
    if (!Plane_Raycast(&plane, ray, enter))
        return false;
    Ray hit = ray;
    worldPoint = Ray_GetPoint(&hit, enter);
    return true;
}

bool RectTransformUtility_ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint)
{
    UtilityStatics();
    localPoint = Vector2{0.0f, 0.0f};
    Vector3 worldPoint{};
    if (!RectTransformUtility_ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, worldPoint))
        return false;
    // Brings the hit into the rectangle's own space, where (0, 0) is the transform's position. The
    // hit lies in the rectangle's plane, so dropping z loses nothing beyond rounding.
    const Vector3 local = Transform_InverseTransformPoint(rect, worldPoint);
    localPoint = Vector2{local.x, local.y};
    return true;
}

// Mirrors the layout along one axis, horizontally for 0 and vertically for 1. With keepPositioning
// the rectangle's own change is limited to its pivot; anchors and anchored position stay. A null
// rect is ignored.
void RectTransformUtility_FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    UtilityStatics();
    if (Object_op_Equality(rect, nullptr))
        return;
    if (recursive)
        FlipChildren(rect, [axis](RectTransform* child) { RectTransformUtility_FlipLayoutOnAxis(child, axis, false, true); });
    const Vector2 pivot = RectTransform_get_pivot(rect);
    RectTransform_set_pivot(rect, With(pivot, axis, 1.0f - Get(pivot, axis)));
    if (keepPositioning)
        return;
    const Vector2 position = RectTransform_get_anchoredPosition(rect);
    // The offset is measured from the anchors, which are mirrored below, so its mirror image is
    // the same distance with the opposite sign.
    RectTransform_set_anchoredPosition(rect, With(position, axis, -Get(position, axis)));
    Vector2 anchorMin = RectTransform_get_anchorMin(rect);
    Vector2 anchorMax = RectTransform_get_anchorMax(rect);
    // Saved because the next line overwrites the minimum that the new maximum is built from. The
    // two trade places so that the minimum stays the smaller: 0.1 and 0.4 become 0.6 and 0.9.
    const float t = Get(anchorMin, axis);
    anchorMin = With(anchorMin, axis, 1.0f - Get(anchorMax, axis));
    anchorMax = With(anchorMax, axis, 1.0f - t);
    RectTransform_set_anchorMin(rect, anchorMin);
    RectTransform_set_anchorMax(rect, anchorMax);
}

// Swaps the horizontal and vertical layout by exchanging x and y in each property. Anchored
// position and anchors are left alone under keepPositioning, while pivot and sizeDelta are swapped
// either way.
void RectTransformUtility_FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    UtilityStatics();
    if (Object_op_Equality(rect, nullptr))
        return;
    if (recursive)
        FlipChildren(rect, [](RectTransform* child) { RectTransformUtility_FlipLayoutAxes(child, false, true); });
    RectTransform_set_pivot(rect, Transposed(RectTransform_get_pivot(rect)));
    // Unlike a mirror on one axis, exchanging the axes also exchanges width and height, so the
    // size has to follow.
    RectTransform_set_sizeDelta(rect, Transposed(RectTransform_get_sizeDelta(rect)));
    if (keepPositioning)
        return;
    RectTransform_set_anchoredPosition(rect, Transposed(RectTransform_get_anchoredPosition(rect)));
    RectTransform_set_anchorMin(rect, Transposed(RectTransform_get_anchorMin(rect)));
    RectTransform_set_anchorMax(rect, Transposed(RectTransform_get_anchorMax(rect)));
}

namespace
{
// Value-typed forms for the member records.
void RectTransform_GetRect(RectTransform* self, Rect& value) { RectTransform_INTERNAL_get_rect(self, &value); }
Vector2 RectTransformUtility_GetTransposed(Vector2 input) { return Transposed(input); }
bool RectTransformUtility_ToWorld(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint)
{
    return RectTransformUtility_ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, worldPoint);
}
bool RectTransformUtility_ToLocal(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint)
{
    return RectTransformUtility_ScreenPointToLocalPointInRectangle(rect, screenPoint, cam, localPoint);
}
} // namespace

using ReapplyDrivenPropertiesMembers = TalvexDelegateMembers<RectTransformReapplyDrivenProperties, void, RectTransform*>;
// The member alias above fixes the signature as one RectTransform and no result, which the
// invocation in SendReapplyDrivenProperties has to match.
TALVEX_CLASS(RectTransformReapplyDrivenProperties, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine", "RectTransform+ReapplyDrivenProperties",
             kSealedClass)
{
    TALVEX_DELEGATE_MEMBERS(ReapplyDrivenPropertiesMembers);
}

TALVEX_CLASS(RectTransform, Transform, KYREL_ENGINE_IMAGE, "KyrelEngine", "RectTransform", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(RectTransformStatics);
    // The field itself is private; handlers are registered through the public add and remove
    // methods below.
    TALVEX_STATIC_FIELD(RectTransformStatics, reapplyDrivenProperties, kTalvexFieldPrivate);
    TALVEX_METHOD("get_rect", RectTransform_get_rect, kTalvexMethodPublic);
    TALVEX_METHOD("INTERNAL_get_rect", RectTransform_GetRect, kTalvexMethodPrivate);
    TALVEX_METHOD("get_anchorMin", RectTransform_get_anchorMin, kTalvexMethodPublic);
    TALVEX_METHOD("set_anchorMin", RectTransform_set_anchorMin, kTalvexMethodPublic);
    TALVEX_METHOD("get_anchorMax", RectTransform_get_anchorMax, kTalvexMethodPublic);
    TALVEX_METHOD("set_anchorMax", RectTransform_set_anchorMax, kTalvexMethodPublic);
    TALVEX_METHOD("get_anchoredPosition", RectTransform_get_anchoredPosition, kTalvexMethodPublic);
    TALVEX_METHOD("set_anchoredPosition", RectTransform_set_anchoredPosition, kTalvexMethodPublic);
    TALVEX_METHOD("get_sizeDelta", RectTransform_get_sizeDelta, kTalvexMethodPublic);
    TALVEX_METHOD("set_sizeDelta", RectTransform_set_sizeDelta, kTalvexMethodPublic);
    TALVEX_METHOD("get_pivot", RectTransform_get_pivot, kTalvexMethodPublic);
    TALVEX_METHOD("set_pivot", RectTransform_set_pivot, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("add_reapplyDrivenProperties", RectTransform_add_reapplyDrivenProperties, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("remove_reapplyDrivenProperties", RectTransform_remove_reapplyDrivenProperties, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SendReapplyDrivenProperties", RectTransform_SendReapplyDrivenProperties, kTalvexMethodPrivate);
    TALVEX_METHOD("GetLocalCorners", RectTransform_GetLocalCorners, kTalvexMethodPublic);
    TALVEX_METHOD("GetWorldCorners", RectTransform_GetWorldCorners, kTalvexMethodPublic);
    TALVEX_METHOD("SetInsetAndSizeFromParentEdge", RectTransform_SetInsetAndSizeFromParentEdge, kTalvexMethodPublic);
    TALVEX_METHOD("SetSizeWithCurrentAnchors", RectTransform_SetSizeWithCurrentAnchors, kTalvexMethodPublic);
    TALVEX_METHOD("GetParentSize", RectTransform_GetParentSize, kTalvexMethodPrivate);
}

// Registered as a value type, unlike the class records around it.
TALVEX_VALUE_TYPE_CLASS(DrivenRectTransformTracker, KYREL_ENGINE_IMAGE, "KyrelEngine", "DrivenRectTransformTracker", kValueClass)
{
    TALVEX_METHOD("Add", DrivenRectTransformTracker_Add, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", DrivenRectTransformTracker_Clear, kTalvexMethodPublic);
}

TALVEX_CLASS(RectTransformUtility, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "RectTransformUtility", kSealedClass)
{
    TALVEX_STATIC_FIELDS(RectTransformUtilityStatics);
    TALVEX_STATIC_FIELD(RectTransformUtilityStatics, s_Corners, kTalvexFieldPrivate);
    // Ties the allocation of s_Corners to the first use of the statics.
    TALVEX_STATIC_CONSTRUCTOR(RectTransformUtility_cctor);
    TALVEX_STATIC_METHOD("RectangleContainsScreenPoint", RectTransformUtility_RectangleContainsScreenPoint, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("PixelAdjustPoint", RectTransformUtility_PixelAdjustPoint, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("PixelAdjustRect", RectTransformUtility_PixelAdjustRect, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ScreenPointToWorldPointInRectangle", RectTransformUtility_ToWorld, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ScreenPointToLocalPointInRectangle", RectTransformUtility_ToLocal, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ScreenPointToRay", RectTransformUtility_ScreenPointToRay, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FlipLayoutOnAxis", RectTransformUtility_FlipLayoutOnAxis, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FlipLayoutAxes", RectTransformUtility_FlipLayoutAxes, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetTransposed", RectTransformUtility_GetTransposed, kTalvexMethodPrivate);
}
} // namespace KyrelEngine

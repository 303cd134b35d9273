// KyrelEngine.Rect, Bounds, Ray and Plane: the members that are not inline.
#include "scripting/engine/Maths.h"

namespace KyrelEngine
{
// Tells equality by value. UnboxExactly gives null when other can't be read as a Rect; that test
// comes first, and && stops there, so the field reads never touch a null pointer. The four fields
// are then compared with FloatEquals, ending at the first that differs.
bool Rect_Equals(Rect* self, TalvexObject* other)
{
    const Rect* value = UnboxExactly<Rect>(other);
    return value != nullptr && FloatEquals(self->m_XMin, value->m_XMin) && FloatEquals(self->m_YMin, value->m_YMin) &&
           FloatEquals(self->m_Width, value->m_Width) && FloatEquals(self->m_Height, value->m_Height);
}

// FormatSingles gets the address of m_XMin and a count of 4, so it reads four floats in a row.
// This relies on m_XMin, m_YMin, m_Width and m_Height lying next to each other in that order;
// moving one would print values under the wrong label. For 1, 2, 3 and 4.5 the text is "(x:1.00,
// y:2.00, width:3.00, height:4.50)" where the decimal separator is a point.
TalvexString* Rect_ToString(Rect* self)
{
    return FormatSingles("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", &self->m_XMin, 4);
}

// Vector3_Equals takes an object, so each vector of the other value is boxed before it is
// compared. The extents are boxed only when the centres already match, so one call makes at most
// two boxes. A null from UnboxExactly ends the test before anything is read.
bool Bounds_Equals(Bounds* self, TalvexObject* other)
{
    Bounds* value = UnboxExactly<Bounds>(other);
    return value != nullptr && Vector3_Equals(&self->m_Center, TalvexBox<Vector3>(value->m_Center)) &&
           Vector3_Equals(&self->m_Extents, TalvexBox<Vector3>(value->m_Extents));
}

namespace
{
// Shared by the ToString functions below. The array position decides the placeholder: first fills
// {0} and second fills {1}. The literal is turned into a managed string on each call.
TalvexString* FormatTwo(const char* literal, TalvexObject* first, TalvexObject* second)
{
    TalvexArrayOf<TalvexObject*>* args = TalvexArrayNewOf<TalvexObject*>(2);
    TalvexArraySet<TalvexObject*>(args, 0, first);
    TalvexArraySet<TalvexObject*>(args, 1, second);
    return KyrelString_Format(TalvexStringNew(literal), args);
}
} // namespace

// Hands the vectors over boxed and leaves their formatting to KyrelString_Format. The extents are
// printed as stored in m_Extents, not as a full size.
TalvexString* Bounds_ToString(Bounds* self)
{
    return FormatTwo("Center: {0}, Extents: {1}", TalvexBox<Vector3>(self->m_Center), TalvexBox<Vector3>(self->m_Extents));
}

// Applies format to each vector first, so FormatTwo receives two finished strings and the outer
// literal only places them. The format never reaches the outer KyrelString_Format call.
TalvexString* Bounds_ToString(Bounds* self, TalvexString* format)
{
    return FormatTwo("Center: {0}, Extents: {1}", Vector3_ToString(&self->m_Center, format), Vector3_ToString(&self->m_Extents, format));
}

// Same route as the plain Bounds text: both vectors go in boxed, and m_Direction is shown as it is
// stored.
TalvexString* Ray_ToString(Ray* self)
{
    return FormatTwo("Origin: {0}, Dir: {1}", TalvexBox<Vector3>(self->m_Origin), TalvexBox<Vector3>(self->m_Direction));
}

namespace
{
// Bounds_Encapsulate, Bounds_Expand, Bounds_IntersectRay and Bounds_ToString are overloaded, so
// their bare names don't say which function is meant. Each adapter here has one signature and a
// name of its own, which the class record can use; the parameter types pick the overload inside.
void Bounds_EncapsulatePoint(Bounds* self, Vector3 point) { Bounds_Encapsulate(self, point); }
void Bounds_EncapsulateBounds(Bounds* self, Bounds bounds) { Bounds_Encapsulate(self, bounds); }
void Bounds_ExpandBy(Bounds* self, float amount) { Bounds_Expand(self, amount); }
void Bounds_ExpandByVector(Bounds* self, Vector3 amount) { Bounds_Expand(self, amount); }
// The distance comes back through the reference while the return value tells whether there was a
// hit, so this form needs its own adapter beside the one without a distance.
bool Bounds_IntersectRayDistance(Bounds* self, Ray ray, float& distance) { return Bounds_IntersectRay(self, ray, distance); }
bool Bounds_IntersectRayOnly(Bounds* self, Ray ray) { return Bounds_IntersectRay(self, ray); }
TalvexString* Bounds_ToStringPlain(Bounds* self) { return Bounds_ToString(self); }
TalvexString* Bounds_ToStringFormatted(Bounds* self, TalvexString* format) { return Bounds_ToString(self, format); }
} // namespace

// Each entry ties a managed member name to a native function. The quoted string is the name a
// lookup uses, so it must stay as scripts know it even if the native function is renamed.
TALVEX_VALUE_TYPE_CLASS(Rect, KYREL_ENGINE_IMAGE, "KyrelEngine", "Rect", kValueClass)
{
    TALVEX_FIELD(m_XMin, kHiddenField);
    TALVEX_FIELD(m_YMin, kHiddenField);
    TALVEX_FIELD(m_Width, kHiddenField);
    TALVEX_FIELD(m_Height, kHiddenField);
    TALVEX_METHOD("get_position", Rect_get_position, kTalvexMethodPublic);
    TALVEX_METHOD("get_center", Rect_get_center, kTalvexMethodPublic);
    TALVEX_METHOD("get_size", Rect_get_size, kTalvexMethodPublic);
    TALVEX_METHOD("set_xMin", Rect_set_xMin, kTalvexMethodPublic);
    TALVEX_METHOD("set_yMin", Rect_set_yMin, kTalvexMethodPublic);
    TALVEX_METHOD("set_xMax", Rect_set_xMax, kTalvexMethodPublic);
    TALVEX_METHOD("set_yMax", Rect_set_yMax, kTalvexMethodPublic);
    TALVEX_METHOD("Contains", Rect_Contains, kTalvexMethodPublic);
    // Operators are static methods in .NET: both operands arrive as parameters and there is no
    // self, unlike the entries above.
    TALVEX_STATIC_METHOD("op_Equality", Rect_op_Equality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", Rect_op_Inequality, kTalvexMethodPublic);
    // These three override methods of the managed Object, hence the virtual form. Equal values
    // must give equal hash codes, so a change to the comparison in Rect_Equals has to be matched
    // in Rect_GetHashCode.
    TALVEX_VIRTUAL_METHOD("GetHashCode", Rect_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", Rect_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Rect_ToString, kTalvexMethodPublic);
}

TALVEX_VALUE_TYPE_CLASS(Bounds, KYREL_ENGINE_IMAGE, "KyrelEngine", "Bounds", kValueClass)
{
    TALVEX_FIELD(m_Center, kHiddenField);
    TALVEX_FIELD(m_Extents, kHiddenField);
    TALVEX_METHOD("get_center", Bounds_get_center, kTalvexMethodPublic);
    TALVEX_METHOD("set_center", Bounds_set_center, kTalvexMethodPublic);
    TALVEX_METHOD("get_extents", Bounds_get_extents, kTalvexMethodPublic);
    TALVEX_METHOD("set_extents", Bounds_set_extents, kTalvexMethodPublic);
    TALVEX_METHOD("get_size", Bounds_get_size, kTalvexMethodPublic);
    TALVEX_METHOD("set_size", Bounds_set_size, kTalvexMethodPublic);
    TALVEX_METHOD("get_min", Bounds_get_min, kTalvexMethodPublic);
    TALVEX_METHOD("set_min", Bounds_set_min, kTalvexMethodPublic);
    TALVEX_METHOD("get_max", Bounds_get_max, kTalvexMethodPublic);
    TALVEX_METHOD("set_max", Bounds_set_max, kTalvexMethodPublic);
    TALVEX_METHOD("SetMinMax", Bounds_SetMinMax, kTalvexMethodPublic);
    // Two entries may share a managed name as long as their parameters differ: a Vector3 here, a
    // Bounds in the next one. Expand and IntersectRay below are paired in the same way.
    TALVEX_METHOD("Encapsulate", Bounds_EncapsulatePoint, kTalvexMethodPublic);
    TALVEX_METHOD("Encapsulate", Bounds_EncapsulateBounds, kTalvexMethodPublic);
    TALVEX_METHOD("Expand", Bounds_ExpandBy, kTalvexMethodPublic);
    TALVEX_METHOD("Expand", Bounds_ExpandByVector, kTalvexMethodPublic);
    TALVEX_METHOD("Intersects", Bounds_Intersects, kTalvexMethodPublic);
    TALVEX_METHOD("Contains", Bounds_Contains, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Internal_Contains", Bounds_Internal_Contains, kTalvexMethodPrivate);
    TALVEX_METHOD("SqrDistance", Bounds_SqrDistance, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Internal_SqrDistance", Bounds_Internal_SqrDistance, kTalvexMethodPrivate);
    TALVEX_METHOD("IntersectRay", Bounds_IntersectRayOnly, kTalvexMethodPublic);
    TALVEX_METHOD("IntersectRay", Bounds_IntersectRayDistance, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Equality", Bounds_op_Equality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", Bounds_op_Inequality, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", Bounds_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", Bounds_Equals, kTalvexMethodPublic);
    // Only the form without parameters overrides Object's ToString. The one taking a format has no
    // counterpart there, so it is entered as an ordinary method.
    TALVEX_VIRTUAL_METHOD("ToString", Bounds_ToStringPlain, kTalvexMethodPublic);
    TALVEX_METHOD("ToString", Bounds_ToStringFormatted, kTalvexMethodPublic);
}

// ToString is the only virtual entry for this type; Ray has no comparison functions of its own in
// the record, unlike Rect and Bounds.
TALVEX_VALUE_TYPE_CLASS(Ray, KYREL_ENGINE_IMAGE, "KyrelEngine", "Ray", kValueClass)
{
    TALVEX_FIELD(m_Origin, kHiddenField);
    TALVEX_FIELD(m_Direction, kHiddenField);
    TALVEX_METHOD("get_origin", Ray_get_origin, kTalvexMethodPublic);
    TALVEX_METHOD("get_direction", Ray_get_direction, kTalvexMethodPublic);
    TALVEX_METHOD("GetPoint", Ray_GetPoint, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Ray_ToString, kTalvexMethodPublic);
}

// The normal and distance are entered as hidden fields, and the record offers a getter for each
// but no setter.
TALVEX_VALUE_TYPE_CLASS(Plane, KYREL_ENGINE_IMAGE, "KyrelEngine", "Plane", kValueClass)
{
    TALVEX_FIELD(m_Normal, kHiddenField);
    TALVEX_FIELD(m_Distance, kHiddenField);
    TALVEX_METHOD("get_normal", Plane_get_normal, kTalvexMethodPublic);
    TALVEX_METHOD("get_distance", Plane_get_distance, kTalvexMethodPublic);
    TALVEX_METHOD("Raycast", Plane_Raycast, kTalvexMethodPublic);
}
} // namespace KyrelEngine

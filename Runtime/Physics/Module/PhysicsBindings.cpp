// The engine side of the internal calls of KyrelEngine.Physics, Rigidbody, Collider, the box,
// sphere, capsule, mesh and wheel colliders and the joints (definition lists in Runtime/Physics/Module/Bindings/PhysicsCalls.h).
// Each hit record gets its managed Collider at once: a native pointer never sits in a managed
// reference field. A receiver without a live native object of the call's class raises
// System.NullReferenceException before anything changes.
#include <cmath>
#include "Runtime/Physics/Module/Bindings/PhysicsCalls.h"
#include "Runtime/Physics/Module/Collider.h"
#include "Runtime/Physics/Module/Joints.h"
#include "Runtime/Physics/Module/MeshCollider.h"
#include "Runtime/Physics/Module/RayAndWheelColliders.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexChecked.h"

namespace
{
// Copies field by field because the native and managed records are separate types. The collider is
// converted to its managed object here, so callers need no second pass over the results.
void FillManagedRaycastHit(const PhysicsRaycastHit& hit, KyrelEngine::RaycastHit& out)
{
    out.m_Point.x = hit.point.x;
    out.m_Point.y = hit.point.y;
    out.m_Point.z = hit.point.z;
    out.m_Normal.x = hit.normal.x;
    out.m_Normal.y = hit.normal.y;
    out.m_Normal.z = hit.normal.z;
    out.m_FaceID = int32_t(hit.faceID);
    out.m_Distance = hit.distance;
    out.m_UV.x = hit.u;
    out.m_UV.y = hit.v;
    out.m_Collider = static_cast<KyrelEngine::Collider*>(ObjectToScriptingObject(hit.collider));
}

// The unit direction of a script's ray; false for a (near) zero one.
bool UnitScriptDirection(const KyrelEngine::Vector3& direction, Vector3f& out)
{
    const Vector3f value(direction.x, direction.y, direction.z);
    const float length = Magnitude(value);
    // Written as a negated test so that a NaN length is rejected too. A direction of (0, 0, 2)
    // gives (0, 0, 1); one of (0, 0, 0.000001) returns false and leaves out untouched.
    if (!(length > 1e-5f))
        return false;
    out = value / length;
    return true;
}

bool KyrelEngine_Physics_INTERNAL_CALL_Internal_Raycast(KyrelEngine::Vector3* origin, KyrelEngine::Vector3* direction,
                                                        KyrelEngine::RaycastHit* hitInfo, float distance, int32_t layerMask)
{
    // Cleared before anything can return, so a miss, a zero direction or an absent manager leaves
    // no collider from an earlier cast in the record. The other fields keep their old values in
    // those cases.
    hitInfo->m_Collider = nullptr;
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!UnitScriptDirection(*direction, unit) || manager == nullptr)
        return false;
    PhysicsRaycastHit hit;
    // The direction has unit length by now, so a script's (0, 0, 5) with distance 10 is cast as
    // (0, 0, 1) with distance 10. The mask cast keeps the bits: -1 becomes all 32 set.
    if (!manager->Raycast(Vector3f(origin->x, origin->y, origin->z), unit, hit, uint32_t(layerMask), distance))
        return false;
    FillManagedRaycastHit(hit, *hitInfo);
    return true;
}

TalvexArray* KyrelEngine_Physics_INTERNAL_CALL_RaycastAll(KyrelEngine::Vector3* origin, KyrelEngine::Vector3* direction, float distance,
                                                          int32_t layerMask)
{
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // A zero direction or an absent manager gives an empty array rather than null, so a script can
    // loop over the result without a test.
    if (!UnitScriptDirection(*direction, unit) || manager == nullptr)
        return TalvexArrayNewOf<KyrelEngine::RaycastHit>(0);
    const std::vector<PhysicsRaycastHit>& hits =
        manager->RaycastAll(Vector3f(origin->x, origin->y, origin->z), unit, distance, uint32_t(layerMask));
    // The array has exactly one element per hit, in the order the manager returned them; no
    // sorting is done here.
    TalvexArrayOf<KyrelEngine::RaycastHit>* array = TalvexArrayNewOf<KyrelEngine::RaycastHit>(intptr_t(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i)
        FillManagedRaycastHit(hits[i], TalvexArrayAt(array, intptr_t(i)));
    return array;
}

// ---- Value types -----------------------------------------------------------------------------
Vector3f PhysicsVectorFromScript(const KyrelEngine::Vector3* value)
{
    // The pointer is read without a null test, so it must refer to a real vector, as the addresses
    // of value arguments do.
    return Vector3f(value->x, value->y, value->z);
}

void PhysicsVectorToScript(const Vector3f& value, KyrelEngine::Vector3* out)
{
    out->x = value.x;
    out->y = value.y;
    out->z = value.z;
}

// A managed object argument by its instance ID (0 for null).
template<class T>
PPtr<T> PhysicsReferenceFromScript(TalvexObject* object)
{
    // The reference carries just the ID, and the object is not looked up here. Whoever later calls
    // Get on it has to handle an ID with no object behind it.
    PPtr<T> reference;
    reference.SetInstanceID(ScriptingObjectToInstanceId(object));
    return reference;
}

// Components go over in x, y, z, w order, and the length is not normalized here.
Quaternionf PhysicsRotationFromScript(const KyrelEngine::Quaternion* value)
{
    return Quaternionf(value->x, value->y, value->z, value->w);
}

// ---- Rigidbody -------------------------------------------------------------------------------
Rigidbody& ScriptBody(TalvexObject* self)
{
    // The dereference relies on the lookup raising instead of returning null. Each call looks the
    // body up anew, so no native pointer is kept between calls.
    return *ScriptingObjectToObjectOrRaise<Rigidbody>(self);
}

// The accessors below pass values on unchanged, so limits on drag or the effects of switching to
// kinematic are for Rigidbody to handle. Adding a property means adding a function here and its
// entry in the definition lists.
float KyrelEngine_Rigidbody_get_drag(TalvexObject* self) { return ScriptBody(self).GetDrag(); }
void KyrelEngine_Rigidbody_set_drag(TalvexObject* self, float value) { ScriptBody(self).SetDrag(value); }
float KyrelEngine_Rigidbody_get_angularDrag(TalvexObject* self) { return ScriptBody(self).GetAngularDrag(); }
void KyrelEngine_Rigidbody_set_angularDrag(TalvexObject* self, float value) { ScriptBody(self).SetAngularDrag(value); }
void KyrelEngine_Rigidbody_set_useGravity(TalvexObject* self, bool value) { ScriptBody(self).SetUseGravity(value); }
bool KyrelEngine_Rigidbody_get_isKinematic(TalvexObject* self) { return ScriptBody(self).GetIsKinematic(); }
void KyrelEngine_Rigidbody_set_isKinematic(TalvexObject* self, bool value) { ScriptBody(self).SetIsKinematic(value); }
void KyrelEngine_Rigidbody_set_freezeRotation(TalvexObject* self, bool value) { ScriptBody(self).SetFreezeRotation(value); }

// The mode travels as a plain integer and is interpreted by Rigidbody::AddForce, so its values
// must agree with the managed enum.
void KyrelEngine_Rigidbody_INTERNAL_CALL_AddForce(TalvexObject* self, KyrelEngine::Vector3* force, int32_t mode)
{
    ScriptBody(self).AddForce(PhysicsVectorFromScript(force), mode);
}

void KyrelEngine_Rigidbody_INTERNAL_get_centerOfMass(TalvexObject* self, KyrelEngine::Vector3* out)
{
    // Structures go back through an out pointer. The body is resolved before the copy starts, so a
    // raised exception leaves out unwritten.
    PhysicsVectorToScript(ScriptBody(self).GetCenterOfMass(), out);
}

void KyrelEngine_Rigidbody_INTERNAL_get_rotation(TalvexObject* self, KyrelEngine::Quaternion* out)
{
    // Read once into a local so that the four components come from the same rotation.
    const Quaternionf rotation = ScriptBody(self).GetRotation();
    out->x = rotation.x;
    out->y = rotation.y;
    out->z = rotation.z;
    out->w = rotation.w;
}

void KyrelEngine_Rigidbody_INTERNAL_CALL_MovePosition(TalvexObject* self, KyrelEngine::Vector3* position)
{
    ScriptBody(self).MovePosition(PhysicsVectorFromScript(position));
}

void KyrelEngine_Rigidbody_INTERNAL_CALL_MoveRotation(TalvexObject* self, KyrelEngine::Quaternion* rotation)
{
    ScriptBody(self).MoveRotation(PhysicsRotationFromScript(rotation));
}

// ---- Colliders -------------------------------------------------------------------------------
Collider& ScriptCollider(TalvexObject* self)
{
    // Accepts the derived collider classes as well, which is why the enabled, trigger, body and
    // bounds calls need no version per shape.
    return *ScriptingObjectToObjectOrRaise<Collider>(self);
}

bool KyrelEngine_Collider_get_enabled(TalvexObject* self) { return ScriptCollider(self).GetEnabled(); }
void KyrelEngine_Collider_set_enabled(TalvexObject* self, bool value) { ScriptCollider(self).SetEnabled(value); }
void KyrelEngine_Collider_set_isTrigger(TalvexObject* self, bool value) { ScriptCollider(self).SetIsTrigger(value); }

TalvexObject* KyrelEngine_Collider_get_attachedRigidbody(TalvexObject* self)
{
    // The body is worked out from the collider on each call, so the answer follows changes in the
    // hierarchy without a cached value to refresh.
    return ObjectToScriptingObject(FindAttachedBody(ScriptCollider(self)));
}

void KyrelEngine_Collider_INTERNAL_get_bounds(TalvexObject* self, KyrelEngine::Bounds* out)
{
    // The box is taken once, so center and extents belong together. The extent is copied without
    // doubling or halving, so both sides must mean the same measure by it.
    const AABB bounds = ScriptCollider(self).GetBounds();
    PhysicsVectorToScript(bounds.GetCenter(), &out->m_Center);
    PhysicsVectorToScript(bounds.GetExtent(), &out->m_Extents);
}

void KyrelEngine_BoxCollider_INTERNAL_get_center(TalvexObject* self, KyrelEngine::Vector3* out)
{
    // Resolved as BoxCollider rather than through ScriptCollider, because the center belongs to
    // the particular shape class; a receiver of another class raises.
    PhysicsVectorToScript(ScriptingObjectToObjectOrRaise<BoxCollider>(self)->GetCenter(), out);
}

void KyrelEngine_BoxCollider_INTERNAL_set_center(TalvexObject* self, KyrelEngine::Vector3* value)
{
    ScriptingObjectToObjectOrRaise<BoxCollider>(self)->SetCenter(PhysicsVectorFromScript(value));
}

void KyrelEngine_BoxCollider_INTERNAL_set_size(TalvexObject* self, KyrelEngine::Vector3* value)
{
    ScriptingObjectToObjectOrRaise<BoxCollider>(self)->SetSize(PhysicsVectorFromScript(value));
}

void KyrelEngine_SphereCollider_INTERNAL_set_center(TalvexObject* self, KyrelEngine::Vector3* value)
{
    ScriptingObjectToObjectOrRaise<SphereCollider>(self)->SetCenter(PhysicsVectorFromScript(value));
}

void KyrelEngine_SphereCollider_set_radius(TalvexObject* self, float value)
{
    // The radius is passed as given; how it meets the Transform's scale is left to SphereCollider.
    ScriptingObjectToObjectOrRaise<SphereCollider>(self)->SetRadius(value);
}

void KyrelEngine_CapsuleCollider_INTERNAL_get_center(TalvexObject* self, KyrelEngine::Vector3* out)
{
    PhysicsVectorToScript(ScriptingObjectToObjectOrRaise<CapsuleCollider>(self)->GetCenter(), out);
}

void KyrelEngine_CapsuleCollider_INTERNAL_set_center(TalvexObject* self, KyrelEngine::Vector3* value)
{
    ScriptingObjectToObjectOrRaise<CapsuleCollider>(self)->SetCenter(PhysicsVectorFromScript(value));
}

void KyrelEngine_CapsuleCollider_set_radius(TalvexObject* self, float value)
{
    ScriptingObjectToObjectOrRaise<CapsuleCollider>(self)->SetRadius(value);
}

float KyrelEngine_CapsuleCollider_get_height(TalvexObject* self)
{
    return ScriptingObjectToObjectOrRaise<CapsuleCollider>(self)->GetHeight();
}

void KyrelEngine_CapsuleCollider_set_height(TalvexObject* self, float value)
{
    ScriptingObjectToObjectOrRaise<CapsuleCollider>(self)->SetHeight(value);
}

void KyrelEngine_MeshCollider_set_sharedMesh(TalvexObject* self, TalvexObject* mesh)
{
    MeshCollider* collider = ScriptingObjectToObjectOrRaise<MeshCollider>(self);
    // A null mesh arrives as ID 0. SetSharedMesh stores it, and if a mesh was in use and a shape
    // is wanted, BuildShape releases the shape and sets m_MeshInUse to 0. Setting the mesh already
    // in use causes no rebuild.
    collider->SetSharedMesh(PhysicsReferenceFromScript<Mesh>(mesh));
}

void KyrelEngine_WheelCollider_INTERNAL_set_center(TalvexObject* self, KyrelEngine::Vector3* value)
{
    ScriptingObjectToObjectOrRaise<WheelCollider>(self)->SetCenter(PhysicsVectorFromScript(value));
}

void KyrelEngine_WheelCollider_set_radius(TalvexObject* self, float value)
{
    ScriptingObjectToObjectOrRaise<WheelCollider>(self)->SetRadius(value);
}

// ---- Joints ----------------------------------------------------------------------------------
TalvexObject* KyrelEngine_Joint_get_connectedBody(TalvexObject* self)
{
    // The joint stores a reference, so Get first finds the native body, which is then converted to
    // its managed object.
    return ObjectToScriptingObject(ScriptingObjectToObjectOrRaise<Joint>(self)->GetConnectedBody().Get());
}

void KyrelEngine_Joint_set_connectedBody(TalvexObject* self, TalvexObject* body)
{
    // A null body becomes a reference with ID 0, so the joint itself has to give meaning to having
    // no connected body.
    ScriptingObjectToObjectOrRaise<Joint>(self)->SetConnectedBody(PhysicsReferenceFromScript<Rigidbody>(body));
}

void KyrelEngine_Joint_INTERNAL_set_anchor(TalvexObject* self, KyrelEngine::Vector3* anchor)
{
    ScriptingObjectToObjectOrRaise<Joint>(self)->SetAnchor(PhysicsVectorFromScript(anchor));
}

void KyrelEngine_SpringJoint_set_spring(TalvexObject* self, float value)
{
    // Resolved as SpringJoint, so another kind of joint raises here, while the connected body and
    // anchor calls above accept the general Joint.
    ScriptingObjectToObjectOrRaise<SpringJoint>(self)->SetSpring(value);
}

void KyrelEngine_SpringJoint_set_damper(TalvexObject* self, float value)
{
    ScriptingObjectToObjectOrRaise<SpringJoint>(self)->SetDamper(value);
}

void KyrelEngine_SpringJoint_set_maxDistance(TalvexObject* self, float value)
{
    ScriptingObjectToObjectOrRaise<SpringJoint>(self)->SetMaxDistance(value);
}
} // namespace

namespace
{
// Null until SetTerrainColliderDataSetter is called. The pointer lets terrain code supply the
// assignment without this source including a terrain collider header.
TerrainColliderDataSetter s_TerrainColliderDataSetter = nullptr;
} // namespace

// There is one slot: a later call replaces the earlier setter, and passing null turns the
// assignment off.
void SetTerrainColliderDataSetter(TerrainColliderDataSetter setter)
{
    s_TerrainColliderDataSetter = setter;
}

void KyrelEngine_TerrainCollider_set_terrainData(TalvexObject* self, TalvexObject* data)
{
    // Resolved as the base Collider, with the class ID test below narrowing it to terrain. The
    // lookup comes first, so a dead receiver raises even when no setter is registered.
    Collider* collider = ScriptingObjectToObjectOrRaise<Collider>(self);
    // Without a setter, or on a collider of another class, the call does nothing. The data is
    // handed over as an instance ID, 0 for null, so its type need not be known here.
    if (s_TerrainColliderDataSetter != nullptr && collider->GetClassID() == kClassID_TerrainCollider)
        s_TerrainColliderDataSetter(*collider, ScriptingObjectToInstanceId(data));
}

// Each line binds one class's definition list to the functions above. A new managed class needs
// its own list and its own line here, or its calls stay unbound.
TALVEX_ICALL_BIND(KYRELENGINE_PHYSICS_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_MESHCOLLIDER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_WHEELCOLLIDER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_JOINT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_SPRINGJOINT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_RIGIDBODY_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_COLLIDER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_BOXCOLLIDER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_SPHERECOLLIDER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_CAPSULECOLLIDER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_TERRAINCOLLIDER_INTERNAL_CALLS)

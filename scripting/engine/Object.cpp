// KyrelEngine.Object, TrackedReference and the engine object classes derived from Object.
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
// Hands the cast result straight to the engine's comparison, so equality here is the engine's and
// not a pointer match: a destroyed self equals a null other. self is not checked first.
bool Object_Equals(Object* self, TalvexObject* other)
{
    // Any other class (a string, say) counts as null.
    return TalvexICall::KyrelEngine_Object::CompareBaseObjectsInternal(self, TalvexAs<Object>(other));
}

Object* Object_Instantiate(Object* original)
{
    // A plain pointer test, so just a real null raises here. A destroyed original still has a
    // non-null pointer and goes on to the internal call.
    if (original == nullptr)
        TalvexRaise<TalvexArgumentException>("The Object you want to instantiate is null.");
    // The cast is unchecked and relies on the call returning an Object or null; the generic form
    // in the header adds the checked cast to T.
    return static_cast<Object*>(TalvexICall::KyrelEngine_Object::Internal_CloneSingle(original));
}

Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    // Same pointer test as in the overload without a position. The message differs, so the text of
    // the exception tells which overload raised.
    if (original == nullptr)
        TalvexRaise<TalvexArgumentException>("The Object you want to instantiate at a position is null.");
    // position and rotation are by-value parameters, so the addresses point at this call's own
    // copies and are valid just until it returns.
    return static_cast<Object*>(TalvexICall::KyrelEngine_Object::INTERNAL_CALL_Internal_InstantiateSingle(original, &position, &rotation));
}

// Runs the complete search and keeps element 0, so it costs as much as Object_FindObjectsOfType.
Object* Object_FindObjectOfType(TalvexObject* type)
{
    TalvexArrayOf<Object*>* objects = Object_FindObjectsOfType(type);
    // Null and empty results both become null, and the length test must come before element 0 is
    // read.
    if (objects == nullptr || objects->length == 0)
        return nullptr;
    return TalvexArrayGet(objects, 0);
}

// Compares the m_Ptr values, with a null reference standing for one whose m_Ptr is null. With a
// null and b->m_Ptr null the result is true; with a null and b->m_Ptr at 0x10 it is false.
bool TrackedReference_op_Equality(TrackedReference* a, TrackedReference* b)
{
    // Must come first: the next test dereferences b as soon as a is null.
    if (a == nullptr && b == nullptr)
        return true;
    if (a == nullptr)
        return b->m_Ptr == nullptr;
    if (b == nullptr)
        return a->m_Ptr == nullptr;
    return a->m_Ptr == b->m_Ptr;
}

// The operands are swapped, which changes nothing as the operator is symmetric. An other that is
// not a TrackedReference arrives as null, so the result is then true exactly when self is null or
// holds a null m_Ptr.
bool TrackedReference_Equals(TrackedReference* self, TalvexObject* other)
{
    return TrackedReference_op_Equality(TalvexAs<TrackedReference>(other), self);
}

int32_t TrackedReference_GetHashCode(TrackedReference* self)
{
    // Turns a null self into the managed exception before m_Ptr is read.
    if (self == nullptr)
        TalvexRaiseNullReference();
    // Equal references share m_Ptr and so share the hash, as Equals requires. On a 64-bit target
    // the cast keeps the low 32 bits: 0x100000010 gives 16, the same as 0x10. A null m_Ptr gives
    // 0.
    return int32_t(reinterpret_cast<intptr_t>(self->m_Ptr));
}

namespace
{
// One distinct name per overload, so that the class record can refer to a single function where
// the overloaded name would be ambiguous.
Object* Object_InstantiateOnly(Object* original) { return Object_Instantiate(original); }
Object* Object_InstantiateAt(Object* original, Vector3 position, Quaternion rotation) { return Object_Instantiate(original, position, rotation); }
void Object_DestroyNow(Object* object) { Object_Destroy(object); }
void Object_DestroyLater(Object* object, float delay) { Object_Destroy(object, delay); }
void Object_DestroyObjectNow(Object* object) { Object_DestroyObject(object); }
void Object_DestroyObjectLater(Object* object, float delay) { Object_DestroyObject(object, delay); }
void Object_DestroyImmediateOnly(Object* object) { Object_DestroyImmediate(object); }
void Object_DestroyImmediateAssets(Object* object, bool allowDestroyingAssets) { Object_DestroyImmediate(object, allowDestroyingAssets); }
} // namespace

// The plus sign is the .NET notation for a nested type: ReferenceData inside Object. Object holds
// it by value, and Object_GetInstanceID reads instanceID from it.
TALVEX_VALUE_TYPE_CLASS(ObjectReferenceData, KYREL_ENGINE_IMAGE, "KyrelEngine", "Object+ReferenceData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(instanceID, kTalvexFieldPublic);
    TALVEX_FIELD(cachedPtr, kTalvexFieldPublic);
}
TALVEX_CLASS(Object, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Object", kPublicClass)
{
    TALVEX_FIELD(m_KyrelRuntimeReferenceData, kTalvexFieldPrivate);
    TALVEX_METHOD("GetInstanceID", Object_GetInstanceID, kTalvexMethodPublic);
    // GetHashCode, Equals and ToString carry the names of System.Object's virtual methods, hence
    // the virtual form of the record.
    TALVEX_VIRTUAL_METHOD("GetHashCode", Object_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", Object_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Object_ToString, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CompareBaseObjects", Object_CompareBaseObjects, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("op_Equality", Object_op_Equality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", Object_op_Inequality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Implicit", Object_op_Implicit, kTalvexMethodPublic);
    // The overloads share one managed name and differ in their parameters, so a lookup by name
    // alone cannot tell them apart. The same holds for the Destroy pairs below.
    TALVEX_STATIC_METHOD("Instantiate", Object_InstantiateOnly, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Instantiate", Object_InstantiateAt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Destroy", Object_DestroyNow, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Destroy", Object_DestroyLater, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DestroyObject", Object_DestroyObjectNow, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DestroyObject", Object_DestroyObjectLater, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DestroyImmediate", Object_DestroyImmediateOnly, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DestroyImmediate", Object_DestroyImmediateAssets, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FindObjectsOfType", Object_FindObjectsOfType, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FindObjectOfType", Object_FindObjectOfType, kTalvexMethodPublic);
    TALVEX_METHOD("get_name", Object_get_name, kTalvexMethodPublic);
    TALVEX_METHOD("set_name", Object_set_name, kTalvexMethodPublic);
    TALVEX_METHOD("get_hideFlags", Object_get_hideFlags, kTalvexMethodPublic);
    TALVEX_METHOD("set_hideFlags", Object_set_hideFlags, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DontDestroyOnLoad", Object_DontDestroyOnLoad, kTalvexMethodPublic);
}
TALVEX_CLASS(TrackedReference, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "TrackedReference", kPublicClass)
{
    TALVEX_FIELD(m_Ptr, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("op_Equality", TrackedReference_op_Equality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", TrackedReference_op_Inequality, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", TrackedReference_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", TrackedReference_GetHashCode, kTalvexMethodPublic);
}
TALVEX_CLASS(Behaviour, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Behaviour", kPublicClass) {}
TALVEX_CLASS(TalvexBehaviour, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "TalvexBehaviour", kPublicClass) {}
TALVEX_CLASS(ScriptableObject, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "ScriptableObject", kPublicClass) {}
// Empty here because the Collider members are added by the class extension in Physics.cpp.
TALVEX_CLASS(Collider, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Collider", kPublicClass) {}
TALVEX_CLASS(Collider2D, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Collider2D", kPublicClass) {}
} // namespace KyrelEngine

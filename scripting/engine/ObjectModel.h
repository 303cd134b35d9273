/*
 * Lets native code work with managed engine objects through plain functions that take the object
 * as self, call the engine and cast its loosely typed answer to the expected class. Short
 * overloads fill in defaults and pass on to the fullest form, and the templates do the same with a
 * type object made from T. Component functions either have an internal call of their own or fetch
 * the game object first and continue in the GameObject function, raising when there is none.
 * Engine equality counts a destroyed object as null, so a pointer test and Same can disagree about
 * one object.
 */
#pragma once
// The managed object model of the KyrelEngine image: Object, TrackedReference, GameObject,
// Component and Transform, with their methods named <Type>_<method> as the compiled scripts
// call them. Most forward to an internal call (KyrelEngineCalls.h); the searches, the
// overloads' defaults and the composed Transform members are managed logic. The generic
// methods are templates that pass their type argument as a System.Type.
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/Maths.h"
#include "talvex/corlib/List.h"

namespace KyrelEngine
{
// The components the shortcut properties (renderer, rigidbody, ...) return, defined in their
// areas' headers.
struct Animation;
struct AudioSource;
struct GUIText;
struct GUITexture;
struct Light;
struct Renderer;
struct Rigidbody;
struct Rigidbody2D;

// Passed as a plain int32_t to the SendMessage and BroadcastMessage calls. The overloads without
// an options argument pass RequireReceiver.
enum SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};
// The names after Sphere count up from 0, so their order fixes the numbers handed to the engine:
// Cube is 3 and Quad is 5. Inserting a name in the middle would shift those after it.
enum PrimitiveType : int32_t
{
    PrimitiveType_Sphere = 0,
    PrimitiveType_Capsule,
    PrimitiveType_Cylinder,
    PrimitiveType_Cube,
    PrimitiveType_Plane,
    PrimitiveType_Quad,
};
// The relativeTo argument of Transform_Translate and Transform_Rotate, whose shorter overloads
// pass Space_Self.
enum Space : int32_t
{
    Space_World = 0,
    Space_Self = 1,
};

// Equality and hash code are both taken from m_Ptr alone, so two managed objects with the same
// pointer count as equal, and one with a null pointer counts as equal to null.
struct TrackedReference : TalvexObject { void* m_Ptr; TALVEX_OBJECT(TrackedReference); };

// Walks a transform's children; sees children added meanwhile.
struct TransformEnumerator : TalvexObject
{
    Transform* outer;
    int32_t currentIndex;
    TALVEX_OBJECT(TransformEnumerator);
};

// The System.Type of a class's struct.
template<typename T>
inline TalvexObject* TypeOf()
{
    // Goes from the struct to its class and from there to the type object, the form in which the
    // engine's searches take their type argument.
    return TalvexClassGetTypeObject(TalvexClassOf<T>());
}

// ---- Object ----------------------------------------------------------------------------------
inline int32_t Object_GetInstanceID(Object* self)
{
    // Raises the managed exception for a null self before the field is read.
    if (self == nullptr)
        TalvexRaiseNullReference();
    // No internal call is made: the id is copied from the reference data held inside the managed
    // object.
    return self->m_KyrelRuntimeReferenceData.instanceID;
}
// The hash is the instance id itself, and a null self raises there.
inline int32_t Object_GetHashCode(Object* self) { return Object_GetInstanceID(self); }
// Null is accepted on either side, since the arguments go to the engine unchecked. The equality
// operator makes the same call and the inequality operator negates it, so the three cannot
// disagree.
inline bool Object_CompareBaseObjects(Object* a, Object* b) { return TalvexICall::KyrelEngine_Object::CompareBaseObjectsInternal(a, b); }
inline bool Object_op_Equality(Object* a, Object* b) { return TalvexICall::KyrelEngine_Object::CompareBaseObjectsInternal(a, b); }
inline bool Object_op_Inequality(Object* a, Object* b) { return !TalvexICall::KyrelEngine_Object::CompareBaseObjectsInternal(a, b); }
// False for null, for an unbound object and for one whose native object is gone.
// Object.hideFlags: who sees and saves an object (the four bits the engine keeps).
enum HideFlags : int32_t
{
    HideFlags_None = 0,
    HideFlags_HideInHierarchy = 1,
    HideFlags_HideInInspector = 2,
    HideFlags_DontSave = 4,
    HideFlags_NotEditable = 8,
    // 1 | 4 | 8 = 13. HideFlags_HideInInspector (2) is not part of it.
    HideFlags_HideAndDontSave = HideFlags_HideInHierarchy | HideFlags_DontSave | HideFlags_NotEditable,
};
// Compares with null through the engine and negates the answer: a destroyed object compares as
// equal to null and comes out false, although its pointer is still set.
inline bool Object_op_Implicit(Object* object) { return !TalvexICall::KyrelEngine_Object::CompareBaseObjectsInternal(object, nullptr); }
// if (object) in managed code: the object is there and not destroyed.
inline bool Alive(Object* object) { return Object_op_Implicit(object); }
// a == b in managed code on engine objects: the same object, or both null or destroyed (a
// destroyed object equals null there, where a C++ == of the pointers tells them apart).
inline bool Same(Object* a, Object* b) { return Object_op_Equality(a, b); }
bool Object_Equals(Object* self, TalvexObject* other);
// Both overloads raise TalvexArgumentException for a null original before the engine is called.
Object* Object_Instantiate(Object* original);
Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation);
// Applies the wrapper macro to the list of Object's internal calls. The two-argument destroy
// functions have to be declared ahead of the short forms below, because an inline body sees just
// the overloads declared before it.
KYRELENGINE_OBJECT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void Object_Destroy(Object* object) { Object_Destroy(object, 0.0f); }
// The short form passes a delay of 0.
inline void Object_DestroyObject(Object* object) { Object_DestroyObject(object, 0.0f); }
// Leaving out the second argument passes false for allowDestroyingAssets; a caller that means to
// destroy an asset has to pass true itself.
inline void Object_DestroyImmediate(Object* object) { Object_DestroyImmediate(object, false); }
inline TalvexArrayOf<Object*>* Object_FindObjectsOfType(TalvexObject* type)
{
    // The engine's answer comes back loosely typed; the array cast gives it the element type that
    // TalvexArrayGet needs.
    return TalvexArrayCast<Object*>(TalvexICall::KyrelEngine_Object::FindObjectsOfType(type));
}
// Gives the first match, or null when the search finds nothing.
Object* Object_FindObjectOfType(TalvexObject* type);
// The generic form: the copy cast to T as the managed generic casts it (a wrong type raises
// System.InvalidCastException, null stays null); it takes any original, as scripts hold what
// Resources::Load gave them.
template<typename T>
inline T* Object_Instantiate(Object* original) { return TalvexCast<T>(Object_Instantiate(original)); }
// T cannot be deduced from the arguments, so it must be written out at the call. For the same
// reason the inner call, which names no T, resolves to the plain overload and does not recurse.
template<typename T>
inline T* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    return TalvexCast<T>(Object_Instantiate(original, position, rotation));
}

// ---- TrackedReference ------------------------------------------------------------------------
bool TrackedReference_op_Equality(TrackedReference* a, TrackedReference* b);
// Defined as the negation of equality, so the null rules hold for both operators.
inline bool TrackedReference_op_Inequality(TrackedReference* a, TrackedReference* b) { return !TrackedReference_op_Equality(a, b); }
bool TrackedReference_Equals(TrackedReference* self, TalvexObject* other);
int32_t TrackedReference_GetHashCode(TrackedReference* self);

// ---- GameObject ------------------------------------------------------------------------------
void GameObject_ctor(GameObject* self);
void GameObject_ctor(GameObject* self, TalvexString* name);
void GameObject_ctor(GameObject* self, TalvexString* name, TalvexArrayOf<TalvexObject*>* components);
// A new game object with a Transform, bound to its managed object.
GameObject* GameObject_New(TalvexString* name);
// type is a PrimitiveType value and goes to the engine without a range check here.
inline GameObject* GameObject_CreatePrimitive(int32_t type)
{
    return static_cast<GameObject*>(TalvexICall::KyrelEngine_GameObject::CreatePrimitive(type));
}
// Takes a type object, while the next overload takes a class name. The static cast is unchecked;
// the template version puts a checked cast to T on top.
inline Component* GameObject_AddComponent(GameObject* self, TalvexObject* type)
{
    return static_cast<Component*>(TalvexICall::KyrelEngine_GameObject::Internal_AddComponentWithType(self, type));
}
inline Component* GameObject_AddComponent(GameObject* self, TalvexString* className)
{
    return static_cast<Component*>(TalvexICall::KyrelEngine_GameObject::AddComponent(self, className));
}
inline Component* GameObject_GetComponent(GameObject* self, TalvexObject* type)
{
    return static_cast<Component*>(TalvexICall::KyrelEngine_GameObject::GetComponent(self, type));
}
// The static type of the argument picks the overload: a string held in a TalvexObject pointer
// would go to the overload above and be treated as a type.
inline Component* GameObject_GetComponent(GameObject* self, TalvexString* name)
{
    return static_cast<Component*>(TalvexICall::KyrelEngine_GameObject::GetComponentByName(self, name));
}
Component* GameObject_GetComponentInChildren(GameObject* self, TalvexObject* type);
Component* GameObject_GetComponentInParent(GameObject* self, TalvexObject* type);
inline TalvexArrayOf<Component*>* GameObject_GetComponents(GameObject* self, TalvexObject* type)
{
    // The fourth argument is false, which keeps the search to this object, and the fifth is true,
    // so inactive components are included. The functions for children pass true and the caller's
    // includeInactive in those places.
    return TalvexArrayCast<Component*>(TalvexICall::KyrelEngine_GameObject::GetComponentsInternal(self, type, false, false, true, false));
}
inline TalvexArrayOf<Component*>* GameObject_GetComponentsInChildren(GameObject* self, TalvexObject* type, bool includeInactive)
{
    return TalvexArrayCast<Component*>(TalvexICall::KyrelEngine_GameObject::GetComponentsInternal(self, type, false, true, includeInactive, false));
}
// The full form, on which the two shorter ones below rest; they pass a null value.
inline void GameObject_SendMessage(GameObject* self, TalvexString* name, TalvexObject* value, int32_t options)
{
    TalvexICall::KyrelEngine_GameObject::SendMessage(self, name, value, options);
}
// A third argument on its own is the options, not a value. To send a value, use the four-argument
// form.
inline void GameObject_SendMessage(GameObject* self, TalvexString* name, int32_t options) { GameObject_SendMessage(self, name, nullptr, options); }
inline void GameObject_SendMessage(GameObject* self, TalvexString* name) { GameObject_SendMessage(self, name, nullptr, RequireReceiver); }
inline void GameObject_BroadcastMessage(GameObject* self, TalvexString* name, TalvexObject* value, int32_t options)
{
    TalvexICall::KyrelEngine_GameObject::BroadcastMessage(self, name, value, options);
}
// Passes a null value and RequireReceiver, the same defaults as the shortest
// GameObject_SendMessage.
inline void GameObject_BroadcastMessage(GameObject* self, TalvexString* name) { GameObject_BroadcastMessage(self, name, nullptr, RequireReceiver); }
inline GameObject* GameObject_FindGameObjectWithTag(TalvexString* tag)
{
    return static_cast<GameObject*>(TalvexICall::KyrelEngine_GameObject::FindGameObjectWithTag(tag));
}
// Another name for GameObject_FindGameObjectWithTag, with the same result.
inline GameObject* GameObject_FindWithTag(TalvexString* tag) { return GameObject_FindGameObjectWithTag(tag); }
inline TalvexArrayOf<GameObject*>* GameObject_FindGameObjectsWithTag(TalvexString* tag)
{
    return TalvexArrayCast<GameObject*>(TalvexICall::KyrelEngine_GameObject::FindGameObjectsWithTag(tag));
}
inline GameObject* GameObject_Find(TalvexString* name) { return static_cast<GameObject*>(TalvexICall::KyrelEngine_GameObject::Find(name)); }
// Returns self without asking the engine, so a null self yields null and does not raise.
inline GameObject* GameObject_get_gameObject(GameObject* self) { return self; }
// Goes to the engine at each call, so code that needs the transform repeatedly does better to keep
// it in a local.
inline Transform* GameObject_get_transform(GameObject* self) { return static_cast<Transform*>(TalvexICall::KyrelEngine_GameObject::get_transform(self)); }
// Declared without a body because Rigidbody is just forward-declared here, and a static cast down
// to a class needs its full definition. The same goes for the light, animation, renderer, audio
// and GUI getters.
Rigidbody* GameObject_get_rigidbody(GameObject* self);
inline Camera* GameObject_get_camera(GameObject* self) { return static_cast<Camera*>(TalvexICall::KyrelEngine_GameObject::get_camera(self)); }
Light* GameObject_get_light(GameObject* self);
Animation* GameObject_get_animation(GameObject* self);
Renderer* GameObject_get_renderer(GameObject* self);
AudioSource* GameObject_get_audio(GameObject* self);
GUIText* GameObject_get_guiText(GameObject* self);
GUITexture* GameObject_get_guiTexture(GameObject* self);
inline Collider* GameObject_get_collider(GameObject* self) { return static_cast<Collider*>(TalvexICall::KyrelEngine_GameObject::get_collider(self)); }
// The wrapper macro applied to the list of GameObject's internal calls; the functions written out
// above add the casts and defaults.
KYRELENGINE_GAMEOBJECT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

template<typename T>
inline T* GameObject_AddComponent(GameObject* self) { return TalvexCast<T>(GameObject_AddComponent(self, TypeOf<T>())); }
// A missing component comes back as null, which the checked cast leaves as null, so callers have
// to test the result.
template<typename T>
inline T* GameObject_GetComponent(GameObject* self) { return TalvexCast<T>(GameObject_GetComponent(self, TypeOf<T>())); }
// Differs from the untyped version in the third argument, true here and false there, and in the
// array cast, which is to T and not to Component. Keep the two in step.
template<typename T>
inline TalvexArrayOf<T*>* GameObject_GetComponents(GameObject* self)
{
    return TalvexArrayCast<T*>(TalvexICall::KyrelEngine_GameObject::GetComponentsInternal(self, TypeOf<T>(), true, false, true, false));
}
// Third argument true as in GameObject_GetComponents, fourth true to take in the children.
template<typename T>
inline TalvexArrayOf<T*>* GameObject_GetComponentsInChildren(GameObject* self, bool includeInactive)
{
    return TalvexArrayCast<T*>(TalvexICall::KyrelEngine_GameObject::GetComponentsInternal(self, TypeOf<T>(), true, true, includeInactive, false));
}
// Leaves inactive objects out by passing false for includeInactive.
template<typename T>
inline TalvexArrayOf<T*>* GameObject_GetComponentsInChildren(GameObject* self) { return GameObject_GetComponentsInChildren<T>(self, false); }
// Fills the caller's list instead of returning an array. T is passed twice, once as the type to
// search for and once as the element type of the list; the untyped Component version shows the two
// differing.
template<typename T>
inline void GameObject_GetComponents(GameObject* self, TalvexList<T*>* results)
{
    TalvexICall::KyrelEngine_GameObject::GetComponentsForListInternal(self, TypeOf<T>(), TypeOf<T>(), false, true, false, results);
}
// The first flag is true here and false in the function above, which widens the search from the
// object to its children.
template<typename T>
inline void GameObject_GetComponentsInChildren(GameObject* self, bool includeInactive, TalvexList<T*>* results)
{
    TalvexICall::KyrelEngine_GameObject::GetComponentsForListInternal(self, TypeOf<T>(), TypeOf<T>(), true, includeInactive, false, results);
}
// The same call as for children, except that the last flag is true: it turns the search from the
// children to the parents.
template<typename T>
inline void GameObject_GetComponentsInParent(GameObject* self, bool includeInactive, TalvexList<T*>* results)
{
    TalvexICall::KyrelEngine_GameObject::GetComponentsForListInternal(self, TypeOf<T>(), TypeOf<T>(), true, includeInactive, true, results);
}

// ---- Component -------------------------------------------------------------------------------
inline Transform* Component_InternalGetTransform(Component* self)
{
    return static_cast<Transform*>(TalvexICall::KyrelEngine_Component::InternalGetTransform(self));
}
// Returns what the engine gives, without a null check of its own.
inline Transform* Component_get_transform(Component* self) { return Component_InternalGetTransform(self); }
inline GameObject* Component_InternalGetGameObject(Component* self)
{
    return static_cast<GameObject*>(TalvexICall::KyrelEngine_Component::InternalGetGameObject(self));
}
// Returns the engine's answer unchecked, so a component without a game object is left to the
// caller. The functions below that need one use ComponentGameObjectOrRaise instead.
inline GameObject* Component_get_gameObject(Component* self) { return Component_InternalGetGameObject(self); }
// The search by type has its own internal call on the component. The search by name below goes
// through the game object and so can raise.
inline Component* Component_GetComponent(Component* self, TalvexObject* type)
{
    return static_cast<Component*>(TalvexICall::KyrelEngine_Component::GetComponent(self, type));
}
// The members that go through the game object raise System.NullReferenceException without one.
GameObject* ComponentGameObjectOrRaise(Component* self);
inline Component* Component_GetComponent(Component* self, TalvexString* name) { return GameObject_GetComponent(ComponentGameObjectOrRaise(self), name); }
// The game object is fetched while the arguments are evaluated, so the exception comes before the
// search starts.
inline Component* Component_GetComponentInChildren(Component* self, TalvexObject* type)
{
    return GameObject_GetComponentInChildren(ComponentGameObjectOrRaise(self), type);
}
inline Component* Component_GetComponentInParent(Component* self, TalvexObject* type)
{
    return GameObject_GetComponentInParent(ComponentGameObjectOrRaise(self), type);
}
inline TalvexArrayOf<Component*>* Component_GetComponentsInChildren(Component* self, TalvexObject* type, bool includeInactive)
{
    return GameObject_GetComponentsInChildren(ComponentGameObjectOrRaise(self), type, includeInactive);
}
// Leaves inactive objects out by default, like the GameObject template without the argument.
inline TalvexArrayOf<Component*>* Component_GetComponentsInChildren(Component* self, TalvexObject* type)
{
    return Component_GetComponentsInChildren(self, type, false);
}
// Asks the component directly, so ComponentGameObjectOrRaise is not involved, unlike in the search
// of the children above.
inline TalvexArrayOf<Component*>* Component_GetComponents(Component* self, TalvexObject* type)
{
    return TalvexArrayCast<Component*>(TalvexICall::KyrelEngine_Component::GetComponents(self, type));
}
inline void Component_GetComponents(Component* self, TalvexObject* type, TalvexList<Component*>* results)
{
    // Searches for type but names Component as the list's element type, because results is a list
    // of Component whatever type is asked for.
    TalvexICall::KyrelEngine_Component::GetComponentsForListInternal(self, type, TypeOf<Component>(), false, true, results);
}
inline void Component_SendMessage(Component* self, TalvexString* name, TalvexObject* value, int32_t options)
{
    TalvexICall::KyrelEngine_Component::SendMessage(self, name, value, options);
}
// As with the game object version, a lone third argument is the options and the value sent is
// null.
inline void Component_SendMessage(Component* self, TalvexString* name, int32_t options) { Component_SendMessage(self, name, nullptr, options); }
inline void Component_SendMessage(Component* self, TalvexString* name) { Component_SendMessage(self, name, nullptr, RequireReceiver); }
inline void Component_BroadcastMessage(Component* self, TalvexString* name, TalvexObject* value, int32_t options)
{
    TalvexICall::KyrelEngine_Component::BroadcastMessage(self, name, value, options);
}
inline void Component_BroadcastMessage(Component* self, TalvexString* name) { Component_BroadcastMessage(self, name, nullptr, RequireReceiver); }
// The wrapper macro applied to the list of Component's internal calls.
KYRELENGINE_COMPONENT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
Rigidbody* Component_get_rigidbody(Component* self);
// Rigidbody2D is an incomplete type here, so the cast in the body has to be made where its
// definition is known.
Rigidbody2D* Component_get_rigidbody2D(Component* self);
inline Camera* Component_get_camera(Component* self) { return static_cast<Camera*>(TalvexICall::KyrelEngine_Component::get_camera(self)); }
Light* Component_get_light(Component* self);
Animation* Component_get_animation(Component* self);
Renderer* Component_get_renderer(Component* self);
AudioSource* Component_get_audio(Component* self);
GUIText* Component_get_guiText(Component* self);
GUITexture* Component_get_guiTexture(Component* self);
inline Collider* Component_get_collider(Component* self) { return static_cast<Collider*>(TalvexICall::KyrelEngine_Component::get_collider(self)); }
inline Collider2D* Component_get_collider2D(Component* self) { return static_cast<Collider2D*>(TalvexICall::KyrelEngine_Component::get_collider2D(self)); }

template<typename T>
inline T* Component_GetComponent(Component* self) { return TalvexCast<T>(Component_GetComponent(self, TypeOf<T>())); }
// Null when nothing is found, as the checked cast passes null through; raises when the component
// has no game object.
template<typename T>
inline T* Component_GetComponentInChildren(Component* self) { return TalvexCast<T>(Component_GetComponentInChildren(self, TypeOf<T>())); }
template<typename T>
inline T* Component_GetComponentInParent(Component* self) { return TalvexCast<T>(Component_GetComponentInParent(self, TypeOf<T>())); }
// Uses a different internal call from the untyped version, whose array is cast to Component
// elements and not to T.
template<typename T>
inline TalvexArrayOf<T*>* Component_GetComponents(Component* self)
{
    return TalvexArrayCast<T*>(TalvexICall::KyrelEngine_Component::GetComponentsWithCorrectReturnType(self, TypeOf<T>()));
}
// Raises without a game object, then continues in the GameObject template, where T must be
// repeated since the arguments do not reveal it.
template<typename T>
inline TalvexArrayOf<T*>* Component_GetComponentsInChildren(Component* self, bool includeInactive)
{
    return GameObject_GetComponentsInChildren<T>(ComponentGameObjectOrRaise(self), includeInactive);
}
// Here the type searched for and the list's element type are both T, so what the engine adds fits
// the list.
template<typename T>
inline void Component_GetComponents(Component* self, TalvexList<T*>* results)
{
    TalvexICall::KyrelEngine_Component::GetComponentsForListInternal(self, TypeOf<T>(), TypeOf<T>(), false, true, results);
}
template<typename T>
inline void Component_GetComponentsInChildren(Component* self, bool includeInactive, TalvexList<T*>* results)
{
    GameObject_GetComponentsInChildren<T>(ComponentGameObjectOrRaise(self), includeInactive, results);
}
// Passes false for includeInactive, so inactive children are left out.
template<typename T>
inline void Component_GetComponentsInChildren(Component* self, TalvexList<T*>* results) { Component_GetComponentsInChildren<T>(self, false, results); }

// ---- Transform -------------------------------------------------------------------------------
#define KYREL_TRANSFORM_VALUE_GETTER(Type, property) \
    inline Type Transform_get_##property(Transform* self) \
    { \
        Type value; /* written by the call, which raises instead when it cannot */ \
        TalvexICall::KyrelEngine_Transform::INTERNAL_get_##property(self, &value); \
        return value; \
    }
// The internal call takes a non-const pointer, hence the const_cast. The call must just read
// through it, since value may be bound to a temporary or to the caller's const object.
#define KYREL_TRANSFORM_VALUE_SETTER(Type, property) \
    inline void Transform_set_##property(Transform* self, const Type& value) \
    { \
        TalvexICall::KyrelEngine_Transform::INTERNAL_set_##property(self, const_cast<Type*>(&value)); \
    }
// The first line expands to Transform_get_position, which calls INTERNAL_get_position. The two
// matrices and lossyScale have a getter and no setter. Both macros are undefined after the list so
// that they do not reach the including files.
KYREL_TRANSFORM_VALUE_GETTER(Vector3, position)
KYREL_TRANSFORM_VALUE_SETTER(Vector3, position)
KYREL_TRANSFORM_VALUE_GETTER(Vector3, localPosition)
KYREL_TRANSFORM_VALUE_SETTER(Vector3, localPosition)
KYREL_TRANSFORM_VALUE_GETTER(Vector3, localEulerAngles)
KYREL_TRANSFORM_VALUE_SETTER(Vector3, localEulerAngles)
KYREL_TRANSFORM_VALUE_GETTER(Quaternion, rotation)
KYREL_TRANSFORM_VALUE_SETTER(Quaternion, rotation)
KYREL_TRANSFORM_VALUE_GETTER(Quaternion, localRotation)
KYREL_TRANSFORM_VALUE_SETTER(Quaternion, localRotation)
KYREL_TRANSFORM_VALUE_GETTER(Vector3, localScale)
KYREL_TRANSFORM_VALUE_SETTER(Vector3, localScale)
KYREL_TRANSFORM_VALUE_GETTER(Matrix4x4, worldToLocalMatrix)
KYREL_TRANSFORM_VALUE_GETTER(Matrix4x4, localToWorldMatrix)
KYREL_TRANSFORM_VALUE_GETTER(Vector3, lossyScale)
#undef KYREL_TRANSFORM_VALUE_GETTER
#undef KYREL_TRANSFORM_VALUE_SETTER

inline Vector3 Transform_get_eulerAngles(Transform* self)
{
    // The conversion takes a pointer, so the rotation needs a local. The angles are worked out
    // here from the world rotation, while localEulerAngles has its own internal call.
    Quaternion rotation = Transform_get_rotation(self);
    return Quaternion_get_eulerAngles(&rotation);
}
// The angles are stored as a quaternion. Several sets of angles describe one rotation, so reading
// them back may give other numbers than those set.
inline void Transform_set_eulerAngles(Transform* self, Vector3 value) { Transform_set_rotation(self, Quaternion_Euler(value)); }
// Turns the unit axis by the world rotation, so scale has no part in it; with the identity
// rotation the result is Vector3_get_right unchanged. Up and forward work the same way.
inline Vector3 Transform_get_right(Transform* self) { return Quaternion_op_Multiply(Transform_get_rotation(self), Vector3_get_right()); }
inline Vector3 Transform_get_up(Transform* self) { return Quaternion_op_Multiply(Transform_get_rotation(self), Vector3_get_up()); }
inline Vector3 Transform_get_forward(Transform* self) { return Quaternion_op_Multiply(Transform_get_rotation(self), Vector3_get_forward()); }
// Replaces the whole rotation by one built from the direction alone. The old rotation is not read,
// so a previous roll about the forward axis is lost.
inline void Transform_set_forward(Transform* self, Vector3 value) { Transform_set_rotation(self, Quaternion_LookRotation(value)); }
inline Transform* Transform_get_parentInternal(Transform* self) { return static_cast<Transform*>(TalvexICall::KyrelEngine_Transform::get_parentInternal(self)); }
inline void Transform_set_parentInternal(Transform* self, Transform* parent) { TalvexICall::KyrelEngine_Transform::set_parentInternal(self, parent); }
inline Transform* Transform_get_parent(Transform* self) { return Transform_get_parentInternal(self); }
void Transform_set_parent(Transform* self, Transform* parent);
inline void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays)
{
    TalvexICall::KyrelEngine_Transform::SetParent(self, parent, worldPositionStays);
}
// worldPositionStays defaults to true; pass false through the three-argument form.
inline void Transform_SetParent(Transform* self, Transform* parent) { Transform_SetParent(self, parent, true); }
inline Vector3 Transform_TransformDirection(Transform* self, Vector3 direction)
{
    // direction is this function's own copy, so the call gets an address without touching the
    // caller's vector. The other functions that take vectors by value work alike.
    return TalvexICall::KyrelEngine_Transform::INTERNAL_CALL_TransformDirection(self, &direction);
}
inline Vector3 Transform_InverseTransformDirection(Transform* self, Vector3 direction)
{
    return TalvexICall::KyrelEngine_Transform::INTERNAL_CALL_InverseTransformDirection(self, &direction);
}
inline Vector3 Transform_TransformPoint(Transform* self, Vector3 position)
{
    return TalvexICall::KyrelEngine_Transform::INTERNAL_CALL_TransformPoint(self, &position);
}
inline Vector3 Transform_TransformPoint(Transform* self, float x, float y, float z) { return Transform_TransformPoint(self, Vector3{x, y, z}); }
inline Vector3 Transform_InverseTransformPoint(Transform* self, Vector3 position)
{
    return TalvexICall::KyrelEngine_Transform::INTERNAL_CALL_InverseTransformPoint(self, &position);
}
void Transform_Translate(Transform* self, Vector3 translation, int32_t relativeTo);
// Without a space the translation is relative to the transform itself, not to the world.
// Transform_Rotate has the same default.
inline void Transform_Translate(Transform* self, Vector3 translation) { Transform_Translate(self, translation, Space_Self); }
void Transform_Rotate(Transform* self, Vector3 eulerAngles, int32_t relativeTo);
inline void Transform_Rotate(Transform* self, Vector3 eulerAngles) { Transform_Rotate(self, eulerAngles, Space_Self); }
inline void Transform_Rotate(Transform* self, float x, float y, float z, int32_t relativeTo) { Transform_Rotate(self, Vector3{x, y, z}, relativeTo); }
// The three floats are Euler angles packed into a vector, not an axis.
inline void Transform_Rotate(Transform* self, float x, float y, float z) { Transform_Rotate(self, Vector3{x, y, z}, Space_Self); }
// By its parameter name this one takes radians, where the RotateAround overloads say angle. Check
// the unit before moving a value from one to the other.
inline void Transform_RotateAroundInternal(Transform* self, Vector3 axis, float radians)
{
    TalvexICall::KyrelEngine_Transform::INTERNAL_CALL_RotateAroundInternal(self, &axis, radians);
}
// Takes an axis without a point; the overload below with a point is a separate function, told
// apart by the number of arguments.
inline void Transform_RotateAround(Transform* self, Vector3 axis, float angle) { TalvexICall::KyrelEngine_Transform::INTERNAL_CALL_RotateAround(self, &axis, angle); }
void Transform_RotateAround(Transform* self, Vector3 point, Vector3 axis, float angle);
inline void Transform_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp)
{
    TalvexICall::KyrelEngine_Transform::INTERNAL_CALL_LookAt(self, &worldPosition, &worldUp);
}
// Uses Vector3_get_up as the up direction.
inline void Transform_LookAt(Transform* self, Vector3 worldPosition) { Transform_LookAt(self, worldPosition, Vector3_get_up()); }
// Does nothing when the target equals null (destroyed included).
inline void Transform_LookAt(Transform* self, Transform* target, Vector3 worldUp)
{
    // Uses engine equality because a destroyed target still has a non-null pointer; a pointer test
    // would let it through to the position getter, which raises. As the return comes first, self
    // is not looked at in that case.
    if (Object_op_Equality(target, nullptr))
        return;
    // Reads the target's position once, so the transform does not follow the target when it moves
    // later.
    Transform_LookAt(self, Transform_get_position(target), worldUp);
}
inline void Transform_LookAt(Transform* self, Transform* target) { Transform_LookAt(self, target, Vector3_get_up()); }
KYRELENGINE_TRANSFORM_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Transform* Transform_GetChild(Transform* self, int32_t index) { return static_cast<Transform*>(TalvexICall::KyrelEngine_Transform::GetChild(self, index)); }
inline Transform* Transform_Find(Transform* self, TalvexString* name) { return static_cast<Transform*>(TalvexICall::KyrelEngine_Transform::Find(self, name)); }
// Another name for Transform_Find.
inline Transform* Transform_FindChild(Transform* self, TalvexString* name) { return Transform_Find(self, name); }
// Follows the .NET enumerator order: MoveNext has to return true before Current is read, also for
// the first child.
TransformEnumerator* Transform_GetEnumerator(Transform* self);
bool TransformEnumerator_MoveNext(TransformEnumerator* self);
TalvexObject* TransformEnumerator_get_Current(TransformEnumerator* self);
void TransformEnumerator_Reset(TransformEnumerator* self);
} // namespace KyrelEngine

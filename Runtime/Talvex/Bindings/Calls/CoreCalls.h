/*
 * Describes, as macro lists, the native functions that managed engine classes call. Each list
 * applies a caller-supplied CALL macro to its entries, so the same rows can produce declarations,
 * registrations or call stubs, and a changed row reaches every user of the list. A declare line
 * follows each list and hands it to TALVEX_ICALL_DECLARE. Objects of all classes share the type
 * TalvexObject*, so the compiler cannot notice two swapped object arguments; the order in the row
 * is the contract. The constructor stands outside the lists, with its own name constant and
 * typedef.
 */
#pragma once
// The internal calls of the core KyrelEngine classes (Object, Component, GameObject,
// Transform, Behaviour, TalvexBehaviour, Coroutine): one definition list per class, bound by
// the engine (CoreBindings.cpp) and called by the managed side (scripting/engine). See
// talvex/calls/TalvexCallLists.h.
//
// Objects travel as TalvexObject* (self first for instance members), strings as
// TalvexString*, arrays as TalvexArray*, System.Type as its TalvexObject*; value types by
// address (INTERNAL_get_/INTERNAL_set_ and the value-type parameters of INTERNAL_CALL_),
// value-type results by value.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// A declaration is enough for the pointers here and even for the four Transform calls that return
// a Vector3 by value, such as INTERNAL_CALL_TransformPoint, since a function type may name an
// incomplete result. Code that defines or calls one of those four needs the full definition first.
struct Vector3;
// Passed only by address in these lists: the rotation getters and setters and
// INTERNAL_CALL_Internal_InstantiateSingle take a pointer, so the layout is not needed to declare
// them.
struct Quaternion;
// Used only as the output of the two matrix getters, which return void and deliver the matrix
// through the caller's pointer.
struct Matrix4x4;
} // namespace KyrelEngine

// A row gives the class as an identifier, the managed class name as a string, the method, the
// result type and the parameter types. The parentheses around the types make them one macro
// argument despite their commas. Some rows add a sixth argument, as Destroy does with Object, so a
// macro passed as CALL must accept both five and six. Every line but the last ends in a backslash.
// A line comment inside the list would swallow all the rows after it, because lines are joined
// before comments are removed; notes belong above the #define.
#define KYRELENGINE_OBJECT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", CompareBaseObjectsInternal, bool, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", Internal_CloneSingle, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", INTERNAL_CALL_Internal_InstantiateSingle, TalvexObject*, \
         (TalvexObject*, KyrelEngine::Vector3*, KyrelEngine::Quaternion*)) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", Destroy, void, (TalvexObject*, float), Object) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", DestroyObject, void, (TalvexObject*, float), Object) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", DestroyImmediate, void, (TalvexObject*, bool), Object) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", FindObjectsOfType, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", get_name, TalvexString*, (TalvexObject*), Object) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", set_name, void, (TalvexObject*, TalvexString*), Object) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", DontDestroyOnLoad, void, (TalvexObject*), Object) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", get_hideFlags, int32_t, (TalvexObject*), Object) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", set_hideFlags, void, (TalvexObject*, int32_t), Object) \
    CALL(KyrelEngine_Object, "KyrelEngine.Object", ToString, TalvexString*, (TalvexObject*), Object)
// The list is passed by name alone: without a parenthesis after it, a function-like macro is not
// expanded, so the receiving macro can apply it to a CALL of its own. The list must be defined
// before this line. The lists below follow the same pattern, and a new class needs its own pair of
// list and declare line. Method names may repeat between classes, told apart by the class column,
// but their signatures can differ: GetComponentsForListInternal takes two bools before its last
// object for Component and three for GameObject.
TALVEX_ICALL_DECLARE(KYRELENGINE_OBJECT_INTERNAL_CALLS)

#define KYRELENGINE_COMPONENT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", InternalGetTransform, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", InternalGetGameObject, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_rigidbody, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_rigidbody2D, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_camera, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_light, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_animation, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_renderer, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_audio, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_guiText, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_guiTexture, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_collider, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_collider2D, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", GetComponent, TalvexObject*, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", GetComponents, TalvexArray*, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", GetComponentsWithCorrectReturnType, TalvexArray*, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", GetComponentsForListInternal, void, \
         (TalvexObject*, TalvexObject*, TalvexObject*, bool, bool, TalvexObject*)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", get_tag, TalvexString*, (TalvexObject*), Component) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", set_tag, void, (TalvexObject*, TalvexString*), Component) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", SendMessage, void, (TalvexObject*, TalvexString*, TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Component, "KyrelEngine.Component", BroadcastMessage, void, (TalvexObject*, TalvexString*, TalvexObject*, int32_t))
TALVEX_ICALL_DECLARE(KYRELENGINE_COMPONENT_INTERNAL_CALLS)

#define KYRELENGINE_GAMEOBJECT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", CreatePrimitive, TalvexObject*, (int32_t)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", Internal_CreateGameObject, void, (TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", AddComponent, TalvexObject*, (TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", Internal_AddComponentWithType, TalvexObject*, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", GetComponent, TalvexObject*, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", GetComponentByName, TalvexObject*, (TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", GetComponentsInternal, TalvexArray*, \
         (TalvexObject*, TalvexObject*, bool, bool, bool, bool)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", GetComponentsForListInternal, void, \
         (TalvexObject*, TalvexObject*, TalvexObject*, bool, bool, bool, TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_transform, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_rigidbody, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_camera, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_light, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_animation, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_renderer, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_audio, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_guiText, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_guiTexture, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_collider, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_layer, int32_t, (TalvexObject*), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", set_layer, void, (TalvexObject*, int32_t), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_activeSelf, bool, (TalvexObject*), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_activeInHierarchy, bool, (TalvexObject*), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_active, bool, (TalvexObject*), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", SetActive, void, (TalvexObject*, bool), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", set_active, void, (TalvexObject*, bool), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", set_isStatic, void, (TalvexObject*, bool), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", get_tag, TalvexString*, (TalvexObject*), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", set_tag, void, (TalvexObject*, TalvexString*), GameObject) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", FindGameObjectWithTag, TalvexObject*, (TalvexString*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", FindGameObjectsWithTag, TalvexArray*, (TalvexString*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", Find, TalvexObject*, (TalvexString*)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", SendMessage, void, (TalvexObject*, TalvexString*, TalvexObject*, int32_t)) \
    CALL(KyrelEngine_GameObject, "KyrelEngine.GameObject", BroadcastMessage, void, (TalvexObject*, TalvexString*, TalvexObject*, int32_t))
TALVEX_ICALL_DECLARE(KYRELENGINE_GAMEOBJECT_INTERNAL_CALLS)

#define KYRELENGINE_TRANSFORM_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_get_position, void, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_set_position, void, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_get_localPosition, void, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_set_localPosition, void, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_get_rotation, void, (TalvexObject*, KyrelEngine::Quaternion*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_set_rotation, void, (TalvexObject*, KyrelEngine::Quaternion*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_get_localRotation, void, (TalvexObject*, KyrelEngine::Quaternion*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_set_localRotation, void, (TalvexObject*, KyrelEngine::Quaternion*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_get_localEulerAngles, void, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_set_localEulerAngles, void, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_get_localScale, void, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_set_localScale, void, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_get_lossyScale, void, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_get_worldToLocalMatrix, void, (TalvexObject*, KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_get_localToWorldMatrix, void, (TalvexObject*, KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_CALL_TransformPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_CALL_InverseTransformPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_CALL_TransformDirection, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_CALL_InverseTransformDirection, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_CALL_RotateAroundInternal, void, (TalvexObject*, KyrelEngine::Vector3*, float)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_CALL_RotateAround, void, (TalvexObject*, KyrelEngine::Vector3*, float)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", INTERNAL_CALL_LookAt, void, (TalvexObject*, KyrelEngine::Vector3*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", get_parentInternal, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", set_parentInternal, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", SetParent, void, (TalvexObject*, TalvexObject*, bool)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", get_childCount, int32_t, (TalvexObject*), Transform) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", GetChild, TalvexObject*, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", SetAsFirstSibling, void, (TalvexObject*), Transform) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", Find, TalvexObject*, (TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", get_hasChanged, bool, (TalvexObject*), Transform) \
    CALL(KyrelEngine_Transform, "KyrelEngine.Transform", set_hasChanged, void, (TalvexObject*, bool), Transform)
TALVEX_ICALL_DECLARE(KYRELENGINE_TRANSFORM_INTERNAL_CALLS)

#define KYRELENGINE_BEHAVIOUR_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Behaviour, "KyrelEngine.Behaviour", get_enabled, bool, (TalvexObject*), Behaviour) \
    CALL(KyrelEngine_Behaviour, "KyrelEngine.Behaviour", set_enabled, void, (TalvexObject*, bool), Behaviour) \
    CALL(KyrelEngine_Behaviour, "KyrelEngine.Behaviour", get_isActiveAndEnabled, bool, (TalvexObject*), Behaviour)
TALVEX_ICALL_DECLARE(KYRELENGINE_BEHAVIOUR_INTERNAL_CALLS)

// The constructor's name (".ctor") is no identifier: its one entry is registered by hand, with
// this signature.
typedef void KyrelEngineTalvexBehaviourCtor(TalvexObject*);
// The text is the managed class name, the separator "::" and the method name, whose own leading
// dot explains the "::." in the middle. A list row could not carry it, since ".ctor" cannot be
// pasted into a C++ identifier. The typedef above names a function type, not a pointer, so a
// variable holding the address needs a * added. Its single parameter is the object under
// construction, and it returns nothing.
#define KYRELENGINE_TALVEXBEHAVIOUR_CTOR_NAME "KyrelEngine.TalvexBehaviour::.ctor"
// Passes an identifier and the name but no signature, so nothing on this line ties the entry to
// the typedef above; a change to the constructor's parameters has to be made in the typedef and in
// the function registered under this name. Using the name constant here and at the registration
// keeps both to one spelling. The ordinary methods of the same class are in the list that follows
// and get their own declare line.
TALVEX_ICALL_DECLARE_NAMED(KYRELENGINE_TALVEXBEHAVIOUR_CTOR, KYRELENGINE_TALVEXBEHAVIOUR_CTOR_NAME)

#define KYRELENGINE_TALVEXBEHAVIOUR_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_TalvexBehaviour, "KyrelEngine.TalvexBehaviour", StartCoroutine_Auto, TalvexObject*, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_TalvexBehaviour, "KyrelEngine.TalvexBehaviour", StartCoroutine, TalvexObject*, (TalvexObject*, TalvexString*, TalvexObject*)) \
    CALL(KyrelEngine_TalvexBehaviour, "KyrelEngine.TalvexBehaviour", StopCoroutine, void, (TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_TalvexBehaviour, "KyrelEngine.TalvexBehaviour", StopCoroutineViaEnumerator_Auto, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_TalvexBehaviour, "KyrelEngine.TalvexBehaviour", StopCoroutine_Auto, void, (TalvexObject*, TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_TALVEXBEHAVIOUR_INTERNAL_CALLS)

#define KYRELENGINE_COROUTINE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Coroutine, "KyrelEngine.Coroutine", ReleaseCoroutine, void, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_COROUTINE_INTERNAL_CALLS)

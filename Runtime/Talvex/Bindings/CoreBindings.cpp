// The engine side of the internal calls of KyrelEngine.Object, Component, GameObject,
// Transform, Behaviour, TalvexBehaviour and Coroutine (declared in
// Runtime/Talvex/Bindings/Calls/CoreCalls.h). Each resolves its self against the engine class it
// needs: a managed object without a live native object of that class (null, destroyed, never
// bound, or bound to an object of another class) raises System.NullReferenceException.
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Primitives.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/Bindings/Calls/CoreCalls.h"
#include "Runtime/Talvex/CoreInternalCalls.h"
#include "Runtime/Talvex/Coroutine.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexRuntime.h"

// AsVector and ToManaged treat the bytes of one type as the other. The assertion stops the build
// if the sizes drift apart; the order of the fields isn't compared, so a change to either struct
// has to be mirrored in the other.
static_assert(sizeof(KyrelEngine::Vector3) == sizeof(Vector3f), "KyrelEngine.Vector3 has the layout of Vector3f");
// AsQuaternion relies on this in both directions: it reads rotations passed in by scripts and
// writes results straight into their variables.
static_assert(sizeof(KyrelEngine::Quaternion) == sizeof(Quaternionf), "KyrelEngine.Quaternion has the layout of Quaternionf");
// The matrix getters fill a whole managed matrix from a native one, so a larger native type would
// write past the end of the script's value.
static_assert(sizeof(KyrelEngine::Matrix4x4) == sizeof(Matrix4x4f), "KyrelEngine.Matrix4x4 has the layout of Matrix4x4f");

namespace
{
// Null until SetDontDestroyOnLoadFunction installs a handler. While it is null, DontDestroyOnLoad
// does nothing, so the handler has to be installed before the first script relies on the call.
void (*s_DontDestroyOnLoad)(Object& object) = nullptr;

// Returns a reference because the lookup raises instead of yielding null. The code after a Self
// call can therefore use the object without a test, and no side effect placed after it happens for
// a dead self.
template<class T>
[[gnu::always_inline]] inline T& Self(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<T>(self);
}

// The transform calls' self. The twin of the transform of the script the update pass is
// calling answers from what the pass kept (no read of the twin or of the transform's header);
// any other reference takes the full check.
[[gnu::always_inline]] inline Transform& SelfTransform(TalvexObject* self)
{
    // The pointer is followed without a null test, so it must refer to a BehaviourDirectCall
    // record even when no script pass is running; the record's contents then decide whether the
    // short path applies.
    const BehaviourDirectCall& call = *t_ScriptPassCall;
    // kept[1] holds the native Transform as an untyped const pointer. The casts back are valid
    // only if the pass stored exactly a Transform pointer there, and only while
    // IsKeptTransformTwin accepts the record, so the slot must not be read before that test.
    if (IsKeptTransformTwin(call, self)) [[likely]]
        return *static_cast<Transform*>(const_cast<void*>(call.kept[1]));
    return Self<Transform>(self);
}

// The result aliases the script's own value: reading it takes the argument without a copy, and
// assigning to it writes the answer directly into the caller's variable. The pointer isn't tested,
// so it must not be null.
Vector3f& AsVector(KyrelEngine::Vector3* value) { return *reinterpret_cast<Vector3f*>(value); }
Quaternionf& AsQuaternion(KyrelEngine::Quaternion* value) { return *reinterpret_cast<Quaternionf*>(value); }
KyrelEngine::Vector3 ToManaged(const Vector3f& value)
{
    KyrelEngine::Vector3 out;
    // Copying bytes fills the managed struct without field names or conversions. It is for the
    // calls that return a vector by value; those with an out pointer assign through AsVector
    // instead.
    memcpy(&out, &value, sizeof(out));
    return out;
}

TalvexString* ToManagedString(const char* utf8)
{
    return CreateScriptingString(utf8);
}

// There are two separate failures. A null or destroyed self raises in Self, while a live component
// with no game object raises the message below. The dereference at the end relies on the raise not
// returning.
GameObject& ComponentGameObject(TalvexObject* self)
{
    GameObject* gameObject = Self<Component>(self).GetGameObject();
    if (gameObject == nullptr)
        RaiseKyrelException("The component is not attached to any game object!");
    return *gameObject;
}

TalvexObject* FirstOfClass(GameObject& gameObject, int classID, bool derived)
{
    // With derived set, a component of a subclass also counts, which a base class such as Collider
    // needs; without it only the exact class matches. If nothing matches, component is null and is
    // passed on as it is, so a missing component raises nothing here.
    Component* component = derived ? gameObject.FindComponentDerivedFrom(classID) : gameObject.FindComponentExact(classID);
    return ObjectToScriptingObject(component);
}

TalvexString* TagName(GameObject& gameObject)
{
    // The game object stores only a tag index, so the text is looked up on each read. An index
    // whose name is empty counts as undefined and raises, instead of handing the script an empty
    // string.
    const EngineString& name = TagNameFromIndex(gameObject.GetTag());
    if (name.empty())
        RaiseKyrelException("GameObject has undefined tag!");
    return ToManagedString(name.c_str());
}

void SetTagByName(GameObject& gameObject, TalvexString* name)
{
    // The converted string is a temporary that lives until the end of this statement. That covers
    // the lookup, but the char pointer must not be kept beyond it.
    const int tag = TagIndexFromName(ScriptingStringToUtf8(name).c_str());
    // The tag is stored in 16 bits, so the index has to lie between 0 and 65535 to survive the
    // cast.
    gameObject.SetTag(uint16_t(tag));
}

// ---- KyrelEngine.Object --------------------------------------------------------------------------

bool KyrelEngine_Object_CompareBaseObjectsInternal(TalvexObject* a, TalvexObject* b)
{
    // Neither reference goes through Self, so this function raises nothing for null or destroyed
    // objects and leaves both cases to CompareBaseObjects.
    return CompareBaseObjects(a, b);
}

TalvexObject* KyrelEngine_Object_Internal_CloneSingle(TalvexObject* self)
{
    return ObjectToScriptingObject(CloneObject(Self<Object>(self)));
}

TalvexObject* KyrelEngine_Object_INTERNAL_CALL_Internal_InstantiateSingle(TalvexObject* self, KyrelEngine::Vector3* position,
                                                                         KyrelEngine::Quaternion* rotation)
{
    // Position and rotation are passed as references into the script's own values, so both
    // pointers must be valid for the whole call. The original is resolved through Self, and a
    // destroyed one raises.
    return ObjectToScriptingObject(InstantiateObject(Self<Object>(self), AsVector(position), AsQuaternion(rotation)));
}

void KyrelEngine_Object_Destroy(TalvexObject* self, float delay)
{
    // Only the instance id and the delay are handed on, not a native pointer, so an object that
    // disappears before the delay ends leaves no dangling pointer from this call. Self isn't used
    // either, so this function doesn't itself raise for a null or already destroyed object.
    ScriptedDestroy(ScriptingObjectToInstanceId(self), delay);
}

void KyrelEngine_Object_DestroyObject(TalvexObject* self, float delay)
{
    // Takes the same path as Destroy under a second managed name; a change to one belongs in the
    // other as well.
    ScriptedDestroy(ScriptingObjectToInstanceId(self), delay);
}

void KyrelEngine_Object_DestroyImmediate(TalvexObject* self, bool)
{
    // A lookup that finds no live object gives null and the call ends quietly, unlike the calls
    // that go through Self. A script may therefore ask for the destruction of something already
    // gone.
    if (Object* object = ScriptingObjectToObject<Object>(self))
        DestroyObjectNow(object);
}

TalvexArray* KyrelEngine_Object_FindObjectsOfType(TalvexObject* type)
{
    return FindAllObjectsOfType(type, 1);
}

TalvexString* KyrelEngine_Object_get_name(TalvexObject* self)
{
    return ToManagedString(Self<Object>(self).GetName());
}

void KyrelEngine_Object_set_name(TalvexObject* self, TalvexString* name)
{
    // Resolving self in its own statement fixes the order: a dead object raises before the name is
    // converted. Written as parts of a single call's argument list, the two steps would have no
    // specified order.
    Object& object = Self<Object>(self);
    object.SetName(ScriptingStringToUtf8(name).c_str());
}

void KyrelEngine_Object_DontDestroyOnLoad(TalvexObject* target)
{
    Object* object = ScriptingObjectToObject<Object>(target);
    // Either condition alone makes the call a no-op: a target with no live object, or no handler
    // installed yet. Neither case raises.
    if (object != nullptr && s_DontDestroyOnLoad != nullptr)
        s_DontDestroyOnLoad(*object);
}

int32_t KyrelEngine_Object_get_hideFlags(TalvexObject* self)
{
    return Self<Object>(self).GetHideFlags();
}

void KyrelEngine_Object_set_hideFlags(TalvexObject* self, int32_t flags)
{
    Self<Object>(self).SetHideFlags(flags);
}

TalvexString* KyrelEngine_Object_ToString(TalvexObject* self)
{
    Object* object = ScriptingObjectToObject<Object>(self);
    // Unlike most calls with a self, this one answers for a missing object with the text "null",
    // so printing a destroyed reference doesn't raise.
    if (object == nullptr)
        return ToManagedString("null");
    std::string typeName;
    // The class test is what makes the static_cast valid. A script reports its own class name
    // without a prefix, while an engine class gets "KyrelEngine." in front: an object named Lamp
    // whose class name is Light reads "Lamp (KyrelEngine.Light)".
    if (IsDerivedFrom(object->GetClassID(), kClassID_TalvexBehaviour))
        typeName = static_cast<TalvexBehaviour*>(object)->GetScriptClassName();
    else
        typeName = std::string("KyrelEngine.") + ClassNameForId(object->GetClassID()).c_str();
    return ToManagedString(FormatString("%s (%s)", object->GetName(), typeName.c_str()).c_str());
}

// ---- KyrelEngine.Component -----------------------------------------------------------------------

// Component.transform for any self but the script the pass is calling: a script's own
// transform is kept by its behaviour; a kept transform means a game object. Otherwise the full
// look, which raises for a detached component.
[[gnu::noinline]] TalvexObject* LookUpComponentTransformTwin(TalvexObject* self)
{
    // The first probe accepts only the exact script class and yields null for anything else,
    // including a dead self, so it never decides on an error. The raising is left to the Self call
    // below.
    if (Object* script = ScriptingObjectOfExactClass(self, kClassID_TalvexBehaviour))
    {
        // A null transform here isn't an answer yet: control falls through to the full lookup,
        // which can tell a detached component from one whose behaviour simply has no transform
        // kept.
        if (Component* transform = static_cast<TalvexBehaviour*>(script)->GetOwnerTransformComponent())
            return ObjectToScriptingObject(transform);
    }
    Component& component = Self<Component>(self);
    // This second test also admits classes derived from TalvexBehaviour, which the exact probe
    // turns away. Other components, such as a renderer, skip it and go through their game object.
    if (IsDerivedFrom(component.GetCachedClassID(), kClassID_TalvexBehaviour))
    {
        if (Component* transform = static_cast<TalvexBehaviour&>(component).GetOwnerTransformComponent())
            return ObjectToScriptingObject(transform);
    }
    // ComponentGameObject resolves self again and raises for a detached component, so GetTransform
    // is reached only with a game object.
    return ObjectToScriptingObject(ComponentGameObject(self).GetTransform());
}

TalvexObject* KyrelEngine_Component_InternalGetTransform(TalvexObject* self)
{
    // The script the update pass is calling asks for its own transform: the twin the pass kept
    // answers while no component link changed. The pass found the instance bound, and it is
    // unbound only as its behaviour is deleted or releases it, which both move the count, so
    // the behaviour and transform are still the ones the twin was found for. The rest is out
    // of line, so this path saves no registers.
    const BehaviourDirectCall& call = *t_ScriptPassCall;
    // Here self is the script and the answer is kept[0], the managed twin. In SelfTransform self
    // is that twin and the answer is kept[1], the native transform. A script reading
    // transform.position can thus use both short paths in turn: this call supplies the twin, and
    // the position call turns it into the Transform.
    if (IsCalledScriptWithKeptTwin(call, self)) [[likely]]
        return static_cast<ScriptingObjectPtr>(const_cast<void*>(call.kept[0]));
    return LookUpComponentTransformTwin(self);
}

TalvexObject* KyrelEngine_Component_InternalGetGameObject(TalvexObject* self)
{
    // The game object is passed on even when null, without going through ComponentGameObject, so a
    // detached component doesn't raise here as it does in the calls below.
    return ObjectToScriptingObject(Self<Component>(self).GetGameObject());
}

// In this group the last argument decides whether subclasses count. The 3D body accepts them while
// the 2D body, camera, light and animation need the exact class. A detached component raises, but
// an attached one lacking the requested component doesn't.
TalvexObject* KyrelEngine_Component_get_rigidbody(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_Rigidbody, true); }
TalvexObject* KyrelEngine_Component_get_rigidbody2D(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_Rigidbody2D, false); }
TalvexObject* KyrelEngine_Component_get_camera(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_Camera, false); }
TalvexObject* KyrelEngine_Component_get_light(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_Light, false); }
TalvexObject* KyrelEngine_Component_get_animation(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_Animation, false); }
TalvexObject* KyrelEngine_Component_get_renderer(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_Renderer, true); }
TalvexObject* KyrelEngine_Component_get_audio(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_AudioSource, true); }
TalvexObject* KyrelEngine_Component_get_guiText(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_GUIText, true); }
TalvexObject* KyrelEngine_Component_get_guiTexture(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_GUITexture, true); }
TalvexObject* KyrelEngine_Component_get_collider(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_Collider, true); }
TalvexObject* KyrelEngine_Component_get_collider2D(TalvexObject* self) { return FirstOfClass(ComponentGameObject(self), kClassID_Collider2D, true); }

TalvexObject* KyrelEngine_Component_GetComponent(TalvexObject* self, TalvexObject* type)
{
    return GetComponentByType(ComponentGameObject(self), type);
}

TalvexArray* KyrelEngine_Component_GetComponents(TalvexObject* self, TalvexObject* type)
{
    // The four flags are, in order, use of the searched class, recursion, inclusion of inactive
    // objects and upward search, as GetComponentsInternal passes them. This call looks at the one
    // game object only and includes inactive ones.
    return GetComponentsOfType(ComponentGameObject(self), type, false, false, true, false);
}

TalvexArray* KyrelEngine_Component_GetComponentsWithCorrectReturnType(TalvexObject* self, TalvexObject* type)
{
    // Differs from GetComponents only in the first flag, which asks for the searched class to be
    // used.
    return GetComponentsOfType(ComponentGameObject(self), type, true, false, true, false);
}

void KyrelEngine_Component_GetComponentsForListInternal(TalvexObject* self, TalvexObject* searched, TalvexObject* element, bool recursive,
                                                        bool includeInactive, TalvexObject* list)
{
    // The list version takes its flags in another order: recursion, inactive, upward, with no flag
    // for the searched class, since the element type is passed separately. The upward search is
    // fixed to false here; the GameObject version lets the caller choose.
    GetComponentsOfTypeIntoList(ComponentGameObject(self), searched, element, recursive, includeInactive, false, list);
}

TalvexString* KyrelEngine_Component_get_tag(TalvexObject* self)
{
    return TagName(ComponentGameObject(self));
}

void KyrelEngine_Component_set_tag(TalvexObject* self, TalvexString* name)
{
    SetTagByName(ComponentGameObject(self), name);
}

void KyrelEngine_Component_SendMessage(TalvexObject* self, TalvexString* name, TalvexObject* argument, int32_t options)
{
    SendScriptMessage(ComponentGameObject(self), ScriptingStringToUtf8(name).c_str(), argument, options);
}

void KyrelEngine_Component_BroadcastMessage(TalvexObject* self, TalvexString* name, TalvexObject* argument, int32_t options)
{
    BroadcastScriptMessage(ComponentGameObject(self), ScriptingStringToUtf8(name).c_str(), argument, options);
}

// ---- KyrelEngine.GameObject ----------------------------------------------------------------------

TalvexObject* KyrelEngine_GameObject_CreatePrimitive(int32_t type)
{
    // Only 0 to 5 are accepted, and anything else gives null instead of raising. The negative test
    // must come before the cast, which would turn -1 into 4294967295.
    if (type < 0 || type > 5)
        return nullptr;
    return ObjectToScriptingObject(CreatePrimitive(uint32_t(type)));
}

void KyrelEngine_GameObject_Internal_CreateGameObject(TalvexObject* self, TalvexString* name)
{
    // Self isn't resolved here, because the managed object has no native one yet and Self would
    // raise; the binding at the end creates that link. The text is held in a local so that its
    // characters stay valid during the creation.
    const EngineString text = ScriptingStringToUtf8(name);
    // A null managed name is passed on as a null pointer so that it stays distinct from an empty
    // name; after the conversion alone, text.c_str() would be non-null in both cases.
    GameObject* gameObject = CreateGameObjectFromScript(name != nullptr ? text.c_str() : nullptr);
    if (gameObject != nullptr && self != nullptr)
        BindScriptingObject(self, *gameObject);
}

TalvexObject* KyrelEngine_GameObject_AddComponent(TalvexObject* self, TalvexString* className)
{
    // Resolved first, so a destroyed game object raises before the class name is converted or any
    // component is added.
    GameObject& gameObject = Self<GameObject>(self);
    return AddComponentByNameFromScript(gameObject, ScriptingStringToUtf8(className).c_str());
}

TalvexObject* KyrelEngine_GameObject_Internal_AddComponentWithType(TalvexObject* self, TalvexObject* type)
{
    return AddComponentWithTypeFromScript(Self<GameObject>(self), type);
}

TalvexObject* KyrelEngine_GameObject_GetComponent(TalvexObject* self, TalvexObject* type)
{
    return GetComponentByType(Self<GameObject>(self), type);
}

TalvexObject* KyrelEngine_GameObject_GetComponentByName(TalvexObject* self, TalvexString* name)
{
    GameObject& gameObject = Self<GameObject>(self);
    return GetComponentByName(gameObject, ScriptingStringToUtf8(name).c_str());
}

TalvexArray* KyrelEngine_GameObject_GetComponentsInternal(TalvexObject* self, TalvexObject* type, bool useSearchedClass, bool recursive,
                                                         bool includeInactive, bool upward)
{
    return GetComponentsOfType(Self<GameObject>(self), type, useSearchedClass, recursive, includeInactive, upward);
}

void KyrelEngine_GameObject_GetComponentsForListInternal(TalvexObject* self, TalvexObject* searched, TalvexObject* element, bool recursive,
                                                         bool includeInactive, bool upward, TalvexObject* list)
{
    GetComponentsOfTypeIntoList(Self<GameObject>(self), searched, element, recursive, includeInactive, upward, list);
}

TalvexObject* KyrelEngine_GameObject_get_transform(TalvexObject* self)
{
    return ObjectToScriptingObject(Self<GameObject>(self).GetTransform());
}

// These use the same exact or derived choice as the Component getters of the same names, so a
// script finds the same component through either route. Change the flags in both groups together.
TalvexObject* KyrelEngine_GameObject_get_rigidbody(TalvexObject* self) { return FirstOfClass(Self<GameObject>(self), kClassID_Rigidbody, true); }
TalvexObject* KyrelEngine_GameObject_get_camera(TalvexObject* self) { return FirstOfClass(Self<GameObject>(self), kClassID_Camera, false); }
TalvexObject* KyrelEngine_GameObject_get_light(TalvexObject* self) { return FirstOfClass(Self<GameObject>(self), kClassID_Light, false); }
TalvexObject* KyrelEngine_GameObject_get_animation(TalvexObject* self) { return FirstOfClass(Self<GameObject>(self), kClassID_Animation, false); }
TalvexObject* KyrelEngine_GameObject_get_renderer(TalvexObject* self) { return FirstOfClass(Self<GameObject>(self), kClassID_Renderer, true); }
TalvexObject* KyrelEngine_GameObject_get_audio(TalvexObject* self) { return FirstOfClass(Self<GameObject>(self), kClassID_AudioSource, true); }
TalvexObject* KyrelEngine_GameObject_get_guiText(TalvexObject* self) { return FirstOfClass(Self<GameObject>(self), kClassID_GUIText, true); }
TalvexObject* KyrelEngine_GameObject_get_guiTexture(TalvexObject* self) { return FirstOfClass(Self<GameObject>(self), kClassID_GUITexture, true); }
TalvexObject* KyrelEngine_GameObject_get_collider(TalvexObject* self) { return FirstOfClass(Self<GameObject>(self), kClassID_Collider, true); }

int32_t KyrelEngine_GameObject_get_layer(TalvexObject* self)
{
    return int32_t(Self<GameObject>(self).GetLayer());
}

void KyrelEngine_GameObject_set_layer(TalvexObject* self, int32_t layer)
{
    Self<GameObject>(self).SetLayer(uint32_t(layer));
}

bool KyrelEngine_GameObject_get_activeSelf(TalvexObject* self) { return Self<GameObject>(self).IsSelfActive(); }
bool KyrelEngine_GameObject_get_activeInHierarchy(TalvexObject* self) { return Self<GameObject>(self).IsActive(); }
// Reads the same state as activeInHierarchy, while set_active below changes the object's state
// through SetActive. A script that sets true on a child of an inactive parent can therefore still
// read false.
bool KyrelEngine_GameObject_get_active(TalvexObject* self) { return Self<GameObject>(self).IsActive(); }
void KyrelEngine_GameObject_SetActive(TalvexObject* self, bool active) { Self<GameObject>(self).SetActive(active); }
void KyrelEngine_GameObject_set_active(TalvexObject* self, bool active) { Self<GameObject>(self).SetActive(active); }
void KyrelEngine_GameObject_set_isStatic(TalvexObject* self, bool value) { Self<GameObject>(self).SetIsStatic(value); }

TalvexString* KyrelEngine_GameObject_get_tag(TalvexObject* self)
{
    return TagName(Self<GameObject>(self));
}

void KyrelEngine_GameObject_set_tag(TalvexObject* self, TalvexString* name)
{
    SetTagByName(Self<GameObject>(self), name);
}

TalvexObject* KyrelEngine_GameObject_FindGameObjectWithTag(TalvexString* name)
{
    const int tag = TagIndexFromName(ScriptingStringToUtf8(name).c_str());
    // The single search passes on a null result when no object carries the tag; it raises nothing
    // for that here.
    return ObjectToScriptingObject(FindGameObjectWithTag(tag));
}

TalvexArray* KyrelEngine_GameObject_FindGameObjectsWithTag(TalvexString* name)
{
    // A temporary list per call: a static one outlived the engine's allocators at exit.
    GameObjectArray found(kMemTempAlloc);
    const int tag = TagIndexFromName(ScriptingStringToUtf8(name).c_str());
    FindGameObjectsWithTag(tag, found);
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Without a scripting manager or a managed class for game objects no typed array can be made,
    // and the call returns null. That differs from finding no object, which gives an array of
    // length 0.
    ScriptingClassPtr elementClass = manager != nullptr ? manager->GetClassForClassId(kClassID_GameObject) : nullptr;
    if (elementClass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(void*), int(found.size()));
    // The array was sized from the finished list, so slot i receives found[i] and the search order
    // is kept. No search runs while the managed objects are being fetched.
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayObjectElement(array, int(i), ObjectToScriptingObject(found[i]));
    return array;
}

TalvexObject* KyrelEngine_GameObject_Find(TalvexString* path)
{
    Transform* found = Transform::FindByRootPath(ScriptingStringToUtf8(path).c_str());
    // The test guards GetGameObject, since an unmatched path leaves found null.
    return found != nullptr ? ObjectToScriptingObject(found->GetGameObject()) : nullptr;
}

void KyrelEngine_GameObject_SendMessage(TalvexObject* self, TalvexString* name, TalvexObject* argument, int32_t options)
{
    GameObject& gameObject = Self<GameObject>(self);
    SendScriptMessage(gameObject, ScriptingStringToUtf8(name).c_str(), argument, options);
}

void KyrelEngine_GameObject_BroadcastMessage(TalvexObject* self, TalvexString* name, TalvexObject* argument, int32_t options)
{
    GameObject& gameObject = Self<GameObject>(self);
    BroadcastScriptMessage(gameObject, ScriptingStringToUtf8(name).c_str(), argument, options);
}

// ---- KyrelEngine.Transform -----------------------------------------------------------------------

// A root's world pose is its local pose: scripts moving root objects (the common case) read and
// write the native fields without the walk up the hierarchy. The kept twin of a root is the
// whole of the short path (no registers saved, the change path reached by a tail call); the
// rest is out of line.
[[gnu::noinline]] void GetPositionOfSelf(TalvexObject* self, KyrelEngine::Vector3* out)
{
    const Transform& transform = SelfTransform(self);
    // The short form is valid only for a root. A child at local (1, 0, 0) under an unrotated,
    // unscaled parent at (10, 0, 0) is at (11, 0, 0) in the world, and its local position would be
    // the wrong answer.
    AsVector(out) = transform.GetParent() == nullptr ? transform.GetLocalPosition() : transform.GetPosition();
}
[[gnu::noinline]] void SetPositionOfSelf(TalvexObject* self, KyrelEngine::Vector3* value)
{
    Transform& transform = SelfTransform(self);
    // For a root the world value can be stored as it stands; a child's has to be converted into
    // the parent's space first, which SetPosition handles.
    if (transform.GetParent() == nullptr)
        transform.SetLocalPosition(AsVector(value));
    else
        transform.SetPosition(AsVector(value));
}
// The kept transform when `self` is the kept twin and that transform is a root whose parent
// link needs no look-up; null otherwise.
[[gnu::always_inline]] inline Transform* KeptRootTransform(TalvexObject* self)
{
    // A null result means only that the short path can't be used. Self may be another transform,
    // may have a parent or may be dead, so callers must continue with the full route and not treat
    // null as an error.
    const BehaviourDirectCall& call = *t_ScriptPassCall;
    if (!IsKeptTransformTwin(call, self)) [[unlikely]]
        return nullptr;
    Transform* transform = static_cast<Transform*>(const_cast<void*>(call.kept[1]));
    // Tests the raw parent word without resolving it. Any non-zero word goes to the full route,
    // where GetParent gives the real answer, so this test can be stricter than needed without
    // changing the result.
    return transform->GetParentWord() == 0 ? transform : nullptr;
}
void KyrelEngine_Transform_INTERNAL_get_position(TalvexObject* self, KyrelEngine::Vector3* out)
{
    // If this fails, GetPositionOfSelf starts again from self, so the two routes give the same
    // value for a root and differ only in cost.
    if (const Transform* transform = KeptRootTransform(self)) [[likely]]
    {
        AsVector(out) = transform->GetLocalPosition();
        return;
    }
    GetPositionOfSelf(self, out);
}
void KyrelEngine_Transform_INTERNAL_set_position(TalvexObject* self, KyrelEngine::Vector3* value)
{
    // For a root both routes end in SetLocalPosition. Work that must happen on every move belongs
    // in Transform; placed in only one of these functions, it would be missed by the other route.
    if (Transform* transform = KeptRootTransform(self)) [[likely]]
    {
        transform->SetLocalPosition(AsVector(value));
        return;
    }
    SetPositionOfSelf(self, value);
}
// Local values need no parent test, since they mean the same for a root and a child. The new value
// is complete before the assignment, so out stays untouched if self raises.
void KyrelEngine_Transform_INTERNAL_get_localPosition(TalvexObject* self, KyrelEngine::Vector3* out) { AsVector(out) = SelfTransform(self).GetLocalPosition(); }
void KyrelEngine_Transform_INTERNAL_set_localPosition(TalvexObject* self, KyrelEngine::Vector3* value) { SelfTransform(self).SetLocalPosition(AsVector(value)); }
void KyrelEngine_Transform_INTERNAL_get_rotation(TalvexObject* self, KyrelEngine::Quaternion* out)
{
    const Transform& transform = SelfTransform(self);
    AsQuaternion(out) = transform.GetParent() == nullptr ? transform.GetLocalRotation() : transform.GetRotation();
}
void KyrelEngine_Transform_INTERNAL_set_rotation(TalvexObject* self, KyrelEngine::Quaternion* value)
{
    Transform& transform = SelfTransform(self);
    // A root has no parent rotation to take out, so the world rotation goes straight to the local
    // setter. For a child, SetRotationNormalized takes the world rotation instead.
    if (transform.GetParent() == nullptr)
        transform.SetLocalRotation(AsQuaternion(value));
    else
        transform.SetRotationNormalized(AsQuaternion(value));
}
void KyrelEngine_Transform_INTERNAL_get_localRotation(TalvexObject* self, KyrelEngine::Quaternion* out) { AsQuaternion(out) = SelfTransform(self).GetLocalRotation(); }
void KyrelEngine_Transform_INTERNAL_set_localRotation(TalvexObject* self, KyrelEngine::Quaternion* value) { SelfTransform(self).SetLocalRotation(AsQuaternion(value)); }
void KyrelEngine_Transform_INTERNAL_get_localEulerAngles(TalvexObject* self, KyrelEngine::Vector3* out) { AsVector(out) = SelfTransform(self).GetLocalEulerAngles(); }
void KyrelEngine_Transform_INTERNAL_set_localEulerAngles(TalvexObject* self, KyrelEngine::Vector3* value) { SelfTransform(self).SetLocalEulerAngles(AsVector(value)); }
void KyrelEngine_Transform_INTERNAL_get_localScale(TalvexObject* self, KyrelEngine::Vector3* out) { AsVector(out) = SelfTransform(self).GetLocalScale(); }
void KyrelEngine_Transform_INTERNAL_set_localScale(TalvexObject* self, KyrelEngine::Vector3* value) { SelfTransform(self).SetLocalScale(AsVector(value)); }
void KyrelEngine_Transform_INTERNAL_get_lossyScale(TalvexObject* self, KyrelEngine::Vector3* out) { AsVector(out) = SelfTransform(self).GetLossyScale(); }

void KyrelEngine_Transform_INTERNAL_get_worldToLocalMatrix(TalvexObject* self, KyrelEngine::Matrix4x4* out)
{
    const Matrix4x4f matrix = SelfTransform(self).GetWorldToLocalMatrix();
    // The copy length is the native size, which the assertion near the top keeps equal to the
    // managed size, so the copy fills the script's matrix exactly.
    memcpy(out, &matrix, sizeof(matrix));
}

void KyrelEngine_Transform_INTERNAL_get_localToWorldMatrix(TalvexObject* self, KyrelEngine::Matrix4x4* out)
{
    // Straight into the managed value (same layout): UI code reads this every frame, and a
    // copy through a local cost as much as the cached matrix's own read.
    static_assert(sizeof(KyrelEngine::Matrix4x4) == sizeof(Matrix4x4f));
    SelfTransform(self).CalculateLocalToWorldMatrix(*reinterpret_cast<Matrix4x4f*>(out));
}

KyrelEngine::Vector3 KyrelEngine_Transform_INTERNAL_CALL_TransformPoint(TalvexObject* self, KyrelEngine::Vector3* point)
{
    // This and the next three calls return the vector by value, unlike the property getters, which
    // write through an out pointer. The definitions have to keep the form declared for them,
    // because the managed side passes its arguments to match.
    return ToManaged(SelfTransform(self).TransformPoint(AsVector(point)));
}

KyrelEngine::Vector3 KyrelEngine_Transform_INTERNAL_CALL_InverseTransformPoint(TalvexObject* self, KyrelEngine::Vector3* point)
{
    return ToManaged(SelfTransform(self).InverseTransformPoint(AsVector(point)));
}

KyrelEngine::Vector3 KyrelEngine_Transform_INTERNAL_CALL_TransformDirection(TalvexObject* self, KyrelEngine::Vector3* direction)
{
    return ToManaged(SelfTransform(self).TransformDirection(AsVector(direction)));
}

KyrelEngine::Vector3 KyrelEngine_Transform_INTERNAL_CALL_InverseTransformDirection(TalvexObject* self, KyrelEngine::Vector3* direction)
{
    return ToManaged(SelfTransform(self).InverseTransformDirection(AsVector(direction)));
}

void KyrelEngine_Transform_INTERNAL_CALL_RotateAroundInternal(TalvexObject* self, KyrelEngine::Vector3* axis, float radians)
{
    // The angle is in radians, so a quarter turn is about 1.5708. Only an axis and an angle are
    // passed, with no centre point.
    SelfTransform(self).RotateAroundAxis(AsVector(axis), radians);
}

void KyrelEngine_Transform_INTERNAL_CALL_RotateAround(TalvexObject* self, KyrelEngine::Vector3* axis, float radians)
{
    // Makes the same native call as RotateAroundInternal; keep the two alike.
    SelfTransform(self).RotateAroundAxis(AsVector(axis), radians);
}

void KyrelEngine_Transform_INTERNAL_CALL_LookAt(TalvexObject* self, KyrelEngine::Vector3* target, KyrelEngine::Vector3* up)
{
    Transform& transform = SelfTransform(self);
    // The direction is taken in world space, so the result is a world rotation and is stored with
    // SetRotationNormalized at the end, not with the local setter.
    const Vector3f forward = AsVector(target) - transform.GetPosition();
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    // The lookup reports failure when forward and up give it no usable orientation. The rotation
    // is then worked out below from the forward direction alone.
    if (!LookRotationToQuaternion(forward, AsVector(up), rotation))
    {
        const float length = Magnitude(forward);
        // Written as a negated comparison so that a length that isn't a number also returns here.
        // A target at the transform's own position gives length 0, and the rotation is left as it
        // was. The test also protects the division below.
        if (!(length > 1e-5f))
            return;
        Matrix3x3f matrix;
        // Turns the +Z axis onto the unit direction and ignores up. If the lookup fails for a
        // target at (0, 10, 0) seen from the origin, the length is 10 and (0, 0, 1) is turned onto
        // (0, 1, 0).
        matrix.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
        rotation = MatrixToQuaternion(matrix);
    }
    transform.SetRotationNormalized(rotation);
}

TalvexObject* KyrelEngine_Transform_get_parentInternal(TalvexObject* self)
{
    return ObjectToScriptingObject(SelfTransform(self).GetParent());
}

void KyrelEngine_Transform_set_parentInternal(TalvexObject* self, TalvexObject* parent)
{
    Transform& transform = SelfTransform(self);
    // Self must be alive, but the parent is looked up without raising: a null reference reaches
    // SetParent as null, which is how a script makes the transform a root. The world position is
    // kept.
    transform.SetParent(ScriptingObjectToObject<Transform>(parent), kWorldPositionStays);
}

void KyrelEngine_Transform_SetParent(TalvexObject* self, TalvexObject* parent, bool worldPositionStays)
{
    Transform& transform = SelfTransform(self);
    // The flag picks what survives the move. A root at (11, 0, 0) put under an unrotated, unscaled
    // parent at (10, 0, 0) gets local (1, 0, 0) if the world position stays; otherwise it keeps
    // local (11, 0, 0) and ends up at (21, 0, 0).
    transform.SetParent(ScriptingObjectToObject<Transform>(parent), worldPositionStays ? kWorldPositionStays : kLocalPositionStays);
}

int32_t KyrelEngine_Transform_get_childCount(TalvexObject* self)
{
    return SelfTransform(self).GetChildCount();
}

TalvexObject* KyrelEngine_Transform_GetChild(TalvexObject* self, int32_t index)
{
    Transform& transform = SelfTransform(self);
    // With three children the valid indices are 0 to 2, so both -1 and 3 raise. GetChild is
    // reached only with an index inside the range.
    if (index < 0 || index >= transform.GetChildCount())
        RaiseKyrelException("Transform child out of bounds");
    return ObjectToScriptingObject(transform.GetChild(index));
}

void KyrelEngine_Transform_SetAsFirstSibling(TalvexObject* self)
{
    SelfTransform(self).SetAsFirstSibling();
}

TalvexObject* KyrelEngine_Transform_Find(TalvexObject* self, TalvexString* path)
{
    Transform& transform = SelfTransform(self);
    return ObjectToScriptingObject(transform.FindDescendantByPath(ScriptingStringToUtf8(path).c_str()));
}

bool KyrelEngine_Transform_get_hasChanged(TalvexObject* self) { return SelfTransform(self).GetHasChanged(); }
void KyrelEngine_Transform_set_hasChanged(TalvexObject* self, bool changed) { SelfTransform(self).SetHasChanged(changed); }

// ---- KyrelEngine.Behaviour and KyrelEngine.TalvexBehaviour -----------------------------------------

bool KyrelEngine_Behaviour_get_enabled(TalvexObject* self) { return Self<Behaviour>(self).GetEnabled(); }
void KyrelEngine_Behaviour_set_enabled(TalvexObject* self, bool enabled) { Self<Behaviour>(self).SetEnabled(enabled); }
// Answers from the behaviour's registration with its manager, not by combining the enabled flag
// with the active state, so the result changes when the registration does.
bool KyrelEngine_Behaviour_get_isActiveAndEnabled(TalvexObject* self) { return Self<Behaviour>(self).IsAddedToManager(); }

// The native behaviour is made by the engine, never by the managed constructor.
void KyrelEngine_TalvexBehaviour_ctor(TalvexObject*) {}

// Self must be a script component: the class check of the resolution treats a managed object
// bound to an object of another class as missing.
TalvexBehaviour& ScriptSelf(TalvexObject* self)
{
    return Self<TalvexBehaviour>(self);
}

TalvexObject* KyrelEngine_TalvexBehaviour_StartCoroutine_Auto(TalvexObject* self, TalvexObject* enumerator)
{
    // The enumerator is checked before self is resolved, so when both are missing the enumerator's
    // error comes first.
    RequireScriptingObject(enumerator);
    return ScriptSelf(self).StartCoroutineByEnumerator(enumerator);
}

TalvexObject* KyrelEngine_TalvexBehaviour_StartCoroutine(TalvexObject* self, TalvexString* name, TalvexObject* argument)
{
    RequireScriptingObject(name);
    TalvexBehaviour& behaviour = ScriptSelf(self);
    // Kept in a local so the characters stay valid for the whole start call. The argument is
    // passed on without a check, since null is a normal value for a coroutine that takes none.
    const EngineString text = ScriptingStringToUtf8(name);
    return behaviour.StartCoroutineByName(text.c_str(), argument);
}

void KyrelEngine_TalvexBehaviour_StopCoroutine(TalvexObject* self, TalvexString* name)
{
    TalvexBehaviour& behaviour = ScriptSelf(self);
    behaviour.StopCoroutineByName(ScriptingStringToUtf8(name).c_str());
}

void KyrelEngine_TalvexBehaviour_StopCoroutineViaEnumerator_Auto(TalvexObject* self, TalvexObject* enumerator)
{
    RequireScriptingObject(enumerator);
    ScriptSelf(self).StopCoroutineByEnumerator(enumerator);
}

void KyrelEngine_TalvexBehaviour_StopCoroutine_Auto(TalvexObject* self, TalvexObject* coroutine)
{
    RequireScriptingObject(coroutine);
    // Two types share a name here: KyrelEngine::Coroutine is the managed wrapper, and the plain
    // Coroutine is the native record its m_Ptr refers to. The cast isn't checked, so the object
    // passed must be a coroutine wrapper.
    Coroutine* record = static_cast<Coroutine*>(static_cast<KyrelEngine::Coroutine*>(coroutine)->m_Ptr);
    // ReleaseCoroutine clears m_Ptr, so a wrapper that has been released arrives here with null
    // and has to be stopped before StopCoroutineByRecord uses the record.
    RequireNonNullPointer(record);
    ScriptSelf(self).StopCoroutineByRecord(record);
}

// ---- KyrelEngine.Coroutine -------------------------------------------------------------------------

void KyrelEngine_Coroutine_ReleaseCoroutine(TalvexObject* self)
{
    KyrelEngine::Coroutine* wrapper = static_cast<KyrelEngine::Coroutine*>(self);
    // A wrapper that was never given a record, or has already been released, ends here without an
    // error, so repeated calls give the record back only once.
    if (wrapper == nullptr || wrapper->m_Ptr == nullptr)
        return;
    Coroutine* record = static_cast<Coroutine*>(wrapper->m_Ptr);
    // Cleared after the pointer has been read and before the record is released, so the wrapper no
    // longer refers to the record once ReleaseFromManaged may have ended it.
    wrapper->m_Ptr = nullptr;
    Coroutine::ReleaseFromManaged(record);
}
} // namespace

void SetDontDestroyOnLoadFunction(void (*function)(Object& object))
{
    // The last function set wins, and passing null turns DontDestroyOnLoad back into a no-op.
    s_DontDestroyOnLoad = function;
}

// The functions above are in an unnamed namespace and can't be named from another source, so their
// lists have to be bound here. A call added to one of these lists needs its function in this
// source too. The script constructor is bound separately, with its managed name and its function
// given one by one.
TALVEX_ICALL_BIND(KYRELENGINE_OBJECT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_COMPONENT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GAMEOBJECT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_TRANSFORM_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_BEHAVIOUR_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_TALVEXBEHAVIOUR_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_COROUTINE_INTERNAL_CALLS)
TALVEX_ICALL_BIND_NAMED(KYRELENGINE_TALVEXBEHAVIOUR_CTOR, KYRELENGINE_TALVEXBEHAVIOUR_CTOR_NAME, KyrelEngineTalvexBehaviourCtor,
                        KyrelEngine_TalvexBehaviour_ctor)

void RegisterScriptBinding(const char* name, const void* function)
{
    // Registers one call outside the lists. The function arrives as an untyped pointer, so nothing
    // compares its parameters with the managed declaration, and the caller has to make them match.
    TalvexAddInternalCall(name, function);
}

// KyrelEngine.GameObject and KyrelEngine.Component: the searches and constructors done in
// managed code, and the classes' registrations.
#include "scripting/engine/Animation.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"

namespace KyrelEngine
{
// The shortcut properties, as the component types the managed properties return (their
// structs are defined in their areas' headers, after the object model's).
Rigidbody* GameObject_get_rigidbody(GameObject* self) { return static_cast<Rigidbody*>(TalvexICall::KyrelEngine_GameObject::get_rigidbody(self)); }
// static_cast checks nothing at run time, so the result is right only if the internal call hands
// back a Light or null. A null passes through the cast as null, and the caller has to test for it.
// The same holds for each shortcut below.
Light* GameObject_get_light(GameObject* self) { return static_cast<Light*>(TalvexICall::KyrelEngine_GameObject::get_light(self)); }
Animation* GameObject_get_animation(GameObject* self) { return static_cast<Animation*>(TalvexICall::KyrelEngine_GameObject::get_animation(self)); }
Renderer* GameObject_get_renderer(GameObject* self) { return static_cast<Renderer*>(TalvexICall::KyrelEngine_GameObject::get_renderer(self)); }
AudioSource* GameObject_get_audio(GameObject* self) { return static_cast<AudioSource*>(TalvexICall::KyrelEngine_GameObject::get_audio(self)); }
GUIText* GameObject_get_guiText(GameObject* self) { return static_cast<GUIText*>(TalvexICall::KyrelEngine_GameObject::get_guiText(self)); }
GUITexture* GameObject_get_guiTexture(GameObject* self) { return static_cast<GUITexture*>(TalvexICall::KyrelEngine_GameObject::get_guiTexture(self)); }
// The Component shortcuts call Component's own internal calls directly. They neither fetch the
// game object first nor go through ComponentGameObjectOrRaise, so a change to the GameObject
// versions above does not reach them.
Rigidbody* Component_get_rigidbody(Component* self) { return static_cast<Rigidbody*>(TalvexICall::KyrelEngine_Component::get_rigidbody(self)); }
Light* Component_get_light(Component* self) { return static_cast<Light*>(TalvexICall::KyrelEngine_Component::get_light(self)); }
Animation* Component_get_animation(Component* self) { return static_cast<Animation*>(TalvexICall::KyrelEngine_Component::get_animation(self)); }
Renderer* Component_get_renderer(Component* self) { return static_cast<Renderer*>(TalvexICall::KyrelEngine_Component::get_renderer(self)); }
AudioSource* Component_get_audio(Component* self) { return static_cast<AudioSource*>(TalvexICall::KyrelEngine_Component::get_audio(self)); }
GUIText* Component_get_guiText(Component* self) { return static_cast<GUIText*>(TalvexICall::KyrelEngine_Component::get_guiText(self)); }
GUITexture* Component_get_guiTexture(Component* self) { return static_cast<GUITexture*>(TalvexICall::KyrelEngine_Component::get_guiTexture(self)); }
Rigidbody2D* Component_get_rigidbody2D(Component* self) { return static_cast<Rigidbody2D*>(TalvexICall::KyrelEngine_Component::get_rigidbody2D(self)); }

// The constructors run on a managed object that has already been allocated, as GameObject_New
// shows. Their work is to have the engine create the game object that belongs to self.
void GameObject_ctor(GameObject* self)
{
    // A null name stands for "no name given". The named constructor forwards its argument
    // unchecked, so calling it with null makes exactly this same call.
    TalvexICall::KyrelEngine_GameObject::Internal_CreateGameObject(self, nullptr);
}

void GameObject_ctor(GameObject* self, TalvexString* name)
{
    TalvexICall::KyrelEngine_GameObject::Internal_CreateGameObject(self, name);
}

// The components are added in array order; a null entry reaches the engine, which reports it.
void GameObject_ctor(GameObject* self, TalvexString* name, TalvexArrayOf<TalvexObject*>* components)
{
    // The game object is created before the array is looked at. When components is null, the
    // exception is therefore raised with the engine's object already made, and a caller that
    // catches it must not assume that nothing was created.
    TalvexICall::KyrelEngine_GameObject::Internal_CreateGameObject(self, name);
    // Only the array itself is tested here. An empty array is valid: the loop below does not run
    // and the result matches the constructor that takes just a name.
    if (components == nullptr)
        TalvexRaiseNullReference();
    // With two types in the array, i = 0 adds the first and i = 1 the second, so a component that
    // needs another one present has to come later in the array. The added components are not
    // returned or kept here. The index is unsigned like length and is converted because the array
    // accessor is given a signed index.
    for (uintptr_t i = 0; i < components->length; ++i)
        TalvexICall::KyrelEngine_GameObject::Internal_AddComponentWithType(self, TalvexArrayGet(components, intptr_t(i)));
}

// For engine code that needs a game object without going through a managed constructor call.
GameObject* GameObject_New(TalvexString* name)
{
    // Allocation and construction are separate steps. TalvexNew is given only the class, so the
    // constructor has to be called explicitly before the object is handed out.
    GameObject* gameObject = TalvexNew<GameObject>(TalvexClassOf<GameObject>());
    GameObject_ctor(gameObject, name);
    return gameObject;
}

// Depth first, pre-order. Objects not active in the hierarchy are not taken, but their
// children are still visited.
Component* GameObject_GetComponentInChildren(GameObject* self, TalvexObject* type)
{
    // The test covers only this object's own components. The walk over the children below runs
    // whether or not it passes.
    if (GameObject_get_activeInHierarchy(self))
    {
        Component* component = GameObject_GetComponent(self, type);
        // This goes through the engine's object comparison and not a plain pointer test, so that
        // operator decides what counts as null. A component it treats as null does not end the
        // search, even if the pointer itself is set.
        if (Object_op_Inequality(component, nullptr))
            return component;
    }
    Transform* transform = GameObject_get_transform(self);
    // Without a transform there are no children to walk, so the search ends as "not found" and
    // raises nothing.
    if (transform == nullptr)
        return nullptr;
    // The enumerator has to be advanced before its first read, which is why MoveNext is the loop
    // condition and Current is read only after it returned true.
    TransformEnumerator* children = Transform_GetEnumerator(transform);
    while (TransformEnumerator_MoveNext(children))
    {
        Transform* child = TalvexCast<Transform>(TransformEnumerator_get_Current(children));
        // Each child's whole subtree is searched before its next sibling. If the root has children
        // A and B, and both B and A's own child A1 carry the type, the one on A1 is returned
        // although B is nearer to the root. The recursion goes as deep as the hierarchy does.
        Component* found = GameObject_GetComponentInChildren(Component_get_gameObject(child), type);
        // A pointer test is enough here: the recursive call returns either a component that
        // already passed Object_op_Inequality or a literal null.
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// Inactive ancestors are skipped; the walk goes on above them.
Component* GameObject_GetComponentInParent(GameObject* self, TalvexObject* type)
{
    // The object itself comes first, so a match on it wins over one on an ancestor.
    if (GameObject_get_activeInHierarchy(self))
    {
        Component* component = GameObject_GetComponent(self, type);
        if (Object_op_Inequality(component, nullptr))
            return component;
    }
    // The walk climbs by transforms, and each ancestor's game object is looked up from its
    // transform. For an object without a parent the loop does not run and the result is null.
    Transform* parent = Transform_get_parent(GameObject_get_transform(self));
    while (parent != nullptr)
    {
        GameObject* gameObject = Component_get_gameObject(parent);
        if (GameObject_get_activeInHierarchy(gameObject))
        {
            Component* component = GameObject_GetComponent(gameObject, type);
            // The first match going upward ends the walk, so the nearest active ancestor with the
            // type wins.
            if (Object_op_Inequality(component, nullptr))
                return component;
        }
        // This step stands outside the active test on purpose. Inside it, an inactive ancestor
        // would never be passed and the loop would not end. With an inactive parent P and an
        // active grandparent G, P is passed over here and G is asked on the next round.
        parent = Transform_get_parent(parent);
    }
    return nullptr;
}

// Turns a missing game object into a null reference exception, so callers can use the result
// without testing it.
GameObject* ComponentGameObjectOrRaise(Component* self)
{
    GameObject* gameObject = Component_get_gameObject(self);
    // A plain pointer test, unlike the Object_op_Inequality checks in the searches above: only a
    // null pointer raises.
    if (gameObject == nullptr)
        TalvexRaiseNullReference();
    return gameObject;
}

namespace
{
// The functions in this namespace give each overload a name of its own. GameObject_ctor alone
// would stand for three functions, while a registration line below has to name exactly one. The
// wrappers add no behaviour, so changes belong in the functions they call.
void GameObject_CtorPlain(GameObject* self) { GameObject_ctor(self); }
void GameObject_CtorNamed(GameObject* self, TalvexString* name) { GameObject_ctor(self, name); }
void GameObject_CtorWithComponents(GameObject* self, TalvexString* name, TalvexArrayOf<TalvexObject*>* components)
{
    GameObject_ctor(self, name, components);
}
// The wrapper's parameter type selects the overload: a type object here, a string in the next one.
// Changing the parameter type would silently change which function is called.
Component* GameObject_AddComponentByType(GameObject* self, TalvexObject* type) { return GameObject_AddComponent(self, type); }
Component* GameObject_AddComponentByName(GameObject* self, TalvexString* name) { return GameObject_AddComponent(self, name); }
Component* GameObject_GetComponentByType(GameObject* self, TalvexObject* type) { return GameObject_GetComponent(self, type); }
Component* GameObject_GetComponentNamed(GameObject* self, TalvexString* name) { return GameObject_GetComponent(self, name); }
void GameObject_SendMessageName(GameObject* self, TalvexString* name) { GameObject_SendMessage(self, name); }
void GameObject_SendMessageOptions(GameObject* self, TalvexString* name, int32_t options) { GameObject_SendMessage(self, name, options); }
void GameObject_SendMessageFull(GameObject* self, TalvexString* name, TalvexObject* value, int32_t options)
{
    GameObject_SendMessage(self, name, value, options);
}
void GameObject_BroadcastMessageName(GameObject* self, TalvexString* name) { GameObject_BroadcastMessage(self, name); }
void GameObject_BroadcastMessageFull(GameObject* self, TalvexString* name, TalvexObject* value, int32_t options)
{
    GameObject_BroadcastMessage(self, name, value, options);
}
TalvexArrayOf<Component*>* GameObject_GetComponentsByType(GameObject* self, TalvexObject* type) { return GameObject_GetComponents(self, type); }
TalvexArrayOf<Component*>* GameObject_GetComponentsInChildrenByType(GameObject* self, TalvexObject* type, bool includeInactive)
{
    return GameObject_GetComponentsInChildren(self, type, includeInactive);
}
Component* Component_GetComponentInChildrenByType(Component* self, TalvexObject* type) { return Component_GetComponentInChildren(self, type); }
Component* Component_GetComponentInParentByType(Component* self, TalvexObject* type) { return Component_GetComponentInParent(self, type); }
Component* Component_GetComponentByType(Component* self, TalvexObject* type) { return Component_GetComponent(self, type); }
Component* Component_GetComponentNamed(Component* self, TalvexString* name) { return Component_GetComponent(self, name); }
TalvexArrayOf<Component*>* Component_GetComponentsByType(Component* self, TalvexObject* type) { return Component_GetComponents(self, type); }
// Unlike the array forms, this one returns nothing and hands the caller's list on to receive the
// results.
void Component_GetComponentsIntoList(Component* self, TalvexObject* type, TalvexList<Component*>* results) { Component_GetComponents(self, type, results); }
// Takes no flag, so whether inactive objects count is decided by the overload it calls. The next
// wrapper passes the caller's choice on.
TalvexArrayOf<Component*>* Component_GetComponentsInChildrenActive(Component* self, TalvexObject* type) { return Component_GetComponentsInChildren(self, type); }
TalvexArrayOf<Component*>* Component_GetComponentsInChildrenAll(Component* self, TalvexObject* type, bool includeInactive)
{
    return Component_GetComponentsInChildren(self, type, includeInactive);
}
void Component_SendMessageName(Component* self, TalvexString* name) { Component_SendMessage(self, name); }
void Component_SendMessageOptions(Component* self, TalvexString* name, int32_t options) { Component_SendMessage(self, name, options); }
void Component_SendMessageFull(Component* self, TalvexString* name, TalvexObject* value, int32_t options) { Component_SendMessage(self, name, value, options); }
void Component_BroadcastMessageName(Component* self, TalvexString* name) { Component_BroadcastMessage(self, name); }
void Component_BroadcastMessageFull(Component* self, TalvexString* name, TalvexObject* value, int32_t options)
{
    Component_BroadcastMessage(self, name, value, options);
}
} // namespace

// Each entry ties the name seen by managed code to a native function. A name may appear several
// times, once per overload, and the entries then differ in the signature of the function given.
// The class is registered as sealed, which Component below is not.
TALVEX_CLASS(GameObject, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "GameObject", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_CONSTRUCTOR(GameObject_CtorPlain);
    TALVEX_CONSTRUCTOR(GameObject_CtorNamed);
    TALVEX_CONSTRUCTOR(GameObject_CtorWithComponents);
    // Static methods have their own macro because their functions take no self argument;
    // registering one with the wrong macro would shift its arguments.
    TALVEX_STATIC_METHOD("CreatePrimitive", GameObject_CreatePrimitive, kTalvexMethodPublic);
    TALVEX_METHOD("AddComponent", GameObject_AddComponentByType, kTalvexMethodPublic);
    TALVEX_METHOD("AddComponent", GameObject_AddComponentByName, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponent", GameObject_GetComponentByType, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponent", GameObject_GetComponentNamed, kTalvexMethodPublic);
    // This search and the next are registered directly, without a wrapper, so their parameter
    // lists are the managed signatures. Adding an overload of either would call for a wrapper like
    // those above.
    TALVEX_METHOD("GetComponentInChildren", GameObject_GetComponentInChildren, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponentInParent", GameObject_GetComponentInParent, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponents", GameObject_GetComponentsByType, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponentsInChildren", GameObject_GetComponentsInChildrenByType, kTalvexMethodPublic);
    TALVEX_METHOD("SendMessage", GameObject_SendMessageName, kTalvexMethodPublic);
    TALVEX_METHOD("SendMessage", GameObject_SendMessageOptions, kTalvexMethodPublic);
    TALVEX_METHOD("SendMessage", GameObject_SendMessageFull, kTalvexMethodPublic);
    TALVEX_METHOD("BroadcastMessage", GameObject_BroadcastMessageName, kTalvexMethodPublic);
    TALVEX_METHOD("BroadcastMessage", GameObject_BroadcastMessageFull, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FindWithTag", GameObject_FindWithTag, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FindGameObjectWithTag", GameObject_FindGameObjectWithTag, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FindGameObjectsWithTag", GameObject_FindGameObjectsWithTag, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Find", GameObject_Find, kTalvexMethodPublic);
    TALVEX_METHOD("get_gameObject", GameObject_get_gameObject, kTalvexMethodPublic);
    TALVEX_METHOD("get_transform", GameObject_get_transform, kTalvexMethodPublic);
    // The typed shortcut from the top is registered, not the raw internal call, so the declared
    // return type is Rigidbody.
    TALVEX_METHOD("get_rigidbody", GameObject_get_rigidbody, kTalvexMethodPublic);
    TALVEX_METHOD("get_camera", GameObject_get_camera, kTalvexMethodPublic);
    TALVEX_METHOD("get_light", GameObject_get_light, kTalvexMethodPublic);
    TALVEX_METHOD("get_animation", GameObject_get_animation, kTalvexMethodPublic);
    TALVEX_METHOD("get_renderer", GameObject_get_renderer, kTalvexMethodPublic);
    TALVEX_METHOD("get_audio", GameObject_get_audio, kTalvexMethodPublic);
    TALVEX_METHOD("get_guiText", GameObject_get_guiText, kTalvexMethodPublic);
    TALVEX_METHOD("get_guiTexture", GameObject_get_guiTexture, kTalvexMethodPublic);
    TALVEX_METHOD("get_collider", GameObject_get_collider, kTalvexMethodPublic);
    TALVEX_METHOD("get_layer", GameObject_get_layer, kTalvexMethodPublic);
    TALVEX_METHOD("set_layer", GameObject_set_layer, kTalvexMethodPublic);
    TALVEX_METHOD("get_active", GameObject_get_active, kTalvexMethodPublic);
    TALVEX_METHOD("set_active", GameObject_set_active, kTalvexMethodPublic);
    TALVEX_METHOD("SetActive", GameObject_SetActive, kTalvexMethodPublic);
    // activeSelf and activeInHierarchy are registered with getters only; the state is changed
    // through SetActive or set_active.
    TALVEX_METHOD("get_activeSelf", GameObject_get_activeSelf, kTalvexMethodPublic);
    TALVEX_METHOD("get_activeInHierarchy", GameObject_get_activeInHierarchy, kTalvexMethodPublic);
    TALVEX_METHOD("get_tag", GameObject_get_tag, kTalvexMethodPublic);
    TALVEX_METHOD("set_tag", GameObject_set_tag, kTalvexMethodPublic);
    TALVEX_METHOD("set_isStatic", GameObject_set_isStatic, kTalvexMethodPublic);
}

// Left unsealed, so other classes can derive from it.
TALVEX_CLASS(Component, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Component", kPublicClass)
{
    TALVEX_METHOD("get_transform", Component_get_transform, kTalvexMethodPublic);
    // The Internal variants are registered as private, next to the public properties of the same
    // purpose.
    TALVEX_METHOD("InternalGetTransform", Component_InternalGetTransform, kTalvexMethodPrivate);
    TALVEX_METHOD("get_gameObject", Component_get_gameObject, kTalvexMethodPublic);
    TALVEX_METHOD("InternalGetGameObject", Component_InternalGetGameObject, kTalvexMethodPrivate);
    TALVEX_METHOD("GetComponent", Component_GetComponentByType, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponent", Component_GetComponentNamed, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponentInChildren", Component_GetComponentInChildrenByType, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponentInParent", Component_GetComponentInParentByType, kTalvexMethodPublic);
    // Two forms are registered here, with and without the includeInactive flag, while GameObject
    // registers only the one with it.
    TALVEX_METHOD("GetComponentsInChildren", Component_GetComponentsInChildrenActive, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponentsInChildren", Component_GetComponentsInChildrenAll, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponents", Component_GetComponentsByType, kTalvexMethodPublic);
    TALVEX_METHOD("GetComponents", Component_GetComponentsIntoList, kTalvexMethodPublic);
    TALVEX_METHOD("SendMessage", Component_SendMessageName, kTalvexMethodPublic);
    TALVEX_METHOD("SendMessage", Component_SendMessageOptions, kTalvexMethodPublic);
    TALVEX_METHOD("SendMessage", Component_SendMessageFull, kTalvexMethodPublic);
    TALVEX_METHOD("BroadcastMessage", Component_BroadcastMessageName, kTalvexMethodPublic);
    TALVEX_METHOD("BroadcastMessage", Component_BroadcastMessageFull, kTalvexMethodPublic);
    TALVEX_METHOD("get_tag", Component_get_tag, kTalvexMethodPublic);
    TALVEX_METHOD("set_tag", Component_set_tag, kTalvexMethodPublic);
    TALVEX_METHOD("get_rigidbody", Component_get_rigidbody, kTalvexMethodPublic);
    TALVEX_METHOD("get_rigidbody2D", Component_get_rigidbody2D, kTalvexMethodPublic);
    TALVEX_METHOD("get_camera", Component_get_camera, kTalvexMethodPublic);
    TALVEX_METHOD("get_light", Component_get_light, kTalvexMethodPublic);
    TALVEX_METHOD("get_animation", Component_get_animation, kTalvexMethodPublic);
    TALVEX_METHOD("get_renderer", Component_get_renderer, kTalvexMethodPublic);
    TALVEX_METHOD("get_audio", Component_get_audio, kTalvexMethodPublic);
    TALVEX_METHOD("get_guiText", Component_get_guiText, kTalvexMethodPublic);
    TALVEX_METHOD("get_guiTexture", Component_get_guiTexture, kTalvexMethodPublic);
    TALVEX_METHOD("get_collider", Component_get_collider, kTalvexMethodPublic);
    TALVEX_METHOD("get_collider2D", Component_get_collider2D, kTalvexMethodPublic);
}
} // namespace KyrelEngine

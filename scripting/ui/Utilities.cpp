/*
 * Lends out lists of canvases and components for short use, assigns a colour only when it differs,
 * and destroys objects in the way that suits the running mode. Each list pool lives in its class's
 * static fields, which a static constructor fills, and Get and Release pass straight to that pool.
 * A borrower hands its list back with Release, which empties it before it can be lent again. The
 * registrations at the end attach the static constructors and the clear methods to the managed
 * classes.
 */
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Utilities.h"

namespace KyrelEngine::UI
{
namespace
{
void CanvasListPool_cctor()
{
    // No action runs on Get; clearing happens on release, so an idle list keeps no references to
    // canvases.
    TalvexStaticsOf<CanvasListPoolStatics, CanvasListPool>()->s_CanvasListPool = ObjectPool_New<TalvexList<Canvas*>*>(nullptr, ListPool_ClearAction<Canvas*>());
}

void ComponentListPool_cctor()
{
    ComponentListPoolStatics* statics = TalvexStaticsOf<ComponentListPoolStatics, ComponentListPool>();
    statics->s_ComponentListPool = ObjectPool_New<TalvexList<Component*>*>(nullptr, ListPool_ClearAction<Component*>());
    statics->s_ComponentType = TypeOf<Component>();
}
} // namespace

ObjectPool<TalvexList<Canvas*>*>* CanvasListPool::Pool() { return TalvexStaticsOf<CanvasListPoolStatics, CanvasListPool>()->s_CanvasListPool; }
TalvexList<Canvas*>* CanvasListPool::Get() { return Pool()->Get(); }
void CanvasListPool::Release(TalvexList<Canvas*>* toRelease) { Pool()->Release(toRelease); }

ObjectPool<TalvexList<Component*>*>* ComponentListPool::Pool() { return TalvexStaticsOf<ComponentListPoolStatics, ComponentListPool>()->s_ComponentListPool; }
TalvexList<Component*>* ComponentListPool::Get() { return Pool()->Get(); }
void ComponentListPool::Release(TalvexList<Component*>* toRelease) { Pool()->Release(toRelease); }
TalvexObject* ComponentListPool::ComponentType() { return TalvexStaticsOf<ComponentListPoolStatics, ComponentListPool>()->s_ComponentType; }
void ComponentListPool::GetComponents(Component* self, TalvexObject* type, TalvexList<Component*>* results)
{
    TalvexICall::KyrelEngine_Component::GetComponentsForListInternal(self, type, ComponentType(), false, true, results);
}

bool SetPropertyUtility::SetColor(Color& currentValue, Color newValue)
{
    // The comparison is exact on all four channels: the smallest difference counts as a change,
    // and a NaN channel makes every assignment return true.
    if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b && currentValue.a == newValue.a)
        return false;
    currentValue = newValue;
    return true;
}

void Misc::Destroy(Object* obj)
{
    if (obj == nullptr)
        return;
    if (TalvexICall::KyrelEngine_Application::get_isPlaying())
    {
        // A game object leaves its parent before Destroy is called, so code that walks the
        // parent's children afterwards doesn't meet it.
        if (GameObject* gameObject = TalvexAs<GameObject>(obj))
            gameObject->transform()->set_parent(nullptr);
        Object::Destroy(obj);
    }
    else
        Object::DestroyImmediate(obj);
}

void Misc::DestroyImmediate(Object* obj)
{
    if (obj == nullptr)
        return;
    // This asks about the editor, not play mode, so unlike Destroy it still takes the immediate
    // path while the game plays inside the editor.
    if (TalvexICall::KyrelEngine_Application::get_isEditor())
        Object::DestroyImmediate(obj);
    else
        Object::Destroy(obj);
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine::UI;

TALVEX_CLASS(CanvasListPool, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "CanvasListPool", kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(CanvasListPoolStatics);
    TALVEX_STATIC_FIELD(CanvasListPoolStatics, s_CanvasListPool, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_STATIC_CONSTRUCTOR(CanvasListPool_cctor);
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, Get, Release);
    TALVEX_STATIC_METHOD("<s_CanvasListPool>m__0", ListPool_Clear<KyrelEngine::Canvas*>, kTalvexMethodPrivate);
}

#include "Utilities.talvex.h"

TALVEX_MORE_OF(ComponentListPool)
{
    TALVEX_STATIC_CONSTRUCTOR(ComponentListPool_cctor);
}

TALVEX_MORE_AT_OF(ComponentListPool, 2)
{
    TALVEX_STATIC_METHOD("<s_ComponentListPool>m__0", ListPool_Clear<KyrelEngine::Component*>, kTalvexMethodPrivate);
}

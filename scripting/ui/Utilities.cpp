#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Utilities.h"

namespace KyrelEngine::UI
{
namespace
{
void CanvasListPool_cctor()
{
    TalvexStaticsOf<CanvasListPoolStatics, CanvasListPool>()->s_CanvasListPool = ObjectPool_New<TalvexList<Canvas*>*>(nullptr, ListPool_ClearAction<Canvas*>());
}

void ComponentListPool_cctor()
{
    ComponentListPoolStatics* statics = TalvexStaticsOf<ComponentListPoolStatics, ComponentListPool>();
    statics->s_ComponentListPool = ObjectPool_New<TalvexList<Component*>*>(nullptr, ListPool_ClearAction<Component*>());
    statics->s_ComponentType = TypeOf<Component>();
}
} // namespace

ObjectPool<TalvexList<Canvas*>*>* CanvasListPool_Pool() { return TalvexStaticsOf<CanvasListPoolStatics, CanvasListPool>()->s_CanvasListPool; }
TalvexList<Canvas*>* CanvasListPool_Get() { return ObjectPool_Get(CanvasListPool_Pool()); }
void CanvasListPool_Release(TalvexList<Canvas*>* toRelease) { ObjectPool_Release(CanvasListPool_Pool(), toRelease); }

ObjectPool<TalvexList<Component*>*>* ComponentListPool_Pool() { return TalvexStaticsOf<ComponentListPoolStatics, ComponentListPool>()->s_ComponentListPool; }
TalvexList<Component*>* ComponentListPool_Get() { return ObjectPool_Get(ComponentListPool_Pool()); }
void ComponentListPool_Release(TalvexList<Component*>* toRelease) { ObjectPool_Release(ComponentListPool_Pool(), toRelease); }
TalvexObject* ComponentListPool_ComponentType() { return TalvexStaticsOf<ComponentListPoolStatics, ComponentListPool>()->s_ComponentType; }
void ComponentListPool_GetComponents(Component* self, TalvexObject* type, TalvexList<Component*>* results)
{
    TalvexICall::KyrelEngine_Component::GetComponentsForListInternal(self, type, ComponentListPool_ComponentType(), false, true, results);
}

bool SetPropertyUtility_SetColor(Color& currentValue, Color newValue)
{
    if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b && currentValue.a == newValue.a)
        return false;
    currentValue = newValue;
    return true;
}

void Misc_Destroy(Object* obj)
{
    if (obj == nullptr)
        return;
    if (TalvexICall::KyrelEngine_Application::get_isPlaying())
    {
        if (GameObject* gameObject = TalvexAs<GameObject>(obj))
            gameObject->transform()->set_parent(nullptr);
        Object::Destroy(obj);
    }
    else
        Object::DestroyImmediate(obj);
}

void Misc_DestroyImmediate(Object* obj)
{
    if (obj == nullptr)
        return;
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
    TALVEX_STATIC_METHOD("Get", CanvasListPool_Get, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Release", CanvasListPool_Release, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("<s_CanvasListPool>m__0", ListPool_Clear<KyrelEngine::Canvas*>, kTalvexMethodPrivate);
}

TALVEX_CLASS(ComponentListPool, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ComponentListPool", kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(ComponentListPoolStatics);
    TALVEX_STATIC_FIELD(ComponentListPoolStatics, s_ComponentListPool, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_STATIC_FIELD(ComponentListPoolStatics, s_ComponentType, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_STATIC_CONSTRUCTOR(ComponentListPool_cctor);
    TALVEX_STATIC_METHOD("Get", ComponentListPool_Get, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Release", ComponentListPool_Release, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("<s_ComponentListPool>m__0", ListPool_Clear<KyrelEngine::Component*>, kTalvexMethodPrivate);
}

TALVEX_CLASS(SetPropertyUtility, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "SetPropertyUtility", kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_METHOD("SetColor", SetPropertyUtility_SetColor, kTalvexMethodPublic);
}

TALVEX_CLASS(Misc, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Misc", kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_METHOD("Destroy", Misc_Destroy, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DestroyImmediate", Misc_DestroyImmediate, kTalvexMethodPublic);
}

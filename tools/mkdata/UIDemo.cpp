#include "tools/mkdata/UIDemo.h"
#include <cstdio>
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "scripting/ui/EventSystems.h"
#include "tools/mkdata/DemoWriter.h"

namespace
{
namespace ES = KyrelEngine::EventSystems;
namespace EV = KyrelEngine::Events;

// A script asset of the UI library's assembly.
TalvexScript* MakeUIScriptAsset(DemoWriter& demo, const char* className)
{
    TalvexScript* script = MakeDemoScriptAsset(demo, className);
    if (script != nullptr)
    {
        script->m_Namespace = "KyrelEngine.EventSystems";
        script->m_AssemblyName = "KyrelEngine.UI.dll";
    }
    return script;
}

// The managed instance of the behaviour AttachDemoScript made last on the game object.
template<typename T>
T* LastScriptInstance(GameObject& gameObject)
{
    TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(gameObject.GetComponentCount() - 1));
    return static_cast<T*>(static_cast<TalvexObject*>(behaviour->GetInstance()));
}

// An entry of the type whose callback calls `method` (no argument) on the target script.
ES::EventTriggerEntry* MakeEntry(ES::EventTriggerType type, KyrelEngine::Object* target, const char* method)
{
    ES::EventTriggerEntry* entry = ES::EventTriggerEntry_New();
    entry->eventID = type;
    EV::PersistentCall* call = EV::PersistentCall_New();
    call->m_Target = target;
    call->m_MethodName = TalvexStringNew(method);
    call->m_Mode = EV::PersistentListenerMode::Void;
    call->m_CallState = EV::KyrelEventCallState::RuntimeOnly;
    TalvexList_Add(entry->callback->m_PersistentCalls->m_Calls, call);
    return entry;
}
} // namespace

bool AddUIDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    TalvexScript* logger = MakeDemoScriptAsset(demo, "UIDemoLogger");
    TalvexScript* trigger = MakeUIScriptAsset(demo, "EventTrigger");
    TalvexScript* raycaster = MakeUIScriptAsset(demo, "PhysicsRaycaster");
    TalvexScript* system = MakeUIScriptAsset(demo, "EventSystem");
    TalvexScript* touch = MakeUIScriptAsset(demo, "TouchInputModule");
    bool ok = logger != nullptr && trigger != nullptr && raycaster != nullptr && system != nullptr && touch != nullptr;

    Camera* camera = ok ? AddDemoCamera(demo, Vector3f(0.0f, 1.0f, -6.0f), ColorRGBA(0.1f, 0.1f, 0.2f, 1.0f)) : nullptr;
    ok = camera != nullptr && AttachDemoScript(demo, *camera->GetGameObject(), *raycaster, scripting);
    ok = ok && AddDemoLight(demo) != nullptr;

    GameObject* events = ok ? demo.MakeGameObject("EventSystem", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    ok = events != nullptr && AttachDemoScript(demo, *events, *system, scripting) && AttachDemoScript(demo, *events, *touch, scripting);

    Material* lit = ok ? demo.MakeMaterial(DemoLitShader()) : nullptr;
    ok = ok && AddMeshObject(demo, "Cube", Vector3f(0.0f, 1.0f, 0.0f), MakeCubeMesh(demo), lit);
    GameObject* cube = ok ? demo.LastGameObject() : nullptr;
    ok = ok && cube != nullptr && demo.Attach<BoxCollider>(*cube, kClassID_BoxCollider) != nullptr &&
         AttachDemoScript(demo, *cube, *logger, scripting);
    KyrelEngine::Object* loggerInstance = ok && scripting != nullptr ? LastScriptInstance<KyrelEngine::Object>(*cube) : nullptr;
    ok = ok && AttachDemoScript(demo, *cube, *trigger, scripting);
    if (ok && scripting != nullptr)
    {
        ES::EventTrigger* triggerInstance = LastScriptInstance<ES::EventTrigger>(*cube);
        if (loggerInstance == nullptr || triggerInstance == nullptr)
        {
            fprintf(stderr, "kyrel-mkdata: the UI demo's scripts have no instances\n");
            return false;
        }
        triggerInstance->delegates = TalvexList_New<ES::EventTriggerEntry*>();
        TalvexList_Add(triggerInstance->delegates, MakeEntry(ES::EventTriggerType_PointerClick, loggerInstance, "OnClicked"));
        TalvexList_Add(triggerInstance->delegates, MakeEntry(ES::EventTriggerType_BeginDrag, loggerInstance, "OnDragBegun"));
        TalvexList_Add(triggerInstance->delegates, MakeEntry(ES::EventTriggerType_Drag, loggerInstance, "OnDragged"));
        TalvexList_Add(triggerInstance->delegates, MakeEntry(ES::EventTriggerType_EndDrag, loggerInstance, "OnDragEnded"));
    }
    if (!ok)
        fprintf(stderr, "kyrel-mkdata: cannot make the UI demo\n");
    return ok && demo.WriteAll();
}

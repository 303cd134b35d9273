/*
 * Builds game objects and components without a level file, after starting the engine's class
 * system. StartBenchEngineClasses has to run first, since objects are created by class ID. A new
 * component is attached and reset before it is woken, and a game object is activated before it
 * gets its Transform.
 */
#include "bench/support/BenchObjects.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Transform/Transform.h"

Component& AddBenchComponent(GameObject& gameObject, int classID)
{
    Component* component = static_cast<Component*>(CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault));
    component->ResetFields();
    gameObject.AttachComponent(*component);
    component->ResetFields();
    component->ResetWithDefaults();
    // Only a Transform, or a class derived from it, needs this check.
    if (IsDerivedFrom(classID, Transform::kClassID))
        gameObject.EnsureUniqueTransform(true);
    component->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return *component;
}

GameObject& MakeBenchGameObject(const Vector3f& position)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectByClassId(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->ResetFields();
    gameObject->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    gameObject->Activate();
    AddBenchComponent(*gameObject, Transform::kClassID);
    // The position lives in the Transform, so it can be set only once that is attached.
    gameObject->GetTransform()->SetPosition(position);
    return *gameObject;
}

void StartBenchEngineClasses()
{
    RegisterCoreClasses();
    BuildClassTables();
    InitializeMessageHandler();
    InitializeManagerContext();
    RunClassInitCallbacks();
    BuildMessageHandlerTables();
}

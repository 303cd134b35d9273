/*
 * Empties the engine in two passes: game objects first, then what remains outside the manager
 * classes.
 */
#include "tests/support/LevelUnload.h"
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/Object.h"

void UnloadLevelObjects()
{
    std::vector<int> gameObjects;
    FindAllObjectIdsOfClass(kClassID_GameObject, &gameObjects, true);
    for (int id : gameObjects)
    {
        // Each identifier is looked up at its turn, because destroying one object can take others
        // in the list with it.
        if (Object* gameObject = FindObjectById(id))
            DestroyObjectChecked(gameObject);
    }
    std::vector<int> rest;
    FindAllObjectIdsOfClass(kClassID_Object, &rest, true);
    for (int id : rest)
    {
        Object* object = FindObjectById(id);
        if (object != nullptr && !IsDerivedFrom(object->GetClassID(), kClassID_GameManager))
            DeleteObject(object);
    }
}

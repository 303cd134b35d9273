// Object persistence as the object model reaches it (Interface/ObjectPersistence.h): each call
// goes to the persistent manager of the moment, and answers as without files while there is none.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Persistence/Interface/ObjectPersistence.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Startup/InitCleanup.h"

namespace
{
class ObjectPersistenceService : public IObjectPersistence
{
public:
    Object* ReadObject(int instanceID) override
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        return manager != nullptr ? manager->ReadObject(instanceID) : nullptr;
    }
    Object* ReadObjectThreaded(int instanceID) override
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        return manager != nullptr ? manager->ReadObjectThreaded(instanceID) : nullptr;
    }
    bool IsObjectAvailable(int instanceID) override
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        return manager != nullptr && manager->IsObjectAvailable(instanceID);
    }
    void MakeObjectUnpersistent(int instanceID, int mode) override
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectUnpersistent(instanceID, mode);
    }
    void InstanceIdToFileAndPathId(int instanceID, int32_t& fileID, int32_t& pathID) override
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        SerializedObjectIdentifier identifier = {0, 0};
        if (manager != nullptr)
            identifier = manager->InstanceIDToFileID(instanceID);
        fileID = identifier.fileID;
        pathID = identifier.pathID;
    }
    int FileAndPathIdToInstanceId(int32_t fileID, int32_t pathID) override
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        return manager != nullptr ? manager->FileIDToInstanceID(SerializedObjectIdentifier{fileID, pathID}) : 0;
    }
    void ListObjectsInFile(const char* path, int baseClassID, std::vector<std::pair<int, int>>& out) override
    {
        out.clear();
        PersistentManager* manager = GetPersistentManagerPtr();
        if (manager == nullptr)
            return;
        // Held throughout: the preload thread reads the same object tables and identities.
        manager->LockFiles();
        ObjectFile* file = manager->GetSerializedFileForPath(path);
        if (file != nullptr)
        {
            // The table's own records, in table order, as GetAllPathIDs lists them: a level's
            // many objects cost a class check each, not a look-up of their entry.
            for (const ObjectFileEntry& entry : file->GetEntries())
            {
                if (entry.destroyed != 0 || !IsDerivedFrom(entry.classID, baseClassID))
                    continue;
                const ClassRecord* record = ClassRecordForId(entry.classID);
                if (record != nullptr && record->factory != nullptr)
                    out.push_back(std::make_pair(int(entry.classID), manager->GetInstanceIdForPath(path, entry.pathID)));
            }
        }
        manager->UnlockFiles();
    }
    bool RaiseInstanceIdFloors() override
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        if (manager == nullptr)
            return false;
        manager->RaiseInstanceIDFloors();
        return true;
    }
};

ObjectPersistenceService s_ObjectPersistenceService;

void InstallObjectPersistence()
{
    SetObjectPersistence(&s_ObjectPersistenceService);
}

// Installed before the other start-up steps and never removed: clean-up steps of any order
// may still delete stored objects, and the service holds no state.
InitCleanupToken s_ObjectPersistenceToken(InstallObjectPersistence, nullptr, -100);
} // namespace

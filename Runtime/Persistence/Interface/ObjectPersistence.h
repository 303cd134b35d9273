#pragma once
// What the object model asks of object persistence, which sits above it: loading an object
// that is not in memory, whether one could be loaded, marking an object no longer stored,
// translating between instance IDs and file identities, listing the objects a file holds and
// raising the instance ID floors after a load. Persistence installs its implementation at
// start-up; until then, and while no persistent manager exists, the answers are those of a
// player without files: nothing loads or is available, every identity is unknown ({0, 0}, 0),
// files list nothing and the floors are not raised.
#include <cstdint>
#include <utility>
#include <vector>

class Object;

class IObjectPersistence
{
public:
    virtual ~IObjectPersistence() {}

    // The object read from its file (main thread); null when it cannot be.
    virtual Object* ReadObject(int instanceID) = 0;
    // The same from any thread, through the loading thread's queue.
    virtual Object* ReadObjectThreaded(int instanceID) = 0;
    virtual bool IsObjectAvailable(int instanceID) = 0;
    // Forgets the object's file identity; mode 1 also marks it destroyed in its file.
    virtual void MakeObjectUnpersistent(int instanceID, int mode) = 0;
    virtual void InstanceIdToFileAndPathId(int instanceID, int32_t& fileID, int32_t& pathID) = 0;
    virtual int FileAndPathIdToInstanceId(int32_t fileID, int32_t pathID) = 0;
    // The objects of the file at path whose class derives from the base, in path ID order, as
    // (class ID, instance ID) pairs: only those get an instance ID. Empty when the file cannot
    // be opened.
    virtual void ListObjectsInFile(const char* path, int baseClassID, std::vector<std::pair<int, int>>& out) = 0;
    // Raises the instance ID floors above every identity handed out; false (and nothing done)
    // without a persistent manager.
    virtual bool RaiseInstanceIdFloors() = 0;
};

// Never null: the installed persistence, else the answers of a player without files.
IObjectPersistence& GetObjectPersistence();
// Null removes the installed one.
void SetObjectPersistence(IObjectPersistence* persistence);

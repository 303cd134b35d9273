#pragma once
// The persistent manager: owner of the opened serialized files and of the identities of the
// objects stored in them. This declaration holds only what the object registry and the
// references call; the file-backed manager implements it. Until one is created there is
// nothing to load and every file identity is unknown, and callers check for that.
#include "Runtime/BaseClasses/Object.h"

class PersistentManager
{
public:
    virtual ~PersistentManager() {}

    // Reads the object from its file, registers it and awakens it (mode 1); null when the
    // identifier has no file identity or the file lacks the object.
    virtual Object* ReadObject(int instanceID) = 0;
    // Reads one object on the calling (loading) thread without registering it.
    virtual Object* ReadObjectThreaded(int instanceID) = 0;
    // Whether the object is loaded, being loaded, or can be read from its file.
    virtual bool IsObjectAvailable(int instanceID) = 0;
    // Mode 0 forgets the object's file identity; mode 1 also marks it destroyed in its file.
    // Clears the object's persistent bit when it is loaded.
    virtual void MakeObjectUnpersistent(int instanceID, int mode) = 0;
    // The identity relative to the file being read or written; {0, 0} when unknown.
    virtual SerializedObjectIdentifier InstanceIDToFileID(int instanceID) = 0;
    // 0 when the path identifier is 0 or the file is unknown; allocates the identifier of a
    // new (file, path) pair without loading anything.
    virtual int FileIDToInstanceID(const SerializedObjectIdentifier& identifier) = 0;
};

namespace PersistentManagerDetail
{
    inline PersistentManager* instance = nullptr;
}

// Null until a persistent manager has been created.
inline PersistentManager* GetPersistentManagerPtr()
{
    return PersistentManagerDetail::instance;
}

// Called by whoever creates and destroys the manager (null when it is destroyed).
inline void SetPersistentManagerPtr(PersistentManager* manager)
{
    PersistentManagerDetail::instance = manager;
}

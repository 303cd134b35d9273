/*
 * Keeps the one object persistence in use behind a pointer: GetObjectPersistence gives the
 * installed implementation or, while the pointer is null, a static fallback that touches no files,
 * so callers need no null check.
 */
#include "Runtime/Persistence/Interface/ObjectPersistence.h"

namespace
{
class AbsentObjectPersistence : public IObjectPersistence
{
public:
    Object* ReadObject(int) override { return nullptr; }
    Object* ReadObjectThreaded(int) override { return nullptr; }
    bool IsObjectAvailable(int) override { return false; }
    void MakeObjectUnpersistent(int, int) override {}
    void InstanceIdToFileAndPathId(int, int32_t& fileID, int32_t& pathID) override
    {
        fileID = 0;
        pathID = 0;
    }
    int FileAndPathIdToInstanceId(int32_t, int32_t) override { return 0; }
    void ListObjectsInFile(const char*, int, std::vector<std::pair<int, int>>& out) override { out.clear(); }
    bool RaiseInstanceIdFloors() override { return false; }
};

AbsentObjectPersistence s_AbsentObjectPersistence;
IObjectPersistence* s_ObjectPersistence = nullptr;
} // namespace

IObjectPersistence& GetObjectPersistence()
{
    return s_ObjectPersistence != nullptr ? *s_ObjectPersistence : s_AbsentObjectPersistence;
}

void SetObjectPersistence(IObjectPersistence* persistence)
{
    // The pointer is borrowed and never deleted here, so the installed object must outlive its use
    // or be removed with null first.
    s_ObjectPersistence = persistence;
}

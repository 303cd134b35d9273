/*
 * Fills a process-wide table that pairs each manager slot with a class ID and an object pointer.
 * The class IDs must be looked up before any load, because the loaders find the object for a slot
 * by its class ID. Global managers are listed from a data file, resolved one by one and, where
 * that fails, created with default values; the table is then rebuilt from the live objects to
 * detect missing or duplicate managers. A level load refills every slot, global ones included,
 * from the live objects. Slots are plain pointers, so overwriting one does not destroy the object
 * it held.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include <algorithm>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/Interface/ObjectPersistence.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
enum
{
    // Splits the table: slots 0 to 16 are global, 17 to 21 belong to the level.
    // CollectManagerErrors reports problems only up to this slot.
    kLastGlobalSlot = ManagerContext::kGlobalManagerCount - 1,
};

// Zero-initialised before any code runs: every slot starts empty.
ManagerContext s_Context;

// Indexed by slot, so the order must match the enum in ManagerContext; a name out of place would
// give its slot another manager's class ID.
const char* const kSlotClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "TalvexManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface", "NavMeshLayers",
    "Physics2DSettings",
    "SceneSettings", "RenderSettings", "HaloManager", "LightmapSettings", "NavMeshSettings",
};

// The settings that must exist before the graphics device is chosen, in load order.
const int kPreloadSlots[] = {
    ManagerContext::kPlayerSettings, ManagerContext::kInputManager, ManagerContext::kBuildSettings,
    ManagerContext::kGraphicsSettings, ManagerContext::kQualitySettings,
};

// One global manager stored in a file: class ID in the low word, instance ID in the high.
typedef std::vector<uint64_t> ListedManagers;

uint64_t PackListedManager(int classID, int instanceID)
{
    // Going through uint32_t keeps a negative class ID from sign-extending into the instance ID's
    // half. Class 1 with instance 2 packs to 0x0000000200000001.
    return uint64_t(uint32_t(classID)) | (uint64_t(uint32_t(instanceID)) << 32);
}

int ListedClassID(uint64_t entry)
{
    return int(uint32_t(entry));
}

int ListedInstanceID(uint64_t entry)
{
    return int(uint32_t(entry >> 32));
}

// The global managers stored in the file at path, sorted by class ID; empty when the file
// cannot be opened.
void ListGlobalManagersInFile(const char* path, ListedManagers& list)
{
    list.clear();
    std::vector<std::pair<int, int>> managers;
    GetObjectPersistence().ListObjectsInFile(path, kClassID_GlobalGameManager, managers);
    for (const std::pair<int, int>& manager : managers)
        list.push_back(PackListedManager(manager.first, manager.second));
    // Only class IDs are compared, and the sort is not stable, so the order among several managers
    // of one class is unspecified. FindListedGlobalManager needs this order for its binary search.
    std::sort(list.begin(), list.end(), [](uint64_t a, uint64_t b) { return ListedClassID(a) < ListedClassID(b); });
}

// The listed manager of exactly this class, loaded on demand; null when none is listed or
// the object read is not of the class.
Object* FindListedGlobalManager(const ListedManagers& list, int classID)
{
    // Finds the first entry whose class ID is not below the wanted one; the test that follows
    // rejects a neighbour, such as class 9 when 7 was asked for and is not listed.
    ListedManagers::const_iterator found = std::lower_bound(list.begin(), list.end(), classID,
        [](uint64_t entry, int wanted) { return ListedClassID(entry) < wanted; });
    if (found == list.end() || ListedClassID(*found) != classID)
        return nullptr;
    Object* object = PPtrBase::Resolve(ListedInstanceID(*found));
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), classID))
        return nullptr;
    return object;
}

// A manager with default values, for a slot whose file held none.
Object* CreateManagerFromCode(int classID)
{
    Object* manager = CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (manager == nullptr)
        return nullptr;
    // Defaults are set before the awake call, so the manager wakes up with its fields already
    // filled.
    manager->ResetFields();
    manager->AwakeAfterLoad(kDefaultAwake);
    manager->SetName(ClassNameForId(classID).c_str());
    return manager;
}

bool SlotHoldsItsClass(int slot)
{
    Object* manager = s_Context.m_Managers[slot];
    return manager != nullptr && IsDerivedFrom(manager->GetClassID(), s_Context.m_ManagerClassIDs[slot]);
}
} // namespace

Object* GetManagerByIndex(int index)
{
    return s_Context.m_Managers[index];
}

void SetManagerByIndex(int index, Object* manager)
{
    s_Context.m_Managers[index] = manager;
}

bool HasManagerByIndex(int index)
{
    return s_Context.m_Managers[index] != nullptr;
}

ManagerContext& GetManagerContext()
{
    return s_Context;
}

// Unlike the other slot accessors, this one checks its range and answers an empty string, not
// null, for a bad index.
const char* GetManagerSlotClassName(int index)
{
    if (index < 0 || index >= ManagerContext::kManagerCount)
        return "";
    return kSlotClassNames[index];
}

void InitializeManagerContext()
{
    LookUpManagerClassIds(s_Context);
}

// Must run before the loaders. The zero-initialised table holds class ID 0, not -1, so without the
// lookup the loaders would not skip any slot and would search for class 0.
void LookUpManagerClassIds(ManagerContext& context)
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        context.m_ManagerClassIDs[slot] = -1;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        context.m_ManagerClassIDs[slot] = ClassIdForName(kSlotClassNames[slot]);
}

// Stops at the first slot that cannot be filled. Slots set earlier in the loop keep their
// managers, and PlayerLoadGlobalManagers later sets all of the global slots again.
EngineString PreloadGlobalManagers(const char* path)
{
    ListedManagers list;
    ListGlobalManagersInFile(path, list);
    for (int i = 0; i < int(sizeof(kPreloadSlots) / sizeof(kPreloadSlots[0])); ++i)
    {
        const int slot = kPreloadSlots[i];
        SetManagerByIndex(slot, FindListedGlobalManager(list, s_Context.m_ManagerClassIDs[slot]));
        if (!SlotHoldsItsClass(slot))
            return FormatString("Could..... not preload global game manager #%i   i=%i", slot, i);
    }
    return EngineString();
}

EngineString PlayerLoadGlobalManagers(const char* path)
{
    ListedManagers list;
    ListGlobalManagersInFile(path, list);
    for (int slot = 0; slot <= kLastGlobalSlot; ++slot)
    {
        const int classID = s_Context.m_ManagerClassIDs[slot];
        Object* manager = nullptr;
        // A slot without a known class is set to null instead of being searched for or created
        // from code.
        if (classID != -1)
        {
            manager = FindListedGlobalManager(list, classID);
            if (manager == nullptr)
            {
                manager = CreateManagerFromCode(classID);
                PrintToConsole("Loading manager failed, creating from code %d\n", classID);
            }
        }
        SetManagerByIndex(slot, manager);
    }

    // This discards the assignments made above and fills all slots again from the live objects, so
    // a manager counts only if FindAllObjectsOfClass reports it.
    EngineString errors = CollectManagerErrors();
    if (!errors.empty())
        return FormatString("PlayerLoadGlobalManagers: %s\n", errors.c_str());

    // Reached only when no global manager is missing or duplicated; an error return leaves the
    // instance ID handling below undone.
    if (!GetObjectPersistence().RaiseInstanceIdFloors())
        LowerRuntimeInstanceIdCounter();
    return EngineString();
}

// Rebuilds the table as it checks it. A slot is filled only when exactly one live manager is of
// its class or derived from it; with none or several it stays null. Level slots may end up empty
// without a report, since their managers come with a scene. For two global slots the text could
// read " Missing TagManager Too many instances of AudioManager".
EngineString CollectManagerErrors()
{
    std::vector<Object*> managers;
    FindAllObjectsOfClass(kClassID_GameManager, &managers, false);

    EngineString errors;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        SetManagerByIndex(slot, nullptr);
        const int classID = s_Context.m_ManagerClassIDs[slot];
        if (classID == -1)
            continue;
        Object* match = nullptr;
        int matchCount = 0;
        for (Object* manager : managers)
        {
            if (IsDerivedFrom(manager->GetClassID(), classID))
            {
                match = manager;
                ++matchCount;
            }
        }
        if (matchCount == 1)
            SetManagerByIndex(slot, match);
        else if (slot <= kLastGlobalSlot)
        {
            errors += matchCount == 0 ? " Missing " : " Too many instances of ";
            errors += kSlotClassNames[slot];
        }
    }
    return errors;
}

// Wakes the managers waiting in the queue first, then assigns the slots. Unlike
// CollectManagerErrors, it matches the exact class, creates a manager where none is found, and
// keeps one of several duplicates rather than leaving the slot empty.
void LoadLevelManagers(AwakeFromLoadQueue& queue)
{
    queue.AwakeBucket(AwakeFromLoadQueue::kManagersQueue, kDidLoadThreaded);
    queue.ClearBucket(AwakeFromLoadQueue::kManagersQueue);

    // Grouped by exact class, each group in address order.
    std::vector<Object*> found;
    FindAllObjectsOfClass(kClassID_GameManager, &found, false);
    std::vector<std::pair<int, Object*>> managers;
    managers.reserve(found.size());
    for (Object* manager : found)
        managers.push_back(std::make_pair(manager->GetClassID(), manager));
    std::sort(managers.begin(), managers.end(), [](const std::pair<int, Object*>& a, const std::pair<int, Object*>& b) {
        if (a.first != b.first)
            return a.first < b.first;
        // std::less gives a total order even for pointers to unrelated objects, which the built-in
        // operator does not promise.
        return std::less<Object*>()(a.second, b.second);
    });

    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        SetManagerByIndex(slot, nullptr);
        const int classID = s_Context.m_ManagerClassIDs[slot];
        if (classID == -1)
            continue;
        std::vector<std::pair<int, Object*>>::const_iterator first = std::lower_bound(managers.begin(), managers.end(), classID,
            [](const std::pair<int, Object*>& entry, int wanted) { return entry.first < wanted; });
        std::vector<std::pair<int, Object*>>::const_iterator last = first;
        // Walks to the end of the run of equal class IDs. With sorted classes 5, 5, 9 and class 5
        // wanted, the run holds two entries and is reported as a duplicate.
        while (last != managers.end() && last->first == classID)
            ++last;

        if (first == last)
        {
            SetManagerByIndex(slot, CreateManagerFromCode(classID));
            continue;
        }
        if (last - first > 1)
        {
            EngineString message("Multiple managers are loaded of type: ");
            message += kSlotClassNames[slot];
            ReportMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
        }
        // With duplicates, the one at the lowest address wins; the others are neither destroyed
        // nor placed in a slot.
        SetManagerByIndex(slot, first->second);
    }
}

void CollectLevelGameManagerIds(DynamicArray<int>& ids)
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        Object* manager = s_Context.m_Managers[slot];
        // Selects by the object's class, not by slot number, so the rule follows the class
        // hierarchy rather than the enum's split.
        if (manager != nullptr && IsDerivedFrom(manager->GetClassID(), kClassID_LevelGameManager))
            ids.push_back(manager->GetInstanceID());
    }
}

void DestroyLevelGameManagers()
{
    // Instance IDs are gathered instead of pointers. Each object is looked up just before it is
    // destroyed, so the loop holds no pointer that an earlier destruction could have left
    // dangling.
    DynamicArray<int> ids(kMemDynamicArray);
    CollectLevelGameManagerIds(ids);
    // The manager's destructor clears its slot.
    for (int instanceID : ids)
        DestroyObjectChecked(FindObjectById(instanceID));
}

bool IsPlayMode()
{
    return true;
}

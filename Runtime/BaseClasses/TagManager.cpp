/*
 * Keeps the tag and layer names in file-static tables and the sorting layers in the TagManager
 * object. Registration fills the tables, and the lookup functions translate between names and
 * numbers. Reading a TagManager first resets everything to the built-in names and then registers
 * the project's own, while writing rebuilds the lists from the tables. Sorting layers are
 * addressed by a value relative to the default layer's position, which is recomputed after each
 * read.
 */
#include "Runtime/BaseClasses/TagManager.h"
#include <cstdio>
#include <map>
#include <string_view>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Startup/InitCleanup.h"

IMPLEMENT_CLASS(TagManager)

// ---- Tag and layer tables ------------------------------------------------------------------

namespace
{
// Byte-wise name order; lookups by plain text make no copy.
typedef std::map<EngineString, int, std::less<>, STLAllocator<std::pair<const EngineString, int>, kMemResource>> NameToNumberMap;
// The ascending key order matters: Transfer walks a range of it to write project tags by number.
typedef std::map<int, EngineString, std::less<int>, STLAllocator<std::pair<const int, EngineString>, kMemResource>> NumberToNameMap;

NameToNumberMap* s_TagNameToNumber = nullptr;
NumberToNameMap* s_TagNumberToName = nullptr;
NameToNumberMap* s_LayerNameToIndex = nullptr;
// A plain array, so it can be read even while the maps do not exist.
EngineString s_LayerNames[TagManager::kLayerCount];
const EngineString s_EmptyName;

void CreateTagTables()
{
    s_TagNameToNumber = KYREL_NEW(NameToNumberMap, kMemResource)();
    s_TagNumberToName = KYREL_NEW(NumberToNameMap, kMemResource)();
    s_LayerNameToIndex = KYREL_NEW(NameToNumberMap, kMemResource)();
}

void DestroyTagTables()
{
    KYREL_DELETE(s_TagNameToNumber, kMemResource);
    KYREL_DELETE(s_TagNumberToName, kMemResource);
    KYREL_DELETE(s_LayerNameToIndex, kMemResource);
    // The null pointers make TablesExist false, so later registrations are ignored and map lookups
    // report nothing found.
    s_TagNameToNumber = nullptr;
    s_TagNumberToName = nullptr;
    s_LayerNameToIndex = nullptr;
    // Hand the texts' memory back before the allocators go.
    for (EngineString& name : s_LayerNames)
        EngineString().swap(name);
}

InitCleanupToken s_TagTableCallbacks(CreateTagTables, DestroyTagTables, 0);

bool TablesExist()
{
    // One pointer stands for all three maps, because they are created and destroyed together.
    return s_TagNameToNumber != nullptr;
}

// Duplicate registrations are plain log entries naming the tag manager.
void ReportDuplicate(const char* prefix, const char* name)
{
    EngineString message(prefix);
    message += name;
    message += " already registered";
    // There may be no manager yet, in which case the entry is logged against instance 0.
    const TagManager* manager = GetTagManagerPtr();
    ReportMessage(message.c_str(), 0, "", __LINE__, kLogModeLog, manager != nullptr ? manager->GetInstanceID() : 0);
}

struct BuiltinName
{
    int number;
    const char* name;
};

// In registration order: "GameController" (7) comes before "Player" (6).
const BuiltinName kBuiltinTags[] = {
    {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
};
const BuiltinName kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
};
} // namespace

void RegisterTag(int number, const char* name)
{
    if (!TablesExist())
        return;
    if (name == nullptr)
        name = "";
    // emplace keeps the first entry, so a repeated name still resolves to its earlier number.
    // Repeated empty names are expected and go unreported.
    if (!s_TagNameToNumber->emplace(EngineString(name), number).second && name[0] != '\0')
        ReportDuplicate("Default GameObject Tag: ", name);
    // This runs even when the name was a duplicate. A project tag called "Player" is therefore
    // stored under its own number, while FindTagIndex("Player") still gives 6.
    if (!s_TagNumberToName->emplace(number, EngineString(name)).second)
        ReportDuplicate("Default GameObject Tag for name: ", name);
}

void RegisterLayer(int index, const char* name)
{
    // The unsigned cast covers negative indexes too: -1 becomes a huge number and fails the same
    // comparison.
    if (unsigned(index) >= unsigned(TagManager::kLayerCount))
    {
        ReportMessage("Layer index out of bounds", 0, "", __LINE__, kLogModeError, 0);
        return;
    }
    if (!TablesExist())
        return;
    if (name == nullptr)
        name = "";
    if (!s_LayerNameToIndex->emplace(EngineString(name), index).second && name[0] != '\0')
        ReportDuplicate("Default GameObject BitMask: ", name);
    // An empty slot counts as free. A named one keeps its first name until
    // RegisterDefaultTagsAndLayers clears the array.
    if (!s_LayerNames[index].empty())
        ReportDuplicate("Default GameObject BitMask for name: ", name);
    else
        s_LayerNames[index] = name;
}

int FindTagIndex(const char* name)
{
    if (!TablesExist() || name == nullptr)
        return -1;
    // The string_view works with the map's transparent comparison, so no temporary EngineString is
    // built.
    NameToNumberMap::const_iterator found = s_TagNameToNumber->find(std::string_view(name));
    return found != s_TagNameToNumber->end() ? found->second : -1;
}

const EngineString& TagNameFromIndex(int number)
{
    if (!TablesExist())
        return s_EmptyName;
    NumberToNameMap::const_iterator found = s_TagNumberToName->find(number);
    // The reference points into the map and dies when the tables are cleared or destroyed, so copy
    // the name to keep it across a reload.
    return found != s_TagNumberToName->end() ? found->second : s_EmptyName;
}

int LayerIndexFromName(const char* name)
{
    if (!TablesExist() || name == nullptr)
        return -1;
    NameToNumberMap::const_iterator found = s_LayerNameToIndex->find(std::string_view(name));
    return found != s_LayerNameToIndex->end() ? found->second : -1;
}

const EngineString& LayerNameFromIndex(int index)
{
    // An invalid index and an unnamed layer both give an empty name, but only the invalid index is
    // logged.
    if (unsigned(index) >= unsigned(TagManager::kLayerCount))
    {
        ReportMessage("Layer index out of bounds", 0, "", __LINE__, kLogModeError, 0);
        return s_EmptyName;
    }
    return s_LayerNames[index];
}

void RegisterDefaultTagsAndLayers()
{
    if (TablesExist())
    {
        // Everything is emptied before the built-ins are registered again; otherwise each of them
        // would be reported as a duplicate and old project names would survive.
        s_TagNameToNumber->clear();
        s_TagNumberToName->clear();
        s_LayerNameToIndex->clear();
    }
    for (EngineString& name : s_LayerNames)
        name.clear();

    if (TagManager* manager = GetTagManagerPtr())
        manager->ResetSortingLayers();

    for (const BuiltinName& tag : kBuiltinTags)
        RegisterTag(tag.number, tag.name);
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterLayer(layer.number, layer.name);
}

// ---- TagManager ----------------------------------------------------------------------------

TagManager::TagManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_DefaultSortingLayer(0)
{
}

TagManager* GetTagManagerPtr()
{
    Object* manager = GetManagerByIndex(ManagerContext::kTagManager);
    // The class check must come before the static_cast, which verifies nothing at run time.
    if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), TagManager::kClassID))
        return nullptr;
    return static_cast<TagManager*>(manager);
}

void TagManager::ResetSortingLayers()
{
    m_SortingLayers.clear();
    SortingLayerEntry entry;
    entry.name = "Default";
    m_SortingLayers.push_back(entry);
    m_DefaultSortingLayer = 0;
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        // The default layer is recognised by userID 0, not by its name or position. With userIDs
        // 4, 0, 7 the default index becomes 1, so the layers have the values -1, 0 and 1.
        if (m_SortingLayers[i].userID == 0)
        {
            m_DefaultSortingLayer = int32_t(i);
            return;
        }
    }
    SortingLayerEntry entry;
    entry.name = "Default";
    // Inserting at the front moves the existing layers up one place, giving them the values 1, 2
    // and so on after the default.
    m_SortingLayers.insert(m_SortingLayers.begin(), entry);
    m_DefaultSortingLayer = 0;
}

namespace
{
// "Builtin Layer 3", "User Layer 12".
void FormatLayerFieldName(char (&buffer)[32], int layer)
{
    // These strings are the serialized field names, so changing them would stop existing data from
    // matching.
    snprintf(buffer, sizeof(buffer), layer < TagManager::kBuiltinLayerCount ? "Builtin Layer %d" : "User Layer %d", layer);
}

uint32_t LayerFieldFlags(int layer)
{
    return layer < TagManager::kBuiltinLayerCount ? uint32_t(kNotEditableMask) : 0u;
}

typedef EngineVector<EngineString, kMemTempAlloc> TagNameList;
} // namespace

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    char fieldName[32];
    if constexpr (TransferFunction::kIsReading)
    {
        // The last read wins: the tables start again from the built-in names.
        RegisterDefaultTagsAndLayers();
        TagNameList tags;
        // The project tags are registered after the built-ins, so on a name clash the built-in
        // number wins the lookup. An empty entry still uses up its number, which keeps the tags
        // after it in place.
        transfer.Transfer(tags, "tags", kMetaFlag800);
        for (size_t i = 0; i < tags.size(); ++i)
            RegisterTag(kFirstUserTag + int(i), tags[i].c_str());

        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            EngineString name;
            FormatLayerFieldName(fieldName, layer);
            // The built-in layers' fields are read as well, though their values are dropped, so
            // that reading visits the same fields in the same order as writing.
            transfer.Transfer(name, fieldName, LayerFieldFlags(layer));
            // Only the built-in names are ever in force for the built-in layers.
            if (layer >= kBuiltinLayerCount)
                RegisterLayer(layer, name.c_str());
        }

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        // This has to follow the read, which may bring a list without a default layer or with it
        // elsewhere; the default's index is not serialized itself.
        EnsureDefaultSortingLayer();
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        // Project tags in ascending number, always ending with an empty name.
        TagNameList tags;
        if (s_TagNumberToName != nullptr)
        {
            NumberToNameMap::const_iterator it = s_TagNumberToName->lower_bound(kFirstUserTag);
            for (; it != s_TagNumberToName->end() && it->first <= kLastUserTag; ++it)
                tags.push_back(it->second);
        }
        // The empty name is added only if the list does not already end in one, so repeated saving
        // does not lengthen it. "A", "B" is written as "A", "B", "" and comes out the same after
        // the next read.
        if (tags.empty() || !tags.back().empty())
            tags.push_back(EngineString());
        transfer.Transfer(tags, "tags", kMetaFlag800);

        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            // A copy is handed over, so the transfer cannot change the table entry.
            EngineString name(s_LayerNames[layer]);
            FormatLayerFieldName(fieldName, layer);
            transfer.Transfer(name, fieldName, LayerFieldFlags(layer));
        }

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
    // The manager holds no object references: remapping visits nothing.
}

IMPLEMENT_OBJECT_SERIALIZE(TagManager)

// The layer at a value relative to the default layer, or null.
static const SortingLayerEntry* FindSortingLayerAtValue(int value)
{
    const TagManager* manager = GetTagManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const SortingLayerList& layers = manager->GetSortingLayers();
    // With the default at index 1 of three layers, value -1 gives index 0 and value 1 gives index
    // 2, while value 2 gives 3 and is rejected.
    const int index = value + manager->GetDefaultSortingLayer();
    if (index < 0 || index >= int(layers.size()))
        return nullptr;
    // The pointer refers into the manager's list and holds only until that list is changed.
    return &layers[size_t(index)];
}

uint32_t SortingLayerUserIdFromValue(int value)
{
    const SortingLayerEntry* layer = FindSortingLayerAtValue(value);
    // A value outside the list gives 0, the same userID that marks the default layer.
    return layer != nullptr ? layer->userID : 0;
}

uint32_t SortingLayerUniqueIdFromValue(int value)
{
    const SortingLayerEntry* layer = FindSortingLayerAtValue(value);
    return layer != nullptr ? layer->uniqueID : 0;
}

int SortingLayerValueFromUniqueId(uint32_t uniqueID)
{
    // 0 is what SortingLayerUniqueIdFromValue gives when there is no layer, so it maps straight to
    // the default layer's value.
    if (uniqueID == 0)
        return 0;
    const TagManager* manager = GetTagManagerPtr();
    if (manager == nullptr)
        return 0;
    const SortingLayerList& layers = manager->GetSortingLayers();
    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (layers[i].uniqueID == uniqueID)
            return int(i) - manager->GetDefaultSortingLayer();
    }
    return 0;
}

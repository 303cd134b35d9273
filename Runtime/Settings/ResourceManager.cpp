/*
 * Answers two kinds of lookup by name. The built-in half registers a fixed row list with the
 * persistent manager, sorts the entries by name and class, and finds them by binary search,
 * resolving an object when it is asked for; until InitializeBuiltinResources has run, the table
 * has nothing to find. The other half keeps a path-ordered multimap beside a hash index whose keys
 * view the map's own strings, so the two must change together. Its dependency list must be sorted
 * by instance identifier before dependencies are preloaded, and reading a ResourceManager redoes
 * both the index and that sort.
 */
#include "Runtime/Settings/ResourceManager.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Startup/InitCleanup.h"

const char* const kBuiltinResourceFilePath = "Library/kyrel default resources";

namespace
{
// Registration order. "Arial.ttf" names three resources of different classes.
const BuiltinResourceRow kBuiltinResourceRows[] = {
    {17, "Internal-ErrorShader.shader", "Shader"},
    {60, "Shadow-ScreenBlur.shader", "Shader"},
    {61, "Camera-DepthTexture.shader", "Shader"},
    {62, "Camera-DepthNormalTexture.shader", "Shader"},
    {63, "Internal-PrePassLighting.shader", "Shader"},
    {64, "Internal-PrePassCollectShadows.shader", "Shader"},
    {65, "Internal-CombineDepthNormals.shader", "Shader"},
    {66, "Internal-BlitCopy.shader", "Shader"},
    {67, "Shadow-ScreenBlurRotated.shader", "Shader"},
    {68, "Internal-Clear.shader", "Shader"},
    {102, "Internal-Flare.shader", "Shader"},
    {105, "Internal-Halo.shader", "Shader"},
    {10001, "Soft.psd", "Texture2D"},
    {9000, "Internal-GUITextureClip.shader", "Shader"},
    {9001, "Internal-GUITextureClipText.shader", "Shader"},
    {9002, "Internal-GUITexture.shader", "Shader"},
    {9003, "Internal-GUITextureBlit.shader", "Shader"},
    {10100, "Arial.ttf", "Material"},
    {10101, "Font.shader", "Shader"},
    {10102, "Arial.ttf", "Font"},
    {10103, "Arial.ttf", "Texture2D"},
    {10202, "Cube.mesh", "Mesh"},
    {10206, "New-Cylinder.mesh", "Mesh"},
    {10207, "New-Sphere.mesh", "Mesh"},
    {10208, "New-Capsule.mesh", "Mesh"},
    {10209, "New-Plane.mesh", "Mesh"},
    {10210, "Quad.mesh", "Mesh"},
    {10211, "icosphere.mesh", "Mesh"},
    {10212, "icosahedron.mesh", "Mesh"},
    {10213, "pyramid.mesh", "Mesh"},
    {10200, "Sphere.mesh", "Mesh"},
    {10203, "Cylinder.mesh", "Mesh"},
    {10204, "Plane.mesh", "Mesh"},
    {10205, "Capsule.mesh", "Mesh"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {10753, "Sprites-Default.shader", "Shader"},
    {10754, "Sprites-Default.mat", "Material"},
    {11000, "GameSkin/GameSkin.guiskin", "TalvexBehaviour"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {11030, "UserAuthorization/warning.png", "Texture2D"},
    {11031, "UserAuthorization/box.png", "Texture2D"},
    {11032, "UserAuthorization/button.png", "Texture2D"},
    {11033, "UserAuthorization/button hover.png", "Texture2D"},
    {11034, "UserAuthorization/button active.png", "Texture2D"},
    {11035, "UserAuthorization/window.png", "Texture2D"},
    {11998, "DeveloperConsole", "TalvexScript"},
    {11999, "UserAuthorizationDialog", "TalvexScript"},
    {12000, "Terrain", "TalvexScript"},
    {12001, "GUISkin", "TalvexScript"},
};

// Null before creation and again after clean-up; GetBuiltinResourceTable tests for that to create
// the table on demand.
BuiltinResourceTable* s_BuiltinResourceTable = nullptr;

void CreateBuiltinResourceTables()
{
    s_BuiltinResourceTable = KYREL_NEW(BuiltinResourceTable, kMemResource)();
}

void DestroyBuiltinResourceTables()
{
    KYREL_DELETE(s_BuiltinResourceTable, kMemResource);
    s_BuiltinResourceTable = nullptr;
}

InitCleanupToken s_BuiltinResourceTableToken(&CreateBuiltinResourceTables, &DestroyBuiltinResourceTables, 0);

// Byte-wise name order (as strcmp), then class.
bool BuiltinEntryLess(const BuiltinResourceTable::Entry& entry, const char* name, int classID)
{
    // The class breaks ties between equal names and so keeps the three "Arial.ttf" rows apart. The
    // sort and the binary search both go through this function; if their orders differed, the
    // search would miss listed entries.
    const int order = std::strcmp(entry.name, name);
    return order != 0 ? order < 0 : entry.classID < classID;
}
} // namespace

const BuiltinResourceRow* GetBuiltinResourceRows(int* count)
{
    *count = int(sizeof(kBuiltinResourceRows) / sizeof(kBuiltinResourceRows[0]));
    return kBuiltinResourceRows;
}

void BuiltinResourceTable::Register(int32_t localIdentifier, const char* name, const char* className)
{
    Entry entry;
    // The pointer is stored, not the text, so a registered name must outlive the table; the row
    // list's string literals do.
    entry.name = name;
    entry.classID = ClassIdForName(className);
    entry.localIdentifier = localIdentifier;
    // Makes the file known and reserves the identifier; nothing is read yet. Without a
    // persistent manager there is no file to read from.
    PersistentManager* persistent = GetPersistentManagerPtr();
    // With no persistent manager the entry is still listed, but under instance identifier 0.
    entry.instanceID = persistent != nullptr ? persistent->GetInstanceIdForPath(m_ResourceFilePath, localIdentifier) : 0;
    m_Entries.push_back(entry);
}

void BuiltinResourceTable::RegisterAll()
{
    m_Entries.clear();
    // Set before the loop, because Register takes the file path from this member for each row.
    m_ResourceFilePath = kBuiltinResourceFilePath;
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
        Register(row.localIdentifier, row.name, row.className);
    // The rows come in registration order, for example 10001 between 105 and 9000, while
    // GetResource's binary search needs them ordered by name and class.
    std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return BuiltinEntryLess(a, b.name, b.classID); });
}

Object* BuiltinResourceTable::GetResource(int classID, const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // The 0 is a dummy value that lower_bound requires; the real key, name and classID, reaches
    // the comparison through the lambda's capture.
    std::vector<Entry>::const_iterator found =
        std::lower_bound(m_Entries.begin(), m_Entries.end(), 0, [&](const Entry& entry, int) { return BuiltinEntryLess(entry, name, classID); });
    // lower_bound stops at the first entry not less than the key, which for an unlisted pair is
    // merely its neighbour or the end. Both parts are therefore compared again. The class must
    // match exactly here, so asking for a base class of a listed resource finds nothing.
    if (found == m_Entries.end() || found->classID != classID || std::strcmp(found->name, name) != 0)
        return nullptr;
    // The loaded object may be of a class derived from the requested one. A failed load and an
    // object of an unrelated class both fall through to the same error.
    Object* object = PPtrBase::Resolve(found->instanceID);
    if (object != nullptr && IsDerivedFrom(object->GetClassID(), classID))
        return object;
    ErrorString(EngineString("The resource ") + name + " could not be loaded from the resource file!");
    return nullptr;
}

Object* BuiltinResourceTable::GetResource(int classID, const EngineString& name) const
{
    // A name with an embedded NUL names nothing in the table.
    if (std::strlen(name.c_str()) != name.size())
        return nullptr;
    // Past the length check the two forms agree. Without it, "Quad.mesh" followed by a NUL and an
    // "x" has size 11, but the pointer overload would see 9 characters and return the mesh.
    return GetResource(classID, name.c_str());
}

BuiltinResourceTable& GetBuiltinResourceTable()
{
    // Programs that skip the runtime start-up still get a table.
    if (s_BuiltinResourceTable == nullptr)
        CreateBuiltinResourceTables();
    // A table created on demand is empty, so lookups return null until RegisterAll fills it.
    return *s_BuiltinResourceTable;
}

void InitializeBuiltinResources()
{
    // The persistent manager should exist by now: entries registered without one keep identifier 0
    // until RegisterAll runs again.
    GetBuiltinResourceTable().RegisterAll();
}

// ---- ResourceManager ----------------------------------------------------------------------------
namespace
{
// The path container: a "map" of "pair" in the type tree, and equal paths in the stream stay
// in stream order (std::multimap inserts at the end of an equal range).
template<class TransferFunction>
void TransferResourceContainer(TransferFunction& transfer, ResourceManager::Container& container)
{
    // One branch is compiled per kind of transfer. The reading and writing branches must agree on
    // the stream: a 32-bit count, then path and reference for each entry.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField("m_Container", "map", &container, 0);
        // Describes the layout with a zero size and one blank element; the container's real
        // entries are not visited.
        int32_t size = 0;
        transfer.BeginArrayField("Array", "Array", &size, 0);
        std::pair<EngineString, PPtr<Object>> element;
        transfer.Transfer(element, "data");
        transfer.EndVariableSizeField();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kIsRemapping)
    {
        // Only the object references are visited. The paths stay untouched, so the path index
        // remains valid after a remap.
        for (ResourceManager::Container::iterator it = container.begin(); it != container.end(); ++it)
            transfer.Transfer(it->second, "second");
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        // This destroys the strings that the path index views, so the index must not be used until
        // Transfer has rebuilt it after the read.
        container.clear();
        uint32_t count = 0;
        transfer.ReadDirect(&count, sizeof(count));
        // An entry takes at least a string length and the two reference words.
        const size_t kEntryBytes = 12;
        // The count comes from the stream and is tested before the loop relies on it: 1000
        // entries, for instance, would need at least 12000 bytes. A refused count is treated as an
        // empty container.
        if (!transfer.GetCachedReader().CheckCount(int64_t(count), kEntryBytes))
            count = 0;
        for (uint32_t i = 0; i < count; i++)
        {
            std::pair<EngineString, PPtr<Object>> entry;
            transfer.Transfer(entry.first, "first");
            transfer.Transfer(entry.second, "second");
            // Inserting in stream order is what keeps equal paths in that order. The pair is
            // declared inside the loop, so moving from it leaves nothing behind for the next
            // entry.
            container.insert(std::move(entry));
        }
    }
    else
    {
        transfer.WriteUInt32(uint32_t(container.size()));
        for (ResourceManager::Container::iterator it = container.begin(); it != container.end(); ++it)
        {
            // Multimap keys are const, so the copy gives Transfer a string it can take as
            // modifiable.
            EngineString path = it->first;
            transfer.Transfer(path, "first");
            transfer.Transfer(it->second, "second");
        }
    }
}

bool ResourceDependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
{
    // The stable sort and the binary search in CollectDependencies share this order, so a probe
    // record holding just an identifier is enough to search with.
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}
} // namespace

IMPLEMENT_CLASS(ResourceManager)

ResourceManager::ResourceManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferResourceContainer(transfer, m_Container);
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::kIsReading)
    {
        // Both steps wait until the fields are filled: the index keys view strings inside the
        // finished map, and CollectDependencies searches the list by halves.
        RebuildPathIndex();
        SortDependentAssets();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

ResourceManager::Range ResourceManager::GetPathRange(std::string_view path) const
{
    // A hit costs one hash lookup plus a walk over the path's entries: with a count of 3, the
    // range runs from the first entry to the one three steps on. A miss gives an empty range at
    // the container's end.
    const auto found = m_PathIndex.find(path);
    if (found == m_PathIndex.end())
        return Range(m_Container.end(), m_Container.end());
    // Equal paths are neighbours from the first one on.
    return Range(found->second.first, std::next(Container::const_iterator(found->second.first), ptrdiff_t(found->second.count)));
}

void ResourceManager::AddPath(const EngineString& path, PPtr<Object> object)
{
    // The multimap puts it after its equals, so a path's first entry stays first.
    const Container::iterator added = m_Container.insert({path, object});
    // A new path gets a record with count 0, which the increment makes 1; a known path keeps its
    // record and just counts up. The key views the string inside the map node, not the parameter,
    // because the node stays in place until it is erased while the caller's string may go sooner.
    ++m_PathIndex.try_emplace(std::string_view(added->first), IndexedPath{added, 0}).first->second.count;
}

ResourceManager::Container::const_iterator ResourceManager::RemovePath(Container::const_iterator entry)
{
    const auto indexed = m_PathIndex.find(std::string_view(entry->first));
    if (indexed != m_PathIndex.end())
    {
        // Worked on as a copy, because erasing the index record below would destroy the original.
        IndexedPath path = indexed->second;
        --path.count;
        if (path.first == entry)
        {
            // The next equal path (if any) becomes the first; the key must view a living entry.
            m_PathIndex.erase(indexed);
            // Removing the first of three equal entries leaves count 2 and re-keys the record on
            // the second entry's string. Removing a path's sole entry leaves count 0 and no
            // record.
            if (path.count > 0)
            {
                path.first = std::next(path.first);
                m_PathIndex.emplace(std::string_view(path.first->first), path);
            }
        }
        else
            indexed->second = path;
    }
    // Erased last: the index lookup and the step to the next equal path both need this entry
    // alive.
    return m_Container.erase(entry);
}

size_t ResourceManager::RemovePath(std::string_view path)
{
    size_t removed = 0;
    // The path is looked up once, before anything is removed, so it may even view one of the keys
    // being erased. The range's end stays valid throughout, because erasing from a multimap
    // invalidates iterators to the erased entry alone.
    for (Range range = GetPathRange(path); range.first != range.second; ++removed)
        range.first = RemovePath(range.first);
    return removed;
}

void ResourceManager::RebuildPathIndex()
{
    m_PathIndex.clear();
    m_PathIndex.reserve(m_Container.size());
    // The map is walked in order, so the first entry met for a path is its first entry; later
    // equals find the record and raise its count.
    for (Container::iterator it = m_Container.begin(); it != m_Container.end(); ++it)
        ++m_PathIndex.try_emplace(std::string_view(it->first), IndexedPath{it, 0}).first->second.count;
}

void ResourceManager::SortDependentAssets()
{
    // Stable: of two records for one asset, the lookup finds the first one read.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &ResourceDependencyLess);
}

void ResourceManager::PreloadDependencies(int instanceID)
{
    // The visited set lives for one call, so a later call for the same asset walks its records
    // again.
    std::set<int> visited;
    CollectDependencies(instanceID, visited);
}

void ResourceManager::CollectDependencies(int instanceID, std::set<int>& visited)
{
    // Depth first, each record's dependencies in order, as a recursion would visit them; the
    // walk keeps its own stack because a damaged file can chain records deeper than the
    // thread's stack.
    struct Frame
    {
        // Both members are indexes: the record's place in m_DependentAssets, and the next
        // dependency to take from it.
        size_t record;
        size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](int id) {
        if (visited.count(id) != 0)
            return;
        // A probe holding just the identifier, because the comparison takes two whole records.
        ResourceManager_Dependency key;
        key.m_Object.SetInstanceID(id);
        DependencyList::const_iterator found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, &ResourceDependencyLess);
        if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != id)
            return;
        // Marked before its dependencies are visited, so a cycle ends here.
        visited.insert(id);
        stack.push_back(Frame{size_t(found - m_DependentAssets.begin()), 0});
    };
    enter(instanceID);
    // If A depends on B and C, and B on D, the objects are resolved in the order B, D, C: entering
    // B puts its frame on top, and A's frame resumes when B's is popped. The starting asset itself
    // is not resolved here unless some record names it.
    while (!stack.empty())
    {
        Frame& top = stack.back();
        // By index: loading runs object code that could touch the list.
        if (top.record >= m_DependentAssets.size() || top.next >= m_DependentAssets[top.record].m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // The position is advanced before enter runs, because enter may push a frame and move the
        // stack's storage, after which top no longer refers to a valid frame.
        const int dependency = m_DependentAssets[top.record].m_Dependencies[top.next++].GetInstanceID();
        // One that cannot be loaded is still expanded: its own record may name loadable objects.
        PPtrBase::Resolve(dependency);
        enter(dependency);
    }
}

ResourceManager* GetResourceManagerFromContext()
{
    // The slot is bound by class name; the cast keeps a foreign object from being taken for
    // the manager.
    return dynamic_cast<ResourceManager*>(GetManagerByIndex(ManagerContext::kResourceManager));
}

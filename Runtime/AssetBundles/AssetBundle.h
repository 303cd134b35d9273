#pragma once
// A set of assets shipped together in one serialized file, usually unpacked from a download:
// lowercase names to assets, the objects each asset needs loaded with it, a main asset, and
// the compatibility tables of the build that made it. Scripts load assets from it by name and
// managed type.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Talvex/ScriptingTypes.h"

class WebStream;

// An asset and the run of the preload table that must be loaded with it.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A script the bundle's objects use, as the build recorded it.
struct AssetBundleScriptInfo
{
    EngineString className;
    EngineString nameSpace;
    EngineString assemblyName;
    uint32_t hash = 0;

    static const char* GetTypeString() { return "AssetBundleScriptInfo"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Strings whoever attaches them to a bundle wants freed with it.
struct AssetBundleStringList
{
    std::vector<EngineString> strings;
};

class AssetBundle : public NamedObject
{
    REGISTER_CLASS(AssetBundle, NamedObject, kClassID_AssetBundle);
    DECLARE_OBJECT_SERIALIZE();
public:
    // Kept sorted by byte-wise name; entries that share a name stay in file order.
    typedef std::multimap<EngineString, AssetInfo> AssetMap;
    typedef std::pair<AssetMap::const_iterator, AssetMap::const_iterator> Range;

    AssetBundle(MemLabel label, ObjectCreationMode mode);
    ~AssetBundle() override;

    // The entries whose key equals the name with its ASCII capitals lowered.
    Range GetPathRange(const EngineString& name) const;
    // Appends, in map order, each entry's asset when its managed class is the type's class or
    // derives from it, else the component of that type on a game-object asset; the entry's
    // preload range is loaded for every match. Stops after the first when asked.
    void LoadAssetsInRange(Range range, ScriptingObjectPtr systemType, std::vector<Object*>& output, bool stopAtFirst);
    // Resolves (loading on demand) the preload-table entries of the asset's range. A range
    // reaching outside the table is clipped to it, with one error.
    void PreloadRange(const AssetInfo& info);
    // The first asset (or component) of that name and type, or null.
    Object* Load(const EngineString& name, ScriptingObjectPtr systemType);

    // The download whose data hold the bundle's files; one reference is kept (and the one
    // held before released) until the bundle goes.
    void SetWebStream(WebStream* stream);
    WebStream* GetWebStream() const { return m_WebStream; }
    // Takes ownership; the list held before is freed.
    void SetStringList(AssetBundleStringList* list);
    AssetBundleStringList* GetStringList() const { return m_StringList; }

    uint32_t m_RuntimeCompatibility;
    std::vector<AssetBundleScriptInfo> m_ScriptCompatibility;
    std::vector<std::pair<int32_t, uint32_t>> m_ClassCompatibility;
    AssetInfo m_MainAsset;
    std::vector<PPtr<Object>> m_PreloadTable;
    AssetMap m_Container;

private:
    WebStream* m_WebStream;
    AssetBundleStringList* m_StringList;
};

// Registers the script-facing calls of the class (the class's start-up callback runs it).
void RegisterAssetBundleInternalCalls();

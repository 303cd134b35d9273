/*
 * Turns a name and a managed type into loaded objects from the bundle's container. Load lowers the
 * name, finds the entries under that key and walks them until one resolves to an asset, or to a
 * component on a game-object asset, that fits the type. A match pulls in its slice of the preload
 * table before it is handed out. Transfer fills the tables, while the web stream and string list
 * are attached separately and let go by the destructor.
 */
#include "Runtime/AssetBundles/AssetBundle.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Web/WebStream.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(AssetBundle, &RegisterAssetBundleInternalCalls, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(AssetBundle)

namespace
{
// Bundles name their assets in lowercase; only ASCII capitals change, so UTF-8 names survive.
EngineString AssetBundleLowercase(const EngineString& name)
{
    EngineString lower(name);
    for (size_t i = 0; i < lower.size(); ++i)
    {
        // The bytes of a multi-byte UTF-8 character all lie outside 'A' to 'Z', so they pass
        // through; "UI/Icon" becomes "ui/icon".
        if (lower[i] >= 'A' && lower[i] <= 'Z')
            lower[i] = char(lower[i] - 'A' + 'a');
    }
    return lower;
}
} // namespace

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(preloadIndex);
    TRANSFER(preloadSize);
    TRANSFER(asset);
}

template<class TransferFunction>
void AssetBundleScriptInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(className);
    TRANSFER(nameSpace);
    TRANSFER(assemblyName);
    TRANSFER(hash);
}

AssetBundle::AssetBundle(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_RuntimeCompatibility(1)
    , m_WebStream(nullptr)
    , m_StringList(nullptr)
{
    // The collector never unloads a bundle; only unloading the bundle itself does.
    SetHideFlags(4);
}

AssetBundle::~AssetBundle()
{
    SetWebStream(nullptr);
    SetStringList(nullptr);
    // The members then go in reverse declaration order: the container, the preload table,
    // the class table, the script table.
}

void AssetBundle::SetWebStream(WebStream* stream)
{
    // Retained before the old stream is released, so attaching the one already held can't drop its
    // last reference in between.
    if (stream != nullptr)
        stream->Retain();
    if (m_WebStream != nullptr)
        m_WebStream->Release();
    m_WebStream = stream;
}

void AssetBundle::SetStringList(AssetBundleStringList* list)
{
    // Without this test, passing the list already held would delete it and then keep the dangling
    // pointer.
    if (list == m_StringList)
        return;
    delete m_StringList;
    m_StringList = list;
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // A stream that ends early leaves 0 here rather than the constructor's 1.
    if constexpr (TransferFunction::kIsReading)
        m_RuntimeCompatibility = 0;
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    TRANSFER(m_ScriptCompatibility);
    TRANSFER(m_ClassCompatibility);
    TRANSFER(m_RuntimeCompatibility);
}

IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

AssetBundle::Range AssetBundle::GetPathRange(const EngineString& name) const
{
    // Only the query is lowered here, not the keys, so a stored key with ASCII capitals is never
    // found.
    return m_Container.equal_range(AssetBundleLowercase(name));
}

void AssetBundle::PreloadRange(const AssetInfo& info)
{
    // The range comes from a downloaded file: only its overlap with the table is read.
    const int64_t count = int64_t(m_PreloadTable.size());
    const int64_t first = info.preloadIndex;
    // Summed in 64 bits, as a large index plus a large size would overflow int32_t.
    const int64_t end = first + info.preloadSize;
    const int64_t clippedFirst = std::clamp<int64_t>(first, 0, count);
    // The lower bound clippedFirst makes a negative size an empty range. With 10 entries, index 8
    // and size 5 end at 13, so entries 8 and 9 load; index -2 and size 5 end at 3, so entries 0 to
    // 2 load.
    const int64_t clippedEnd = std::clamp<int64_t>(end, clippedFirst, count);
    if (info.preloadSize < 0 || first < 0 || end > count)
    {
        ErrorStringObject(FormatString("AssetBundle preload range (index %d, size %d) lies outside the preload table of %d entries; "
                                       "only the entries inside it are loaded.",
                                       info.preloadIndex, info.preloadSize, int(count)),
                          GetInstanceID());
    }
    for (int64_t i = clippedFirst; i < clippedEnd; ++i)
        (void)m_PreloadTable[size_t(i)].Get();
}

void AssetBundle::LoadAssetsInRange(Range range, ScriptingObjectPtr systemType, std::vector<Object*>& output, bool stopAtFirst)
{
    // A null class matches nothing, as both tests below need one, though the assets are still
    // resolved.
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(systemType);
    for (AssetMap::const_iterator it = range.first; it != range.second; ++it)
    {
        const AssetInfo& info = it->second;
        Object* asset = info.asset.Get();
        if (asset == nullptr)
            continue;
        ScriptingObjectPtr managed = ObjectToScriptingObject(asset);
        if (managed != nullptr && klass != nullptr && IsScriptingClassSubclassOf(GetScriptingObjectClass(managed), klass))
        {
            PreloadRange(info);
            output.push_back(asset);
            if (stopAtFirst)
                return;
        }
        // Not an else: if the class is a base of both, one entry can add its game object and then
        // a component, unless stopAtFirst has already returned.
        if (klass != nullptr && IsDerivedFrom(asset->GetClassID(), kClassID_GameObject))
        {
            if (Component* component = FindComponentOfScriptingClass(static_cast<GameObject&>(*asset), klass))
            {
                PreloadRange(info);
                output.push_back(component);
                if (stopAtFirst)
                    return;
            }
        }
    }
}

Object* AssetBundle::Load(const EngineString& name, ScriptingObjectPtr systemType)
{
    std::vector<Object*> found;
    // An earlier entry of the same name that doesn't fit the type is passed over, so the result is
    // the first fitting one, not simply the first.
    LoadAssetsInRange(GetPathRange(name), systemType, found, true);
    return found.empty() ? nullptr : found.front();
}

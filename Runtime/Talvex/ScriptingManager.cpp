/*
 * Ties the engine's native classes to their managed counterparts and keeps the results for quick
 * reading. When a TalvexManager awakes, it loads the assemblies named in m_AssemblyNames, fills
 * the common table from two lists of entries and then builds the maps between class IDs and
 * managed classes; loading comes first because the lookups search the loaded images. The manager
 * slot leads the global getters to the current manager, while s_ServingTalvexManager records which
 * one answers for the process-wide hook and bridge. A separate registry shares reference-counted
 * script caches by key.
 */
#include "Runtime/Talvex/ScriptingManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectBridge.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "talvex/TalvexRuntime.h"

namespace
{
// The assembly file names only appear in messages: the class search does not use them.
const char* const kEngineDll = "KyrelEngine.dll";
const char* const kCorlibDll = "mscorlib.dll";

// The kind picks the lookup and decides whether a miss is reported. Required classes and plain
// methods log an error here; optional classes and silent methods just leave null in their slot.
enum CommonEntryKind
{
    kRequiredClass,
    kOptionalClass,
    kEngineClass,     // GetEngineScriptingClass, which reports a missing class itself
    kMethod,
    kSilentMethod,
};

// One row ties a slot of the common table to the names it is looked up by. One of the two member
// pointers is set and the other is null: klass for the class kinds, method for the method kinds.
// FillCommonEntry goes through the one its kind calls for, so a row whose kind and pointer
// disagree would write through a null member pointer.
struct CommonEntry
{
    CommonEntryKind kind;
    // Pointers to members, not addresses, so the constant rows are tied to no particular table and
    // FillCommonEntry can apply them to the one it is given.
    ScriptingClassPtr CommonScriptingClasses::*klass;
    ScriptingMethod CommonScriptingClasses::*method;
    const char* assembly;
    const char* namespaze;
    const char* className;
    const char* methodName;
};

typedef CommonScriptingClasses CommonTable;
// Shorthand for the rows below. REQ(camera, "Camera"), for example, becomes a kRequiredClass row
// with &CommonTable::camera, a null method pointer, kEngineDll, "KyrelEngine", "Camera" and a null
// method name.
#define REQ(member, name) {kRequiredClass, &CommonTable::member, nullptr, kEngineDll, "KyrelEngine", name, nullptr}
#define OPT(member, name) {kOptionalClass, &CommonTable::member, nullptr, kEngineDll, "KyrelEngine", name, nullptr}
#define SYS(member, ns, name) {kRequiredClass, &CommonTable::member, nullptr, kCorlibDll, ns, name, nullptr}
#define METHOD(member, ns, klass, name) {kMethod, nullptr, &CommonTable::member, kEngineDll, ns, klass, name}
#define SYSMETHOD(member, ns, klass, name) {kMethod, nullptr, &CommonTable::member, kCorlibDll, ns, klass, name}
#define SILENT(member, klass, name) {kSilentMethod, nullptr, &CommonTable::member, kEngineDll, "KyrelEngine", klass, name}
#define GC(member, name) {kRequiredClass, &CommonTable::member, nullptr, kEngineDll, "KyrelEngine.SocialPlatforms.GameCenter", name, nullptr}

// Rows filled before floatArray is made. floatSingle has to stay in this list, since the array
// class is built from it. The rows written out in full are those the macros cannot express: the
// kEngineClass kind and an optional class outside the "KyrelEngine" namespace. Both event and
// event2 are looked up as KyrelEngine.Event.
const CommonEntry kCommonEntries[] = {
    REQ(talvexBehaviour, "TalvexBehaviour"), REQ(component, "Component"), REQ(scriptableObject, "ScriptableObject"),
    REQ(vector2, "Vector2"), REQ(vector3, "Vector3"), REQ(vector4, "Vector4"), REQ(rect, "Rect"), REQ(rectOffset, "RectOffset"),
    REQ(quaternion, "Quaternion"), REQ(matrix4x4, "Matrix4x4"), REQ(bounds, "Bounds"), REQ(resolution, "Resolution"),
    REQ(particle, "Particle"), REQ(color, "Color"), REQ(color32, "Color32"),
    OPT(raycastHit, "RaycastHit"), OPT(raycastHit2D, "RaycastHit2D"), OPT(animationState, "AnimationState"), OPT(collider, "Collider"),
    REQ(camera, "Camera"), REQ(renderTexture, "RenderTexture"), REQ(layerMask, "LayerMask"), REQ(serializeField, "SerializeField"),
    SYS(enumClass, "System", "Enum"), SYS(iEnumerator, "System.Collections", "IEnumerator"), SYS(systemObject, "System", "Object"),
    SYS(intPtr, "System", "IntPtr"), SYS(uInt16, "System", "UInt16"), SYS(uInt32, "System", "UInt32"), SYS(int16, "System", "Int16"),
    SYS(boolean, "System", "Boolean"), SYS(multicastDelegate, "System", "MulticastDelegate"), SYS(byteClass, "System", "Byte"),
    SYS(int32, "System", "Int32"), SYS(int64, "System", "Int64"), SYS(string, "System", "String"), SYS(floatSingle, "System", "Single"),
    SYS(floatDouble, "System", "Double"),
    REQ(waitForSeconds, "WaitForSeconds"), REQ(waitForFixedUpdate, "WaitForFixedUpdate"), REQ(waitForEndOfFrame, "WaitForEndOfFrame"),
    REQ(characterInfo, "CharacterInfo"),
    METHOD(fontInvokeTextureRebuilt, "KyrelEngine", "Font", "InvokeTextureRebuilt_Internal"),
    REQ(assetBundleCreateRequest, "AssetBundleCreateRequest"), OPT(www, "WWW"), OPT(mesh, "Mesh"), REQ(coroutine, "Coroutine"),
    OPT(collision, "Collision"), OPT(contactPoint, "ContactPoint"), OPT(controllerColliderHit, "ControllerColliderHit"),
    OPT(collision2D, "Collision2D"), OPT(contactPoint2D, "ContactPoint2D"), REQ(event, "Event"), REQ(engineObject, "Object"),
    {kEngineClass, &CommonTable::hideInInspector, nullptr, kEngineDll, "KyrelEngine", "HideInInspector", nullptr},
    {kOptionalClass, &CommonTable::formerlySerializedAsAttribute, nullptr, kEngineDll, "KyrelEngine.Serialization", "FormerlySerializedAsAttribute", nullptr},
    {kEngineClass, &CommonTable::serializePrivateVariables, nullptr, kEngineDll, "KyrelEngine", "SerializePrivateVariables", nullptr},
    REQ(iSerializationCallbackReceiver, "ISerializationCallbackReceiver"),
    METHOD(onBeforeSerialize, "KyrelEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize"),
    METHOD(onAfterDeserialize, "KyrelEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize"),
    OPT(rpc, "RPC"), OPT(hostData, "HostData"), OPT(bitStream, "BitStream"), OPT(networkPlayer, "NetworkPlayer"),
    OPT(networkViewID, "NetworkViewID"), OPT(networkMessageInfo, "NetworkMessageInfo"),
    REQ(guiStyle, "GUIStyle"), REQ(textGenerator, "TextGenerator"), REQ(animationCurve, "AnimationCurve"), REQ(keyframe, "Keyframe"),
    REQ(boneWeight, "BoneWeight"),
    METHOD(invokeMember, "KyrelEngine", "SetupCoroutine", "InvokeMember"), METHOD(invokeStatic, "KyrelEngine", "SetupCoroutine", "InvokeStatic"),
    METHOD(checkIsEditorScript, "KyrelEngine", "AttributeHelperEngine", "CheckIsEditorScript"),
    METHOD(extractStackTrace, "KyrelEngine", "StackTraceUtility", "ExtractStackTrace"),
    METHOD(extractStringFromExceptionInternal, "KyrelEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal"),
    METHOD(postprocessStacktrace, "KyrelEngine", "StackTraceUtility", "PostprocessStacktrace"),
    SYSMETHOD(iEnumeratorMoveNext, "System.Collections", "IEnumerator", "MoveNext"),
    METHOD(callLogCallback, "KyrelEngine", "Application", "CallLogCallback"),
    SYSMETHOD(iEnumeratorGetCurrent, "System.Collections", "IEnumerator", "get_Current"),
    SYSMETHOD(iDisposableDispose, "System", "IDisposable", "Dispose"),
    METHOD(getRequiredComponents, "KyrelEngine", "AttributeHelperEngine", "GetRequiredComponents"),
    METHOD(getParentTypeDisallowingMultipleInclusion, "KyrelEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion"),
    METHOD(beginGUI, "KyrelEngine", "GUIUtility", "BeginGUI"), METHOD(endGUI, "KyrelEngine", "GUIUtility", "EndGUI"),
    METHOD(callWindowDelegate, "KyrelEngine", "GUI", "CallWindowDelegate"),
    OPT(terrain, "Terrain"), OPT(detailPrototype, "DetailPrototype"), OPT(treePrototype, "TreePrototype"), OPT(treeInstance, "TreeInstance"),
    OPT(splatPrototype, "SplatPrototype"), REQ(animationEvent, "AnimationEvent"), REQ(assetBundleRequest, "AssetBundleRequest"),
    OPT(resourceRequest, "ResourceRequest"), REQ(asyncOperation, "AsyncOperation"), REQ(cacheIndex, "CacheIndex"), OPT(cachedFile, "CachedFile"),
    REQ(event2, "Event"), OPT(imageEffectOpaque, "ImageEffectOpaque"), OPT(imageEffectTransformsToLDR, "ImageEffectTransformsToLDR"),
    METHOD(makeMasterEventCurrent, "KyrelEngine", "Event", "Internal_MakeMasterEventCurrent"),
    METHOD(doSendMouseEvents, "KyrelEngine", "SendMouseEvents", "DoSendMouseEvents"),
    METHOD(setProjectFolder, "KyrelEngine", "StackTraceUtility", "SetProjectFolder"),
};

// Rows filled after floatArray, carrying on in the order of the struct's members. The order of
// rows does not change what is found, only the order in which misses are reported.
const CommonEntry kCommonEntriesAfterFloatArray[] = {
    REQ(gradient, "Gradient"), REQ(gradientColorKey, "GradientColorKey"), REQ(gradientAlphaKey, "GradientAlphaKey"),
    OPT(proceduralPropertyDescription, "ProceduralPropertyDescription"), REQ(animatorStateInfo, "AnimatorStateInfo"),
    REQ(animatorTransitionInfo, "AnimatorTransitionInfo"), OPT(animationInfo, "AnimationInfo"), REQ(skeletonBone, "SkeletonBone"),
    REQ(humanBone, "HumanBone"), REQ(uiVertex, "UIVertex"), REQ(uiCharInfo, "UICharInfo"), REQ(uiLineInfo, "UILineInfo"),
    GC(gameCenterPlatform, "GameCenterPlatform"), GC(gcScoreData, "GcScoreData"), GC(gcAchievementData, "GcAchievementData"),
    GC(gcAchievementDescriptionData, "GcAchievementDescriptionData"), GC(gcUserProfileData, "GcUserProfileData"),
    OPT(webCamDevice, "WebCamDevice"), REQ(display, "Display"),
    METHOD(recreateDisplayList, "KyrelEngine", "Display", "RecreateDisplayList"),
    METHOD(fireDisplaysUpdated, "KyrelEngine", "Display", "FireDisplaysUpdated"),
    OPT(adBannerView, "ADBannerView"), OPT(adInterstitialAd, "ADInterstitialAd"),
    SILENT(fireBannerWasClicked, "ADBannerView", "FireBannerWasClicked"), SILENT(fireBannerWasLoaded, "ADBannerView", "FireBannerWasLoaded"),
    SILENT(fireInterstitialWasLoaded, "ADInterstitialAd", "FireInterstitialWasLoaded"),
    OPT(localNotification, "LocalNotification"), OPT(remoteNotification, "RemoteNotification"),
    SILENT(sendWillRenderCanvases, "Canvas", "SendWillRenderCanvases"),
};

#undef REQ
#undef OPT
#undef SYS
#undef METHOD
#undef SYSMETHOD
#undef SILENT
#undef GC

// Looks up one row and stores the answer in its slot, null included, so code reading an optional
// or silent slot has to test it first.
void FillCommonEntry(CommonScriptingClasses& table, const CommonEntry& entry)
{
    switch (entry.kind)
    {
        case kRequiredClass:
        case kOptionalClass:
        {
            ScriptingClassPtr klass = FindScriptingClass(entry.assembly, entry.namespaze, entry.className);
            // A missing camera class, for example, is reported as "Unable to find type
            // [KyrelEngine.dll]KyrelEngine.Camera". Filling goes on afterwards, so one run reports
            // each missing entry.
            if (klass == nullptr && entry.kind == kRequiredClass)
                ErrorString(FormatString("Unable to find type [%s]%s.%s", entry.assembly, entry.namespaze, entry.className));
            table.*entry.klass = klass;
            break;
        }
        case kEngineClass:
            // Only the class name is passed on; the row's assembly and namespace play no part in
            // this lookup.
            table.*entry.klass = GetEngineScriptingClass(entry.className, 0);
            break;
        case kMethod:
        case kSilentMethod:
        {
            ScriptingMethod method = FindScriptingMethodByName(entry.assembly, entry.namespaze, entry.className, entry.methodName, 0);
            if (method.IsNull() && entry.kind == kMethod)
                ErrorString(FormatString("Unable to find method %s in [%s]%s.%s", entry.methodName, entry.assembly, entry.namespaze,
                                         entry.className));
            table.*entry.method = method;
            break;
        }
    }
}

// The managed class named like the native class, in "KyrelEngine" or "KyrelEngine.Audio",
// when it derives from KyrelEngine.Object.
ScriptingClassPtr ManagedClassNamedLike(const EngineString& nativeName, ScriptingClassPtr engineObject)
{
    // Tried in this order, so a fitting class in "KyrelEngine" wins over one of the same name in
    // "KyrelEngine.Audio".
    static const char* const kNamespaces[] = {"KyrelEngine", "KyrelEngine.Audio"};
    for (const char* namespaze : kNamespaces)
    {
        ScriptingClassPtr klass = FindScriptingClass(kEngineDll, namespaze, nativeName.c_str());
        // The name alone is not enough: a managed class that merely shares a native class's name
        // is passed over and the next namespace is tried. When engineObject is null nothing can
        // match, so a rebuild without the managed Object class leaves the whole mapping null.
        if (klass != nullptr && engineObject != nullptr && TalvexClassIsSubclassOf(klass, engineObject, false))
            return klass;
    }
    return nullptr;
}
} // namespace

// ---- ScriptingManager ---------------------------------------------------------------------------

ScriptingManager::ScriptingManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Common(), m_ClassIdToClass(kMemManager), m_ClassToClassId(kMemManager)
{
    // A scripting manager made while another one serves (a default object written into a data
    // file, say) must not take the slot from it.
    if (!HasManagerByIndex(ManagerContext::kTalvexManager))
        SetManagerByIndex(ManagerContext::kTalvexManager, this);
}

ScriptingManager::~ScriptingManager()
{
    // The registry's own references; holders that remain keep their caches alive.
    std::map<std::string, TalvexScriptCache*> caches;
    // Taking the map's contents out first leaves the registry empty while the caches are being
    // deleted, so no entry can point at a destroyed cache.
    caches.swap(m_ScriptCaches);
    for (auto& entry : caches)
    {
        // fetch_sub returns the count before the subtraction, so 1 means the registry held the
        // last reference. A count of 3 drops to 2 and the cache lives on with its other holders.
        if (entry.second->referenceCount.fetch_sub(1) == 1)
            delete entry.second;
    }
    // A manager made while another held the slot never took it, so it must not clear it either.
    if (HasManagerByIndex(ManagerContext::kTalvexManager) && GetManagerByIndex(ManagerContext::kTalvexManager) == this)
        SetManagerByIndex(ManagerContext::kTalvexManager, nullptr);
}

TalvexScriptCache* ScriptingManager::FindScriptCache(const std::string& key) const
{
    auto it = m_ScriptCaches.find(key);
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

// emplace leaves an existing entry alone, so a second cache with the same key is not entered. The
// count is not raised here, yet the destructor and ReleaseScriptCache each give back one reference
// per entry; that reference must already be counted when the cache is passed in.
void ScriptingManager::RegisterScriptCache(TalvexScriptCache* cache)
{
    m_ScriptCaches.emplace(cache->key, cache);
}

void ScriptingManager::ReleaseScriptCache(TalvexScriptCache* cache)
{
    auto it = m_ScriptCaches.find(cache->key);
    // A count of 1 is the registry's own reference; 2 or more means someone else still uses the
    // cache. The pointers are compared because the key may belong to a different cache, whose
    // entry has to stay.
    if (it == m_ScriptCaches.end() || it->second != cache || cache->referenceCount.load() >= 2)
        return;
    // The entry goes before the reference does, so the map never holds a pointer to a destroyed
    // cache.
    m_ScriptCaches.erase(it);
    TalvexScriptCache::Release(cache);
}

// Binary search by class address, which relies on the order RebuildClassIdMap leaves behind. Only
// exact matches count: a managed class that derives from a mapped one still gives -1, so callers
// wanting the nearest native class must walk up the parents themselves.
int ScriptingManager::GetClassIdForClass(ScriptingClassPtr klass) const
{
    auto it = std::lower_bound(m_ClassToClassId.begin(), m_ClassToClassId.end(), klass,
                               [](const std::pair<ScriptingClassPtr, int>& entry, ScriptingClassPtr k) { return entry.first < k; });
    // lower_bound gives the first entry not below klass, which may be a different class or the
    // end, so both are checked.
    if (it != m_ClassToClassId.end() && it->first == klass)
        return it->second;
    return -1;
}

int ScriptingManager::GetAssemblyIndex(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
    {
        if (m_AssemblyImages[i] == image)
            return int(i);
    }
    return -1;
}

ScriptingImagePtr ScriptingManager::GetAssemblyImage(int index) const
{
    // The negative test has to come before the cast, which would turn -1 into a huge index. An
    // index inside the list can still give null, for a name whose image was not loaded.
    if (index < 0 || size_t(index) >= m_AssemblyImages.size())
        return nullptr;
    return m_AssemblyImages[size_t(index)];
}

ScriptingImagePtr ScriptingManager::GetEngineImage() const
{
    // Relies on the engine's assembly being the first name in m_AssemblyNames, since images keep
    // the positions of their names.
    return m_AssemblyImages.empty() ? nullptr : m_AssemblyImages[0];
}

// The first image that has the class wins, so where two assemblies define the same full name, the
// one listed earlier in m_AssemblyNames hides the other.
ScriptingClassPtr ScriptingManager::FindClassInAssemblies(const char* namespaze, const char* name) const
{
    for (ScriptingImagePtr image : m_AssemblyImages)
    {
        if (image == nullptr)
            continue;
        if (ScriptingClassPtr klass = TalvexClassFromName(image, namespaze, name))
            return klass;
    }
    return nullptr;
}

ScriptingObjectPtr ScriptingManager::CreateObjectOfClass(ScriptingClassPtr klass) const
{
    return klass != nullptr ? CreateScriptingObject(klass) : nullptr;
}

// Builds both directions in one pass over the native classes. The forward map falls back to a
// base's managed class, while the reverse map takes only a class's own counterpart. If a native
// class B has no managed class but its base A does, B's ID leads to A's managed class, yet that
// class leads back to A's ID alone.
void ScriptingManager::RebuildClassIdMap()
{
    std::vector<int> classIDs;
    CollectDerivedClasses(kClassID_Object, &classIDs, false);
    int highest = 0;
    for (int id : classIDs)
        highest = std::max(highest, id);
    m_ClassIdToClass.clear();
    // The array is indexed directly by class ID, so it needs one slot more than the highest ID:
    // IDs 1, 4 and 20 would give 21 slots. Slots of unregistered IDs stay null.
    m_ClassIdToClass.resize(size_t(highest) + 1, nullptr);
    m_ClassToClassId.clear();

    // Looked up afresh instead of read from m_Common, so a rebuild does not depend on the common
    // table having been filled.
    ScriptingClassPtr engineObject = FindScriptingClass(kEngineDll, "KyrelEngine", "Object");
    for (int id : classIDs)
    {
        ScriptingClassPtr own = ManagedClassNamedLike(ClassNameForId(id), engineObject);
        ScriptingClassPtr found = own;
        // Climbs the native bases until one has a managed class. ID 0 ends the climb, but only
        // after its own name has been tried; if that fails too, the slot is null.
        for (int base = id; found == nullptr && base != 0;)
        {
            base = GetSuperClassId(base);
            found = ManagedClassNamedLike(ClassNameForId(base), engineObject);
        }
        m_ClassIdToClass[size_t(id)] = found;
        if (own != nullptr)
            m_ClassToClassId.push_back(std::make_pair(own, id));
    }

    // Entries with the same class keep the order in which their IDs were collected, so the first
    // collected one survives the next step. Pairs (X, 7) and (X, 9) in that order leave X mapped
    // to 7.
    std::stable_sort(m_ClassToClassId.begin(), m_ClassToClassId.end(),
                     [](const std::pair<ScriptingClassPtr, int>& a, const std::pair<ScriptingClassPtr, int>& b) { return a.first < b.first; });
    // unique compares neighbours only, so it has to follow the sort, which brings equal classes
    // together.
    auto last = std::unique(m_ClassToClassId.begin(), m_ClassToClassId.end(),
                            [](const std::pair<ScriptingClassPtr, int>& a, const std::pair<ScriptingClassPtr, int>& b) { return a.first == b.first; });
    // unique moves the kept pairs to the front but does not shorten the array; cutting the
    // leftover tail keeps stale pairs out of the binary search.
    m_ClassToClassId.resize(size_t(last - m_ClassToClassId.begin()));
}

void ScriptingManager::FillCommonScriptingClasses()
{
    // Starts from an empty table, so nothing from an earlier fill survives. That matters for
    // floatArray, which is not written at all when floatSingle is missing.
    m_Common = CommonScriptingClasses();
    for (const CommonEntry& entry : kCommonEntries)
        FillCommonEntry(m_Common, entry);
    if (m_Common.floatSingle != nullptr)
        m_Common.floatArray = GetScriptingArrayClass(m_Common.floatSingle, 1);
    for (const CommonEntry& entry : kCommonEntriesAfterFloatArray)
        FillCommonEntry(m_Common, entry);
}

// ---- TalvexManager ---------------------------------------------------------------------------------

IMPLEMENT_CLASS(TalvexManager)

TalvexManager::TalvexManager(MemLabel label, ObjectCreationMode mode)
    : ScriptingManager(label, mode)
{
}

namespace
{
// The manager whose awakening installed the process-wide stack-trace hook and object bridge.
// Other managers (a data writer's, say) come and go without touching them.
TalvexManager* s_ServingTalvexManager = nullptr;
} // namespace

// Only the manager that awoke most recently takes the hook and bridge down; destroying any other
// leaves them in place. The base destructor runs after this body, so the script caches are
// released once the bridge is already gone.
TalvexManager::~TalvexManager()
{
    if (s_ServingTalvexManager != this)
        return;
    s_ServingTalvexManager = nullptr;
    SetStackTraceHook(nullptr);
    RemoveTalvexObjectBridge();
}

// Handles the script set by hand for each kind of transfer, since a set cannot be filled or
// changed in place like an array. The compile-time branches must agree on one layout: a 32-bit
// count, then that many elements, then the assembly names.
template<class TransferFunction>
void TalvexManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // Only the layout is described here: size and element are placeholders that lend their
        // types, and m_Scripts is not changed.
        transfer.BeginField("m_Scripts", "set", &m_Scripts, 0);
        int32_t size = 0;
        transfer.BeginArrayField("Array", "Array", &size, 0);
        PPtr<Object> element;
        transfer.Transfer(element, "data");
        transfer.EndVariableSizeField();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        m_Scripts.clear();
        int32_t count = 0;
        transfer.ReadDirect(&count, sizeof(count));
        // A count the reader rejects is taken as zero, so a damaged count does not drive the loop
        // below.
        if (!transfer.GetCachedReader().CheckCount(count, 8))
            count = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            PPtr<Object> script;
            transfer.Transfer(script, "data");
            // The set orders by instance ID, so repeated references in the data collapse and
            // m_Scripts can end up smaller than count.
            m_Scripts.insert(script);
        }
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        transfer.WriteUInt32(uint32_t(m_Scripts.size()));
        for (const PPtr<Object>& script : m_Scripts)
        {
            // Elements of a set are const, so the transfer works on a copy.
            PPtr<Object> copy = script;
            transfer.Transfer(copy, "data");
        }
    }
    else if constexpr (TransferFunction::kIsRemapping)
    {
        // Remapping can change the instance ID, which is the set's sort key, so changing elements
        // in place would break its order. A new set is built and swapped in; two scripts remapped
        // to the same ID become one.
        std::set<PPtr<Object>, ScriptOrder> remapped;
        for (const PPtr<Object>& script : m_Scripts)
        {
            PPtr<Object> copy = script;
            transfer.Transfer(copy, "data");
            remapped.insert(copy);
        }
        m_Scripts.swap(remapped);
    }
    TRANSFER(m_AssemblyNames);
}

IMPLEMENT_OBJECT_SERIALIZE(TalvexManager)

void TalvexManager::LoadAssemblies()
{
    // One slot per name, empty names included, so an image's index equals its name's index.
    // Skipped names leave a null that FindClassInAssemblies steps over.
    m_AssemblyImages.assign(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i].empty())
            continue;
        // Called for its effect, as the result is not used. It runs ahead of the image request and
        // not at all when every name is empty.
        GetScriptingDomain();
        m_AssemblyImages[i] = TalvexImageLoaded(m_AssemblyNames[i].c_str());
    }
}

// The order matters: the images must be in place before the common table and the ID maps are
// looked up in them. The stack-trace hook comes after both, so on a first awakening, errors about
// missing classes are logged without it.
void TalvexManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    LoadAssemblies();
    InstallTalvexObjectBridge();
    FillCommonScriptingClasses();
    RebuildClassIdMap();
    SetStackTraceHook(&AppendManagedStackTraceToLog);
    // The latest manager to awake takes over, and from then on only its destructor removes the
    // hook and bridge.
    s_ServingTalvexManager = this;
}

// The cast is unchecked and relies on this slot holding nothing but scripting managers. An empty
// slot comes through as null.
ScriptingManager* GetScriptingManagerPtr()
{
    return static_cast<ScriptingManager*>(GetManagerByIndex(ManagerContext::kTalvexManager));
}

// Dereferences without a test, so it may be called only while a manager is loaded; use
// GetScriptingManagerPtr where that is in doubt.
ScriptingManager& GetScriptingManager()
{
    return *GetScriptingManagerPtr();
}

// Also needs the slot to hold a TalvexManager. The base constructor is what fills the slot, so a
// plain ScriptingManager could be there, and this downcast would not notice.
TalvexManager& GetTalvexManager()
{
    return *static_cast<TalvexManager*>(GetScriptingManagerPtr());
}

#pragma once
// The scripting manager: the global manager of scripting (TalvexManager, manager slot 5). It
// loads the managed assemblies named in the global data when it awakes, fills the table of
// common managed classes and methods the bridge reads directly, and maps native class IDs to
// managed classes and back.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Talvex/ScriptingTypes.h"

struct TalvexScriptCache;

// The common managed classes and methods, looked up by name once when the manager awakes.
// A slot stays null when its class or method is missing.
struct CommonScriptingClasses
{
    ScriptingClassPtr talvexBehaviour, component, scriptableObject, vector2, vector3, vector4, rect, rectOffset,
        quaternion, matrix4x4, bounds, resolution, particle, color, color32;
    ScriptingClassPtr raycastHit, raycastHit2D, animationState, collider;
    ScriptingClassPtr camera, renderTexture, layerMask, serializeField;
    ScriptingClassPtr enumClass, iEnumerator, systemObject, intPtr, uInt16, uInt32, int16, boolean, multicastDelegate,
        byteClass, int32, int64, string, floatSingle, floatDouble;
    ScriptingClassPtr waitForSeconds, waitForFixedUpdate, waitForEndOfFrame, characterInfo;
    ScriptingMethod fontInvokeTextureRebuilt;
    ScriptingClassPtr assetBundleCreateRequest, www, mesh, coroutine, collision, contactPoint, controllerColliderHit,
        collision2D, contactPoint2D, event, engineObject;
    ScriptingClassPtr hideInInspector, formerlySerializedAsAttribute, serializePrivateVariables, iSerializationCallbackReceiver;
    ScriptingMethod onBeforeSerialize, onAfterDeserialize;
    ScriptingClassPtr rpc, hostData, bitStream, networkPlayer, networkViewID, networkMessageInfo;
    ScriptingClassPtr guiStyle, textGenerator, animationCurve, keyframe, boneWeight;
    ScriptingMethod invokeMember, invokeStatic, checkIsEditorScript, extractStackTrace, extractStringFromExceptionInternal,
        postprocessStacktrace, iEnumeratorMoveNext, callLogCallback, iEnumeratorGetCurrent, iDisposableDispose,
        getRequiredComponents, getParentTypeDisallowingMultipleInclusion, beginGUI, endGUI, callWindowDelegate;
    ScriptingClassPtr terrain, detailPrototype, treePrototype, treeInstance, splatPrototype, animationEvent, assetBundleRequest,
        resourceRequest, asyncOperation, cacheIndex, cachedFile, event2, imageEffectOpaque, imageEffectTransformsToLDR;
    ScriptingMethod makeMasterEventCurrent, doSendMouseEvents, setProjectFolder;
    ScriptingClassPtr floatArray;
    ScriptingClassPtr gradient, gradientColorKey, gradientAlphaKey, proceduralPropertyDescription, animatorStateInfo,
        animatorTransitionInfo, animationInfo, skeletonBone, humanBone, uiVertex, uiCharInfo, uiLineInfo;
    ScriptingClassPtr gameCenterPlatform, gcScoreData, gcAchievementData, gcAchievementDescriptionData, gcUserProfileData;
    ScriptingClassPtr webCamDevice, display;
    ScriptingMethod recreateDisplayList, fireDisplaysUpdated;
    ScriptingClassPtr adBannerView, adInterstitialAd;
    ScriptingMethod fireBannerWasClicked, fireBannerWasLoaded, fireInterstitialWasLoaded;
    ScriptingClassPtr localNotification, remoteNotification;
    // Called every frame: found once here, not by name each time.
    ScriptingMethod sendWillRenderCanvases;
};

// What the bridge looks up once. Not an engine class of its own: TalvexManager is.
class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemLabel label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    // The caller passes a registered class ID.
    ScriptingClassPtr GetClassForClassId(int classID) const { return m_ClassIdToClass[size_t(classID)]; }
    // -1 for a managed class with no native twin.
    int GetClassIdForClass(ScriptingClassPtr klass) const;
    // Position in the assembly images; -1 when absent.
    int GetAssemblyIndex(ScriptingImagePtr image) const;
    // Null for an index outside the list.
    ScriptingImagePtr GetAssemblyImage(int index) const;
    int GetAssemblyCount() const { return int(m_AssemblyImages.size()); }
    // The first loaded assembly: the engine's managed assembly; null before any is loaded.
    ScriptingImagePtr GetEngineImage() const;
    // The search behind FindScriptingClass over the loaded assemblies (null images skipped).
    ScriptingClassPtr FindClassInAssemblies(const char* namespaze, const char* name) const;
    ScriptingObjectPtr CreateObjectOfClass(ScriptingClassPtr klass) const;

    const CommonScriptingClasses& GetCommonClasses() const { return m_Common; }
    // Maps every registered native class ID to its managed class or its nearest base's.
    virtual void RebuildClassIdMap();
    void FillCommonScriptingClasses();

    struct ScriptOrder
    {
        bool operator()(const PPtr<Object>& a, const PPtr<Object>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
    };
    // ---- The script-cache registry: one shared cache per script class key ----
    // The registered cache of the key text, or null.
    TalvexScriptCache* FindScriptCache(const std::string& key) const;
    // Enters the cache under its key unless the key already has one.
    void RegisterScriptCache(TalvexScriptCache* cache);
    // When the registry's cache of that key is this one and only the registry still holds it,
    // the entry goes and the registry's reference is released (which destroys the cache).
    void ReleaseScriptCache(TalvexScriptCache* cache);
    int GetScriptCacheCount() const { return int(m_ScriptCaches.size()); }

    // The serialized script set (instance IDs).
    std::set<PPtr<Object>, ScriptOrder> m_Scripts;

protected:
    CommonScriptingClasses m_Common;
    DynamicArray<ScriptingClassPtr> m_ClassIdToClass;
    // (managed class, native class ID), sorted by class address, no class twice.
    DynamicArray<std::pair<ScriptingClassPtr, int>> m_ClassToClassId;
    std::vector<ScriptingImagePtr> m_AssemblyImages;
    // Keyed by the whole key text ("assembly:namespace:class").
    std::map<std::string, TalvexScriptCache*> m_ScriptCaches;
};

class TalvexManager : public ScriptingManager
{
    REGISTER_CLASS(TalvexManager, GlobalGameManager, kClassID_TalvexManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    TalvexManager(MemLabel label, ObjectCreationMode mode);
    ~TalvexManager() override;

    // Loads the assemblies, fills the common table, maps the classes, installs the log hook.
    void AwakeAfterLoad(AwakeMode mode) override;
    void LoadAssemblies();

    EngineVector<EngineString, kMemManager> m_AssemblyNames;
};

// Manager slot 5; null while no scripting manager is loaded.
ScriptingManager* GetScriptingManagerPtr();
ScriptingManager& GetScriptingManager();
TalvexManager& GetTalvexManager();

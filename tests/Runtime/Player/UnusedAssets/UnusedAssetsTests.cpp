// Unloading unused assets on the player started over the bundled data: what scene objects, hide
// flags, asset bundles and managed statics keep alive, the two index maps around identifier
// 64,000, and the console lines. Assets are made here with file identifiers of their own.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceIdMap.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Player/GarbageCollectSharedAssets.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/TalvexRegistration.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/TestClassIDs.h"

namespace unusedassetstest
{
// An asset whose references are followed through its field list (as a material's are).
class UnusedAssetsHolder : public NamedObject
{
    REGISTER_CLASS(UnusedAssetsHolder, NamedObject, kTestClassID_UnusedAssetsHolder);
    DECLARE_OBJECT_SERIALIZE();
public:
    UnusedAssetsHolder(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Refs(kMemBaseObject) {}
    DynamicArray<PPtr<Object>> m_Refs;
};
template<class TransferFunction>
void UnusedAssetsHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Refs);
}
IMPLEMENT_OBJECT_SERIALIZE(UnusedAssetsHolder)
IMPLEMENT_CLASS(UnusedAssetsHolder)

// A scene component that refers to assets.
class UnusedAssetsUser : public Component
{
    REGISTER_CLASS(UnusedAssetsUser, Component, kTestClassID_UnusedAssetsUser);
    DECLARE_OBJECT_SERIALIZE();
public:
    UnusedAssetsUser(MemLabel label, ObjectCreationMode mode) : Component(label, mode), m_Refs(kMemBaseObject) {}
    DynamicArray<PPtr<Object>> m_Refs;
};
template<class TransferFunction>
void UnusedAssetsUser::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Refs);
}
IMPLEMENT_OBJECT_SERIALIZE(UnusedAssetsUser)
IMPLEMENT_CLASS(UnusedAssetsUser)

// An object whose references load another object when they are followed, as a reference
// resolved on demand would.
class UnusedAssetsLoader : public NamedObject
{
    REGISTER_CLASS(UnusedAssetsLoader, NamedObject, kTestClassID_UnusedAssetsLoader);
    DECLARE_OBJECT_SERIALIZE();
public:
    UnusedAssetsLoader(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int m_LoadedID = 0;
};
template<class TransferFunction>
void UnusedAssetsLoader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsRemapping)
    {
        if (m_LoadedID == 0)
            m_LoadedID = CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID();
    }
}
IMPLEMENT_OBJECT_SERIALIZE(UnusedAssetsLoader)
IMPLEMENT_CLASS(UnusedAssetsLoader)

// A script class whose static field holds an engine object's managed twin.
struct UnusedAssetsKeeper : TalvexObject { TALVEX_OBJECT(UnusedAssetsKeeper); };
struct UnusedAssetsKeeperStatics
{
    TalvexObject* held;
};
TALVEX_CLASS(UnusedAssetsKeeper, TalvexObject, "Assembly-CSharp", "UnusedAssetsTests", "UnusedAssetsKeeper", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(UnusedAssetsKeeperStatics);
    TALVEX_STATIC_FIELD(UnusedAssetsKeeperStatics, held, kTalvexFieldPublic);
}

// A script whose private field (not serialized) and running coroutine hold managed twins.
struct UnusedAssetsScript : KyrelEngine::TalvexBehaviour
{
    TalvexObject* hidden;
    TALVEX_OBJECT(UnusedAssetsScript);
};
TalvexCoroutine UnusedAssetsScript_Hold(UnusedAssetsScript*, TalvexObject* value)
{
    // The argument lives in the suspended frame.
    for (;;)
    {
        co_yield nullptr;
        if (value == nullptr)
            co_return;
    }
}
TALVEX_CLASS(UnusedAssetsScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "UnusedAssetsTests", "UnusedAssetsScript", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(hidden, kTalvexFieldPrivate);
    TALVEX_METHOD("Hold", UnusedAssetsScript_Hold, kTalvexMethodPrivate);
}

// A scriptable object that counts its OnDisable calls.
int s_DataDisabled = 0;
struct UnusedAssetsData : KyrelEngine::ScriptableObject { TALVEX_OBJECT(UnusedAssetsData); };
void UnusedAssetsData_OnDisable(UnusedAssetsData*) { ++s_DataDisabled; }
TALVEX_CLASS(UnusedAssetsData, KyrelEngine::ScriptableObject, "Assembly-CSharp", "UnusedAssetsTests", "UnusedAssetsData", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnDisable", UnusedAssetsData_OnDisable, kTalvexMethodPrivate);
}

namespace
{
std::string s_StartText;

UnusedAssetsKeeperStatics* KeeperStatics()
{
    return TalvexStaticsOf<UnusedAssetsKeeperStatics, UnusedAssetsKeeper>();
}

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// File identifiers far above the bundled data's.
int s_NextFileID = 40000;

class UnusedAssets : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            SetClassCallbacks(UnusedAssetsHolder::kClassID, &UnusedAssetsHolder::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(UnusedAssetsUser::kClassID, &UnusedAssetsUser::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(UnusedAssetsLoader::kClassID, &UnusedAssetsLoader::RegisterClass, nullptr, nullptr, nullptr);
        }
        liveengine::Start(&s_StartText);
    }

    void SetUp() override
    {
        ASSERT_TRUE(liveengine::Start()) << s_StartText;
        KeeperStatics()->held = nullptr;
        // What the data left unused goes first, so each test counts only its own objects.
        ConsoleCapture quiet;
        UnloadUnusedAssets(true);
    }

    void TearDown() override
    {
        KeeperStatics()->held = nullptr;
        for (int id : m_SceneObjects)
        {
            if (Object* object = FindObjectById(id))
                DestroyObjectChecked(object);
        }
        for (int id : m_Assets)
        {
            if (Object* object = FindObjectById(id))
                DeleteObject(object);
        }
    }

    // A persistent object as a file would load it.
    template<class T>
    T& MakeAsset(int classID, int instanceID = 0)
    {
        if (instanceID == 0)
        {
            instanceID = s_NextFileID;
            s_NextFileID += 2;
        }
        EXPECT_EQ(nullptr, FindObjectById(instanceID));
        Object* object = CreateObjectByClassId(classID, instanceID, kMemBaseObject, kCreateObjectDefault);
        EXPECT_NE(nullptr, object);
        object->SetIsPersistent(true);
        m_Assets.push_back(instanceID);
        return *static_cast<T*>(object);
    }
    UnusedAssetsHolder& MakeHolder(int instanceID = 0)
    {
        return MakeAsset<UnusedAssetsHolder>(UnusedAssetsHolder::kClassID, instanceID);
    }

    // A scene game object with a user component referring to the given objects.
    UnusedAssetsUser& MakeUser(const std::vector<int>& refs)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("user", true, 0, "Transform", "UnusedAssetsUser", nullptr);
        m_SceneObjects.push_back(gameObject->GetInstanceID());
        UnusedAssetsUser* user = static_cast<UnusedAssetsUser*>(gameObject->GetComponentAtIndex(1));
        for (int id : refs)
            user->m_Refs.push_back(PPtr<Object>(FindObjectById(id)));
        return *user;
    }

    static bool Loaded(const Object& object, int instanceID) { return FindObjectById(instanceID) == &object; }

    std::vector<int> m_SceneObjects;
    std::vector<int> m_Assets;
};

void Refer(UnusedAssetsHolder& holder, const Object& target)
{
    holder.m_Refs.push_back(PPtr<Object>(&target));
}

// A managed twin for an engine object, as scripts hold them.
TalvexObject* Twin(Object& object)
{
    return BindScriptingObject(CreateScriptingObject(GetScriptingManagerPtr()->GetCommonClasses().engineObject), object);
}

int LoadedObjectCount()
{
    return int(GetInstanceIdMap()->size());
}
} // namespace

// An asset only a deleted scene used is unloaded with what it referred to; one a scene
// component reaches (directly, through another asset, or through a mesh filter) is kept.
TEST_F(UnusedAssets, SceneReferencesKeepAssetsAndEverythingElseIsUnloaded)
{
    Object& keptMesh = MakeAsset<Object>(kClassID_Mesh);
    Object& filterMesh = MakeAsset<Object>(kClassID_Mesh);
    Object& orphanMesh = MakeAsset<Object>(kClassID_Mesh);
    UnusedAssetsHolder& material = MakeHolder();
    UnusedAssetsHolder& orphan = MakeHolder();
    Refer(material, keptMesh);
    Refer(orphan, orphanMesh);
    const int ids[] = {keptMesh.GetInstanceID(), filterMesh.GetInstanceID(), orphanMesh.GetInstanceID(), material.GetInstanceID(), orphan.GetInstanceID()};

    UnusedAssetsUser& user = MakeUser({material.GetInstanceID()});
    MeshFilter* filter = static_cast<MeshFilter*>(AddComponentToGameObject(*user.GetGameObject(), kClassID_MeshFilter, nullptr, nullptr));
    ASSERT_NE(nullptr, filter);
    PPtr<Mesh> filterMeshRef;
    filterMeshRef.SetInstanceID(filterMesh.GetInstanceID());
    filter->SetSharedMesh(filterMeshRef);
    // A script object on no game object is no root.
    Object* detached = CreateObjectByClassId(kClassID_TalvexBehaviour, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, detached);
    const int detachedID = detached->GetInstanceID();

    ConsoleCapture capture;
    UnloadUnusedAssets(false);
    EXPECT_TRUE(Loaded(keptMesh, ids[0]));
    EXPECT_TRUE(Loaded(filterMesh, ids[1]));
    EXPECT_EQ(nullptr, FindObjectById(ids[2]));
    EXPECT_TRUE(Loaded(material, ids[3]));
    EXPECT_EQ(nullptr, FindObjectById(ids[4]));
    EXPECT_EQ(nullptr, FindObjectById(detachedID));
    const std::string expected = "\nUnloading 3 unused Assets to reduce memory usage. Loaded Objects now: " +
                                 std::to_string(LoadedObjectCount()) + ".\n";
    EXPECT_NE(std::string::npos, capture.Text().find(expected)) << capture.Text();
}

// A prefab (file game objects and transforms) is followed from its root game object through
// its components and children to a child's mesh filter; once nothing refers to the root, the
// whole prefab and its mesh go.
TEST_F(UnusedAssets, PrefabHierarchyIsFollowedFromItsRootAndGoesWhenUnreferenced)
{
    Object& mesh = MakeAsset<Object>(kClassID_Mesh);
    GameObject* root = CreateGameObjectWithComponents("prefab", false, 0, "Transform", nullptr);
    GameObject* child = CreateGameObjectWithComponents("child", false, 0, "Transform", "MeshFilter", nullptr);
    child->GetTransform()->SetParent(root->GetTransform());
    PPtr<Mesh> meshRef;
    meshRef.SetInstanceID(mesh.GetInstanceID());
    static_cast<MeshFilter*>(child->GetComponentAtIndex(1))->SetSharedMesh(meshRef);
    std::vector<int> prefab;
    for (GameObject* gameObject : {root, child})
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            prefab.push_back(gameObject->GetComponentAtIndex(i)->GetInstanceID());
        prefab.push_back(gameObject->GetInstanceID());
    }
    for (int id : prefab)
        FindObjectById(id)->SetIsPersistent(true);
    m_SceneObjects.push_back(root->GetInstanceID());
    UnusedAssetsUser& user = MakeUser({root->GetInstanceID()});

    ConsoleCapture capture;
    UnloadUnusedAssets(false);
    for (int id : prefab)
        EXPECT_NE(nullptr, FindObjectById(id)) << id;
    EXPECT_NE(nullptr, FindObjectById(mesh.GetInstanceID()));

    user.m_Refs.clear();
    const int meshID = mesh.GetInstanceID();
    UnloadUnusedAssets(false);
    for (int id : prefab)
        EXPECT_EQ(nullptr, FindObjectById(id)) << id;
    EXPECT_EQ(nullptr, FindObjectById(meshID));
}

// Hide flag 4 keeps an object and what it refers to; a leaf class it reaches is kept without
// its references being followed (asset bundle), so an asset only in a bundle's container goes.
TEST_F(UnusedAssets, HideFlagsKeepAndBundlesAreRootsWithoutFollowing)
{
    UnusedAssetsHolder& hidden = MakeHolder();
    UnusedAssetsHolder& reached = MakeHolder();
    Object& mesh = MakeAsset<Object>(kClassID_Mesh);
    hidden.SetHideFlags(4);
    Refer(hidden, reached);
    Refer(reached, mesh);

    AssetBundle& bundle = MakeAsset<AssetBundle>(kClassID_AssetBundle);
    UnusedAssetsHolder& inBundle = MakeHolder();
    AssetInfo entry;
    entry.asset = PPtr<Object>(&inBundle);
    bundle.m_Container.emplace(EngineString("inbundle"), entry);
    const int ids[] = {hidden.GetInstanceID(), reached.GetInstanceID(), mesh.GetInstanceID(), bundle.GetInstanceID(), inBundle.GetInstanceID()};

    ConsoleCapture capture;
    UnloadUnusedAssets(true);
    EXPECT_TRUE(Loaded(hidden, ids[0]));
    EXPECT_TRUE(Loaded(reached, ids[1]));
    EXPECT_TRUE(Loaded(mesh, ids[2]));
    EXPECT_TRUE(Loaded(bundle, ids[3]));
    EXPECT_EQ(nullptr, FindObjectById(ids[4]));
    EXPECT_NE(std::string::npos, capture.Text().find("\nUnloading 1 unused Assets")) << capture.Text();
}

// A managed static field keeps an asset, and what the asset refers to, only when managed
// references are included.
TEST_F(UnusedAssets, ManagedStaticFieldKeepsAnAssetOnlyWithManagedReferences)
{
    for (bool includeManaged : {false, true})
    {
        SCOPED_TRACE(includeManaged ? "managed references included" : "managed references left out");
        UnusedAssetsHolder& held = MakeHolder();
        Object& mesh = MakeAsset<Object>(kClassID_Mesh);
        Refer(held, mesh);
        const int heldID = held.GetInstanceID();
        const int meshID = mesh.GetInstanceID();
        ScriptingClassPtr engineObject = GetScriptingManagerPtr()->GetCommonClasses().engineObject;
        ASSERT_NE(nullptr, engineObject);
        KeeperStatics()->held = Twin(held);

        ConsoleCapture capture;
        UnloadUnusedAssets(includeManaged);
        EXPECT_EQ(includeManaged, FindObjectById(heldID) != nullptr);
        EXPECT_EQ(includeManaged, FindObjectById(meshID) != nullptr);
        KeeperStatics()->held = nullptr;
    }
}

// A behaviour's private field and a running coroutine's frame keep assets (and what they refer
// to) only when managed references are included: the transfer does not see either.
TEST_F(UnusedAssets, ScriptFieldsAndCoroutinesKeepAssetsOnlyWithManagedReferences)
{
    for (bool includeManaged : {false, true})
    {
        SCOPED_TRACE(includeManaged ? "managed references included" : "managed references left out");
        UnusedAssetsHolder& inField = MakeHolder();
        Object& mesh = MakeAsset<Object>(kClassID_Mesh);
        UnusedAssetsHolder& inCoroutine = MakeHolder();
        Refer(inField, mesh);
        const int ids[] = {inField.GetInstanceID(), mesh.GetInstanceID(), inCoroutine.GetInstanceID()};

        KyrelEngine::GameObject* gameObject = KyrelEngine::GameObject_New(TalvexStringNew("scripted"));
        m_SceneObjects.push_back(GetScriptingObjectInstanceId(gameObject));
        UnusedAssetsScript* script = KyrelEngine::GameObject_AddComponent<UnusedAssetsScript>(gameObject);
        ASSERT_NE(nullptr, script);
        script->hidden = Twin(inField);
        ASSERT_NE(nullptr, KyrelEngine::TalvexBehaviour_StartCoroutine(script, TalvexStringNew("Hold"), Twin(inCoroutine)));

        ConsoleCapture capture;
        UnloadUnusedAssets(includeManaged);
        for (int id : ids)
            EXPECT_EQ(includeManaged, FindObjectById(id) != nullptr) << id;
    }
}

// A scriptable object nothing live refers to is unloaded after its OnDisable; one a scene
// component refers to stays and hears nothing.
TEST_F(UnusedAssets, UnreferencedScriptableObjectGetsItsUnloadCallbacksAndGoes)
{
    // Made by name, with a script asset: the unload callbacks need one.
    TalvexScript* script = CreateTalvexScriptForClass(TalvexClassOf<UnusedAssetsData>());
    ASSERT_NE(nullptr, script);
    RegisterScript(*script);
    m_Assets.push_back(script->GetInstanceID());
    auto* unused = TalvexCast<UnusedAssetsData>(KyrelEngine::ScriptableObject_CreateInstance(TalvexStringNew("UnusedAssetsData")));
    auto* referenced = TalvexCast<UnusedAssetsData>(KyrelEngine::ScriptableObject_CreateInstance(TalvexStringNew("UnusedAssetsData")));
    ASSERT_NE(nullptr, unused);
    ASSERT_NE(nullptr, referenced);
    const int unusedID = GetScriptingObjectInstanceId(unused);
    const int referencedID = GetScriptingObjectInstanceId(referenced);
    m_Assets.push_back(referencedID);
    MakeUser({referencedID});

    s_DataDisabled = 0;
    ConsoleCapture capture;
    UnloadUnusedAssets(true);
    EXPECT_EQ(nullptr, FindObjectById(unusedID));
    EXPECT_NE(nullptr, FindObjectById(referencedID));
    EXPECT_EQ(1, s_DataDisabled);
}

// The largest unmarked file identifier picks the map: 63,998 (identifiers are even) fills a
// direct map of 63,999 slots, 64,000 puts every identifier in the hash map; the result is the
// same.
TEST_F(UnusedAssets, DirectMapBelow64000AndHashMapFromItGiveTheSameResult)
{
    struct Case
    {
        int largest;
        size_t directMapSize;
    };
    for (const Case& c : {Case{63998, 63999}, Case{64000, 0}})
    {
        SCOPED_TRACE(c.largest);
        UnusedAssetsHolder& unused = MakeHolder(c.largest);
        UnusedAssetsHolder& kept = MakeHolder(c.largest - 4);
        MakeUser({kept.GetInstanceID()});
        const int unusedID = unused.GetInstanceID();
        const int keptID = kept.GetInstanceID();

        GarbageCollectorState state(false);
        state.FindLiveObjects();
        state.CreateObjectMapping();
        EXPECT_EQ(c.directMapSize, state.GetDirectMapSize());
        if (c.directMapSize == 0)
        {
            EXPECT_GE(state.GetHashMapCount(), 2u);
        }
        state.MarkObjects();
        EXPECT_EQ(1, state.DeleteObjects());
        EXPECT_EQ(nullptr, FindObjectById(unusedID));
        EXPECT_TRUE(Loaded(kept, keptID));
    }
}

// An object loaded while marking is reported; the collection still unloads what it found unused
// and leaves the newcomer alone.
TEST_F(UnusedAssets, ObjectsLoadedWhileMarkingAreReportedAndTheSweepGoesOn)
{
    UnusedAssetsLoader& loader = MakeAsset<UnusedAssetsLoader>(UnusedAssetsLoader::kClassID);
    loader.SetHideFlags(4);
    UnusedAssetsHolder& unused = MakeHolder();
    const int unusedID = unused.GetInstanceID();

    ConsoleCapture capture;
    UnloadUnusedAssets(false);
    EXPECT_NE(std::string::npos,
              capture.Text().find("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."))
        << capture.Text();
    EXPECT_EQ(nullptr, FindObjectById(unusedID));
    ASSERT_NE(0, loader.m_LoadedID);
    EXPECT_NE(nullptr, FindObjectById(loader.m_LoadedID));
    m_Assets.push_back(loader.m_LoadedID);
    // The count covers what left the registry: the unused holder went, the mesh came.
    EXPECT_NE(std::string::npos, capture.Text().find("\nUnloading 0 unused Assets")) << capture.Text();
}

// The count line, the serialized-file line before it and the timing line, as printed; a run
// with nothing to unload counts 0.
TEST_F(UnusedAssets, ConsoleLinesAreExact)
{
    ConsoleCapture capture;
    UnloadUnusedAssets(true);
    const std::string text = capture.Text();
    const std::string count = "\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: " +
                              std::to_string(LoadedObjectCount()) + ".\n";
    const size_t files = text.find("Unloading ");
    const size_t counted = text.find(count);
    ASSERT_NE(std::string::npos, files) << text;
    ASSERT_NE(std::string::npos, counted) << text;
    EXPECT_LT(files, counted);
    int closed = -1, open = -1, dirty = -1;
    char end = 0;
    EXPECT_EQ(4, sscanf(text.c_str() + files, "Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)%c",
                        &closed, &open, &dirty, &end))
        << text;
    EXPECT_EQ('\n', end);
    EXPECT_EQ(0, dirty);
    const std::string timing = text.substr(counted + count.size());
    double total = -1, find = -1, mapping = -1, mark = -1, remove = -1;
    ASSERT_EQ(5, sscanf(timing.c_str(), "Total: %lf ms (FindLiveObjects: %lf ms CreateObjectMapping: %lf ms MarkObjects: %lf ms  DeleteObjects: %lf ms)",
                        &total, &find, &mapping, &mark, &remove))
        << timing;
    EXPECT_GE(total, find + mapping + mark + remove - 0.01);
    EXPECT_EQ(")\n\n", timing.substr(timing.size() - 3));
}
} // namespace unusedassetstest

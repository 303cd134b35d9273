// The Terrain script component over a recording double of the terrain module: its defaults, the
// native instance made on first use from the fields, the settings re-sent when the instance has
// drifted, destruction, and the reconnection of the active terrains to their data.
#include <gtest/gtest.h>
#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>
#include "scripting/engine/Physics.h"
#include "scripting/engine/Terrain.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRecords.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"

namespace terrainwrappertest
{
namespace KE = KyrelEngine;

// One log shared by the doubles, in call order. Tests compare it whole, so an extra, missing or
// reordered call fails them; they clear it first when the setup calls are of no interest.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// ---- The module's side: instances, the objects they name, which objects are live -------------
struct NativeTerrain
{
    // Keyed by setting name. A double holds each float, int32_t and bool stored here exactly, so a
    // value reads back unchanged.
    std::map<std::string, double> values;
    // An index keeps managed pointers out of this map; they stay in the one TalvexGCVector that
    // Objects() returns.
    std::map<std::string, int> objects;   // index into Objects(), -1 for none
};
// The address of an element is the handle that a terrain keeps in m_TerrainInstance. Adding to the
// end of a deque leaves existing elements where they are, which a vector would not promise, so
// older handles stay valid while new instances are made.
std::deque<NativeTerrain>& Instances()
{
    static std::deque<NativeTerrain> s_Instances;
    return s_Instances;
}
// Entries are only appended until SetUp clears the list, so an index stored in an instance keeps
// naming the same object throughout a test.
TalvexGCVector<TalvexObject*>& Objects()
{
    static TalvexGCVector<TalvexObject*> s_Objects;
    return s_Objects;
}
// An object counts as alive while it is listed here. Leaving one out is how a test makes a
// destroyed object without destroying anything.
TalvexGCVector<TalvexObject*>& Live()
{
    static TalvexGCVector<TalvexObject*> s_Live;
    return s_Live;
}
// Null is not live even if it were listed, so callers need no null check of their own.
bool IsLive(TalvexObject* object)
{
    return object != nullptr && std::find(Live().begin(), Live().end(), object) != Live().end();
}
NativeTerrain& Native(void* instance)
{
    return *static_cast<NativeTerrain*>(instance);
}
// to_string gives six decimals, so the zeros at the end are cut and then a bare point: 5000 goes
// from "5000.000000" to "5000." to "5000". The point stops the cut, so the zeros of 5000 itself
// survive, and 0 comes out as "0". Anything smaller than the sixth decimal is lost.
std::string Number(double value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Two references are equal when they are the same or when neither is live. A destroyed object
// therefore equals null and any other destroyed object, which the tests with "gone" data rely on.
bool CompareObjects(TalvexObject* a, TalvexObject* b)
{
    return a == b || (!IsLive(a) && !IsLive(b));
}
// Logs nothing, so this check does not appear in the expected call lists.
void MakeSureAlive(TalvexObject*) {}
// Instances are numbered by the order of these calls, and SideName prints that number. The new
// entry starts with empty maps, so settings read as zero or null until they are sent.
void* Construct(TalvexObject*)
{
    Calls().push_back("Construct");
    return &Instances().emplace_back();
}
// Records whether a handle was passed but leaves the entry in the deque, so a later Construct
// cannot hand out the same address again within the test.
void Cleanup(TalvexObject*, void* instance)
{
    Calls().push_back(std::string("Cleanup ") + (instance != nullptr ? "instance" : "zero"));
}
void OnEnable(TalvexObject*, void*) { Calls().push_back("OnEnable"); }
// Turns a handle into its creation number by searching for its address, so the log reads the same
// on every run. Null gives "zero", and a handle that Construct did not return gives "?".
std::string SideName(void* instance)
{
    for (size_t i = 0; i < Instances().size(); ++i)
        if (&Instances()[i] == instance)
            return "#" + std::to_string(i);
    return instance == nullptr ? "zero" : "?";
}
// The log gives the terrain's own instance first, then left, top, right and bottom.
void SetNeighbors(TalvexObject*, void* own, void* left, void* top, void* right, void* bottom)
{
    Calls().push_back("SetNeighbors " + SideName(own) + " " + SideName(left) + " " + SideName(top) + " " + SideName(right) + " " +
                      SideName(bottom));
}
void OnDisable(TalvexObject*, void*) { Calls().push_back("OnDisable"); }

// The setting's name is a template argument because the replaced calls have no parameter for it;
// each instantiation is a separate plain function with its own address. A setting that was not
// sent yet reads as 0, and the lookup adds it to the map.
template<TalvexFixedName Setting, typename T>
T GetValue(TalvexObject*, void* instance)
{
    return T(Native(instance).values[Setting.text]);
}
// Logs the value as it was sent and then stores it, so the matching getter returns it unchanged. A
// bool is logged as 0 or 1.
template<TalvexFixedName Setting, typename T>
void SetValue(TalvexObject*, void* instance, T value)
{
    Calls().push_back(std::string("Set") + Setting.text + " " + Number(double(value)));
    Native(instance).values[Setting.text] = double(value);
}
// Logs the value as sent but stores it held within 0..1: a density of 2 is logged as 2 and reads
// back as 1. That lasting difference between field and instance is what the density test needs.
void SetDensity(TalvexObject*, void* instance, float value)
{
    Calls().push_back("SetDetailObjectDensity " + Number(value));
    Native(instance).values["DetailObjectDensity"] = std::clamp(value, 0.0f, 1.0f);
}
template<TalvexFixedName Setting>
TalvexObject* GetObject(TalvexObject*, void* instance)
{
    // find rather than the index operator: the operator would add a missing setting with index 0,
    // which names the first stored object instead of none.
    auto it = Native(instance).objects.find(Setting.text);
    return it == Native(instance).objects.end() || it->second < 0 ? nullptr : Objects()[size_t(it->second)];
}
template<TalvexFixedName Setting>
void SetObject(TalvexObject*, void* instance, TalvexObject* value)
{
    // The log goes by the pointer alone, so a destroyed object is logged as "object" although it
    // is stored as -1 below.
    Calls().push_back(std::string("Set") + Setting.text + (value != nullptr ? " object" : " null"));
    int index = -1;
    // An object that is null or not live is stored as no object, and the getter then answers null
    // for it.
    if (IsLive(value))
    {
        index = int(Objects().size());
        Objects().push_back(value);
    }
    Native(instance).objects[Setting.text] = index;
}

// Active terrains and the users of each terrain data, for the reconnection.
TalvexArray* g_Active = nullptr;   // managed-refs: allowed (static data, which the collector scans)
TalvexArray* ActiveTerrains() { return g_Active; }
// The data objects' names: "used" lists every terrain's object as a user.
std::map<const void*, std::string>& DataNames()
{
    static std::map<const void*, std::string> s_Names;
    return s_Names;
}
// Answers by the name given in NewData and ignores the user it is asked about. Data without a name
// gets an empty one from the lookup and so counts as not used.
bool HasUser(TalvexObject* data, TalvexObject*)
{
    Calls().push_back("HasUser");
    return DataNames()[data] == "used";
}
// Null is enough as the game object of a terrain here, since HasUser does not look at it.
TalvexObject* NoGameObject(TalvexObject*) { return nullptr; }

// The object model's side of a new terrain object: the calls it gets, and the components that
// GetComponent finds (a slot left null is missing).
TalvexGCVector<TalvexObject*>& FoundComponents()
{
    static TalvexGCVector<TalvexObject*> s_Found;
    return s_Found;
}
std::string ClassOfType(TalvexObject* type)
{
    TalvexClass* klass = TalvexClassFromTypeObject(type);
    return klass != nullptr ? klass->name : "?";
}
void CreateObject(TalvexObject*, TalvexString* name) { Calls().push_back("Create " + TalvexStringToUtf8(name)); }
// Returns null on purpose: the code under test has to fetch its components with GetComponent
// afterwards, and the expected calls show it doing so.
TalvexObject* AddComponentOfType(TalvexObject*, TalvexObject* type)
{
    Calls().push_back("Add " + ClassOfType(type));
    return nullptr;
}
void SetStatic(TalvexObject*, bool value) { Calls().push_back(std::string("Static ") + (value ? "1" : "0")); }
// Slot 0 answers for Terrain and slot 1 for any other class, so both slots must be filled, with
// null if need be, before this is called.
TalvexObject* FindComponent(TalvexObject*, TalvexObject* type)
{
    const std::string name = ClassOfType(type);
    Calls().push_back("Get " + name);
    return FoundComponents()[name == "Terrain" ? 0 : 1];
}
void SetColliderData(TalvexObject*, TalvexObject* data) { Calls().push_back(std::string("Collider data ") + (data != nullptr ? "object" : "null")); }

// The one setting name builds both call names and the key in the instance's values, which keeps
// getter and setter on the same entry. It expands to two statements, the last without its
// semicolon, so it cannot stand alone as the body of an if.
#define TERRAIN_TEST_VALUE_DOUBLES(Setting, T) \
    m_Doubles.Install<"KyrelEngine.Terrain::Internal_Get" #Setting>(&GetValue<#Setting, T>); \
    m_Doubles.Install<"KyrelEngine.Terrain::Internal_Set" #Setting>(&SetValue<#Setting, T>)

// Replaces the calls into the terrain module with the recording functions above, so that the real
// script component runs against a native side the tests can inspect. The doubles keep their state
// in function statics, which SetUp empties before each test.
class TerrainWrapper : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        // Start is called here as well as for the suite so that a player that failed to start
        // stops each test with the reason in its message.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // The lists outlive a test, so handles, indices and log entries of the previous one are
        // dropped together; an instance kept without its Objects() entries would hold indices to
        // nothing.
        Calls().clear();
        Objects().clear();
        Live().clear();
        DataNames().clear();
        Instances().clear();
        g_Active = nullptr;
        m_Doubles.Install<"KyrelEngine.Object::CompareBaseObjectsInternal">(&CompareObjects);
        m_Doubles.Install<"KyrelEngine.Terrain::MakeSureObjectIsAlive">(&MakeSureAlive);
        m_Doubles.Install<"KyrelEngine.Terrain::Construct">(&Construct);
        m_Doubles.Install<"KyrelEngine.Terrain::Cleanup">(&Cleanup);
        m_Doubles.Install<"KyrelEngine.Terrain::Internal_OnEnable">(&OnEnable);
        m_Doubles.Install<"KyrelEngine.Terrain::Internal_OnDisable">(&OnDisable);
        m_Doubles.Install<"KyrelEngine.Terrain::Internal_GetTerrainData">(&GetObject<"TerrainData">);
        m_Doubles.Install<"KyrelEngine.Terrain::Internal_SetTerrainData">(&SetObject<"TerrainData">);
        m_Doubles.Install<"KyrelEngine.Terrain::Internal_GetMaterialTemplate">(&GetObject<"MaterialTemplate">);
        m_Doubles.Install<"KyrelEngine.Terrain::Internal_SetMaterialTemplate">(&SetObject<"MaterialTemplate">);
        TERRAIN_TEST_VALUE_DOUBLES(TreeDistance, float);
        TERRAIN_TEST_VALUE_DOUBLES(TreeBillboardDistance, float);
        TERRAIN_TEST_VALUE_DOUBLES(TreeCrossFadeLength, float);
        TERRAIN_TEST_VALUE_DOUBLES(TreeMaximumFullLODCount, int32_t);
        TERRAIN_TEST_VALUE_DOUBLES(DetailObjectDistance, float);
        TERRAIN_TEST_VALUE_DOUBLES(HeightmapPixelError, float);
        TERRAIN_TEST_VALUE_DOUBLES(HeightmapMaximumLOD, int32_t);
        TERRAIN_TEST_VALUE_DOUBLES(BasemapDistance, float);
        TERRAIN_TEST_VALUE_DOUBLES(CastShadows, bool);
        TERRAIN_TEST_VALUE_DOUBLES(LightmapIndex, int32_t);
        TERRAIN_TEST_VALUE_DOUBLES(LightmapSize, int32_t);
        TERRAIN_TEST_VALUE_DOUBLES(DrawTreesAndFoliage, bool);
        TERRAIN_TEST_VALUE_DOUBLES(CollectDetailPatches, bool);
        // Density does not go through the macro because its setter clamps; the getter is the
        // ordinary one and uses the same key.
        m_Doubles.Install<"KyrelEngine.Terrain::Internal_GetDetailObjectDensity">(&GetValue<"DetailObjectDensity", float>);
        m_Doubles.Install<"KyrelEngine.Terrain::Internal_SetDetailObjectDensity">(&SetDensity);
        m_Doubles.Install<"KyrelEngine.Terrain::get_activeTerrains">(&ActiveTerrains);
        m_Doubles.Install<"KyrelEngine.Terrain::Internal_SetNeighbors">(&SetNeighbors);
        m_Doubles.Install<"KyrelEngine.TerrainData::HasUser">(&HasUser);
    }
    // Drops the array, so the terrains of this test are not held through the static afterwards.
    void TearDown() override { g_Active = nullptr; }

    static KE::Terrain* NewTerrain()
    {
        KE::Terrain* terrain = TalvexNew<KE::Terrain>(TalvexClassOf<KE::Terrain>());
        // Allocation alone does not set the defaults; this constructor call does.
        KE::Terrain_ctor(terrain);
        // Without this entry CompareObjects would treat the terrain as destroyed and equal to
        // null.
        Live().push_back(terrain);
        return terrain;
    }
    // A terrain data object, live or already destroyed, named for HasUser.
    static KE::TerrainData* NewData(const char* name, bool live)
    {
        KE::TerrainData* data = TalvexNew<KE::TerrainData>(TalvexClassOf<KE::TerrainData>());
        if (live)
            Live().push_back(data);
        // HasUser looks the data up by its address; "used" is the one name that makes it answer
        // true.
        DataNames()[data] = name;
        return data;
    }
    InternalCallDoubles m_Doubles;
};

// Every call of a first push for a terrain with default fields, numbers written as Number() prints
// them. The terrain data is at index 1, where the creation test swaps in its own entry.
const std::vector<std::string> kFirstPush = {
    "Construct", "SetTerrainData null", "SetTreeDistance 5000", "SetTreeBillboardDistance 50", "SetTreeCrossFadeLength 5",
    "SetTreeMaximumFullLODCount 50", "SetDetailObjectDistance 80", "SetDetailObjectDensity 1", "SetHeightmapPixelError 5",
    "SetBasemapDistance 1000", "SetHeightmapMaximumLOD 0", "SetCastShadows 1", "SetLightmapIndex -1", "SetLightmapSize 1024",
    "SetDrawTreesAndFoliage 1", "SetCollectDetailPatches 1", "SetMaterialTemplate null",
};

TEST_F(TerrainWrapper, ANewComponentHasTheDefaultSettingsAndNoInstance)
{
    KE::Terrain* terrain = NewTerrain();
    EXPECT_EQ(nullptr, terrain->m_TerrainData);
    EXPECT_EQ(5000.0f, terrain->m_TreeDistance);
    EXPECT_EQ(50.0f, terrain->m_TreeBillboardDistance);
    EXPECT_EQ(5.0f, terrain->m_TreeCrossFadeLength);
    EXPECT_EQ(50, terrain->m_TreeMaximumFullLODCount);
    EXPECT_EQ(80.0f, terrain->m_DetailObjectDistance);
    EXPECT_EQ(1.0f, terrain->m_DetailObjectDensity);
    EXPECT_EQ(5.0f, terrain->m_HeightmapPixelError);
    EXPECT_EQ(0, terrain->m_HeightmapMaximumLOD);
    // This field is what the push sends under the name BasemapDistance.
    EXPECT_EQ(1000.0f, terrain->m_SplatMapDistance);
    EXPECT_TRUE(terrain->m_CastShadows);
    EXPECT_EQ(-1, terrain->m_LightmapIndex);
    EXPECT_EQ(1024, terrain->m_LightmapSize);
    EXPECT_TRUE(terrain->m_DrawTreesAndFoliage);
    EXPECT_TRUE(terrain->m_CollectDetailPatches);
    EXPECT_EQ(nullptr, terrain->m_MaterialTemplate);
    EXPECT_EQ(nullptr, terrain->m_TerrainInstance);
    // The constructor fills fields only; no native call is made until a setting is used.
    EXPECT_TRUE(Calls().empty());
}

// Any setting's first read makes the instance from the fields, in one fixed order.
TEST_F(TerrainWrapper, TheFirstReadMakesTheInstanceAndPushesEverySetting)
{
    KE::Terrain* terrain = NewTerrain();
    // The 80 has gone from the field to the new instance before it is returned, since the instance
    // starts out empty.
    EXPECT_EQ(80.0f, KE::Terrain_get_detailObjectDistance(terrain));
    EXPECT_EQ(kFirstPush, Calls());
    ASSERT_NE(nullptr, terrain->m_TerrainInstance);

    // In line now: further reads send nothing.
    Calls().clear();
    // One read each of a float, an integer, a bool and an object, so each kind of comparison is
    // seen to find no difference.
    EXPECT_EQ(5000.0f, KE::Terrain_get_treeDistance(terrain));
    EXPECT_EQ(-1, KE::Terrain_get_lightmapIndex(terrain));
    EXPECT_TRUE(KE::Terrain_get_castShadows(terrain));
    EXPECT_EQ(nullptr, KE::Terrain_get_terrainData(terrain));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TerrainWrapper, TheFieldsWinOverTheInstance)
{
    KE::Terrain* terrain = NewTerrain();
    // Splatmap and basemap distance are two names for one setting: what is set through one is read
    // through the other, both ways.
    KE::Terrain_set_splatmapDistance(terrain, 300.0f);
    EXPECT_EQ(300.0f, KE::Terrain_get_basemapDistance(terrain));
    KE::Terrain_set_basemapDistance(terrain, 400.0f);
    EXPECT_EQ(400.0f, KE::Terrain_get_splatmapDistance(terrain));

    // The engine keeps the density within 0..1; the field keeps 2, and every read sends it again.
    KE::Terrain_set_detailObjectDensity(terrain, 2.0f);
    // Drops the calls made by the setter, so the log holds the reads alone.
    Calls().clear();
    // The instance holds 1 and the field 2, so the read sends 2 again, which is stored as 1 once
    // more, and returns the field's 2. The next read finds the same difference.
    EXPECT_EQ(2.0f, KE::Terrain_get_detailObjectDensity(terrain));
    EXPECT_EQ(2.0f, KE::Terrain_get_detailObjectDensity(terrain));
    EXPECT_EQ((std::vector<std::string>{"SetDetailObjectDensity 2", "SetDetailObjectDensity 2"}), Calls());

    // A destroyed reference reads as the null the instance holds: nothing to send.
    terrain->m_TerrainData = NewData("gone", false);
    Calls().clear();
    // The field holds a destroyed object and the instance null. CompareObjects calls these equal
    // as neither is live, so no setter runs.
    KE::Terrain_get_terrainData(terrain);
    EXPECT_TRUE(Calls().empty());

    // Added to the current index: -1 + 3 = 2, in the field and through the getter.
    KE::Terrain_ShiftLightmapIndex(terrain, 3);
    EXPECT_EQ(2, terrain->m_LightmapIndex);
    EXPECT_EQ(2, KE::Terrain_get_lightmapIndex(terrain));
}

TEST_F(TerrainWrapper, DestroyingDisablesFreesAndForgetsTheInstance)
{
    KE::Terrain* terrain = NewTerrain();
    KE::Terrain_OnEnable(terrain);
    // Kept for comparing addresses later; the terrain itself forgets it on destruction.
    void* first = terrain->m_TerrainInstance;
    Calls().clear();
    KE::Terrain_OnDestroy(terrain);
    // Disabling comes first because it still needs the instance that the cleanup frees.
    EXPECT_EQ((std::vector<std::string>{"OnDisable", "Cleanup instance"}), Calls());
    EXPECT_EQ(nullptr, terrain->m_TerrainInstance);

    Calls().clear();
    // The cleared field makes the next read start over, with a new instance and the whole push.
    KE::Terrain_get_treeDistance(terrain);
    EXPECT_EQ(kFirstPush, Calls());
    EXPECT_NE(first, terrain->m_TerrainInstance);

    // The message may vary, so only the start of the text is compared.
    EXPECT_EQ(0u, liveengine::RaisedBy([] { KE::Terrain_get_treeDistance(nullptr); }).rfind("NullReferenceException", 0));
}

// A neighbour that is null or destroyed passes zero; a live one its instance, made if need be.
TEST_F(TerrainWrapper, NeighboursPassTheirInstancesOrZero)
{
    KE::Terrain* centre = NewTerrain();
    KE::Terrain* right = NewTerrain();
    // Built by hand rather than with NewTerrain, which would list it as live.
    KE::Terrain* destroyed = TalvexNew<KE::Terrain>(TalvexClassOf<KE::Terrain>());
    KE::Terrain_ctor(destroyed);
    KE::Terrain_SetNeighbors(centre, nullptr, destroyed, right, nullptr);
    // back() on an empty log is undefined, so the test stops here if nothing was called.
    ASSERT_FALSE(Calls().empty());
    // Neither live terrain had an instance before the call. The centre's is made first and becomes
    // #0, the right neighbour's becomes #1.
    EXPECT_EQ("SetNeighbors #0 zero zero #1 zero", Calls().back());
    // Being passed as zero must not make an instance for the destroyed terrain.
    EXPECT_EQ(nullptr, destroyed->m_TerrainInstance);
}

// Data gone: disabled. Data that no longer lists the terrain's object: disabled and enabled
// again. Data that does: untouched.
TEST_F(TerrainWrapper, ReconnectingFollowsEachTerrainsData)
{
    KE::Terrain* gone = NewTerrain();
    KE::Terrain* dropped = NewTerrain();
    KE::Terrain* kept = NewTerrain();
    // The order in this array decides the order of the calls expected below.
    TalvexArrayOf<KE::Terrain*>* active = TalvexArrayNewOf<KE::Terrain*>(3);
    TalvexArraySet(active, 0, gone);
    TalvexArraySet(active, 1, dropped);
    TalvexArraySet(active, 2, kept);
    g_Active = active;
    // These setters also make the three instances, so their pushes fall before the log is cleared
    // and do not mix with the reconnection.
    KE::Terrain_set_terrainData(gone, NewData("gone", false));
    KE::Terrain_set_terrainData(dropped, NewData("dropped", true));
    KE::Terrain_set_terrainData(kept, NewData("used", true));

    Calls().clear();
    m_Doubles.Install<"KyrelEngine.Component::InternalGetGameObject">(&NoGameObject);
    KE::Terrain_ReconnectTerrainData();
    // The first OnDisable is the terrain whose data is gone, which is not asked about users.
    // HasUser, OnDisable, OnEnable belong to the dropped one, and the last HasUser to the kept
    // one.
    const std::vector<std::string> expected = {"OnDisable", "HasUser", "OnDisable", "OnEnable", "HasUser"};
    EXPECT_EQ(expected, Calls());
}
// A new terrain object: named, static, both components given the data (collider first), and
// the terrain enabled; a missing component raises once the object exists.
TEST_F(TerrainWrapper, CreateTerrainGameObjectMakesAStaticObjectWithBothComponents)
{
    m_Doubles.Install<"KyrelEngine.GameObject::Internal_CreateGameObject">(&CreateObject);
    m_Doubles.Install<"KyrelEngine.GameObject::Internal_AddComponentWithType">(&AddComponentOfType);
    m_Doubles.Install<"KyrelEngine.GameObject::set_isStatic">(&SetStatic);
    m_Doubles.Install<"KyrelEngine.GameObject::GetComponent">(&FindComponent);
    m_Doubles.Install<"KyrelEngine.TerrainCollider::set_terrainData">(&SetColliderData);
    KE::Terrain* terrain = NewTerrain();
    FoundComponents().clear();
    // The order must match FindComponent: the terrain in slot 0, the collider in slot 1.
    FoundComponents().push_back(terrain);
    FoundComponents().push_back(TalvexNew<KE::TerrainCollider>(TalvexClassOf<KE::TerrainCollider>()));
    KE::TerrainData* data = NewData("data", true);

    KE::GameObject* made = KE::Terrain_CreateTerrainGameObject(data);
    ASSERT_NE(nullptr, made);
    std::vector<std::string> expected = {"Create Terrain", "Add Terrain", "Add TerrainCollider", "Static 1", "Get Terrain",
                                         "Get TerrainCollider", "Collider data object"};
    // Setting the data first makes the instance, which is given the data already in the field.
    std::vector<std::string> push = kFirstPush;
    // The field is already filled when the instance is made, so the push sends the object where
    // the default list has null.
    push[1] = "SetTerrainData object";
    expected.insert(expected.end(), push.begin(), push.end());
    // After that push the setter sends the data itself once more, and enabling comes last.
    expected.push_back("SetTerrainData object");
    expected.push_back("OnEnable");
    EXPECT_EQ(expected, Calls());
    EXPECT_EQ(data, terrain->m_TerrainData);

    // An empty slot stands for a collider that could not be found.
    FoundComponents()[1] = nullptr;
    Calls().clear();
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KE::Terrain_CreateTerrainGameObject(data); }).rfind("NullReferenceException", 0));
    // The failure comes right after the lookup, before either component is given the data.
    EXPECT_EQ("Get TerrainCollider", Calls().back());
    // SetUp does not clear this list, so the components are released here.
    FoundComponents().clear();
}
} // namespace terrainwrappertest

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/ConsoleCapture.h"

using namespace objtest;

namespace
{
struct ClassRegistry : ObjectRegistryTest
{
};

// The registered test hierarchy as (class, direct base), base -1 for Object.
struct ClassEdge
{
    int classID;
    int baseID;
    const char* name;
};
const ClassEdge kHierarchy[] = {
    {0, -1, "Object"},        {18, 0, "EditorExtension"}, {9, 0, "GameManager"},      {3, 9, "LevelGameManager"},
    {6, 9, "GlobalGameManager"}, {78, 6, "TagManager"},   {1, 18, "GameObject"},      {2, 18, "Component"},
    {4, 2, "Transform"},      {224, 4, "RectTransform"},  {8, 2, "Behaviour"},        {20, 8, "Camera"},
    {114, 8, "TalvexBehaviour"}, {25, 2, "Renderer"},      {23, 25, "MeshRenderer"},   {26, 25, "ParticleRenderer"},
    {96, 25, "TrailRenderer"}, {120, 25, "LineRenderer"}, {137, 25, "SkinnedMeshRenderer"},
    {161, 25, "ClothRenderer"}, {199, 25, "ParticleSystemRenderer"}, {212, 25, "SpriteRenderer"},
    {130, 18, "NamedObject"}, {43, 130, "Mesh"},
};

const ClassEdge* FindEdge(int classID)
{
    for (const ClassEdge& edge : kHierarchy)
    {
        if (edge.classID == classID)
            return &edge;
    }
    return nullptr;
}

// Derivation by walking the table above, to check the matrix against.
bool DerivesByTable(int derived, int base)
{
    for (const ClassEdge* edge = FindEdge(derived); edge != nullptr; edge = FindEdge(edge->baseID))
    {
        if (edge->classID == base)
            return true;
    }
    return false;
}

std::string g_InitCalls;
void InitFirst() { g_InitCalls += "first;"; }
void InitSecond() { g_InitCalls += "second;"; }
} // namespace

TEST_F(ClassRegistry, RecordsNamesAndBasesMatchTheRegistrations)
{
    for (const ClassEdge& edge : kHierarchy)
    {
        SCOPED_TRACE(edge.name);
        const ClassRecord* record = ClassRecordForId(edge.classID);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(edge.name, record->name);
        EXPECT_EQ(edge.classID, ClassIdForName(edge.name));
        EXPECT_EQ(edge.baseID < 0 ? 0 : edge.baseID, GetSuperClassId(edge.classID));
        if (edge.baseID >= 0)
        {
            EXPECT_EQ(ClassRecordForId(edge.baseID), record->base);
        }
    }
    // GameObject's record is added before EditorExtension's turn comes, and still gets its base.
    EXPECT_EQ(ClassRecordForId(18), ClassRecordForId(1)->base);
    EXPECT_EQ(nullptr, ClassRecordForId(0)->base);
    EXPECT_EQ(nullptr, ClassRecordForId(0)->factory);
    EXPECT_TRUE(ClassRecordForId(0)->isAbstract);
    EXPECT_TRUE(ClassRecordForId(9)->isAbstract);
    EXPECT_FALSE(ClassRecordForId(18)->isAbstract);
    EXPECT_EQ(int(sizeof(RectTransform)), ClassRecordForId(224)->instanceSize);
}

TEST_F(ClassRegistry, DerivationMatrixMatchesTheHierarchy)
{
    for (const ClassEdge& derived : kHierarchy)
    {
        for (const ClassEdge& base : kHierarchy)
        {
            EXPECT_EQ(DerivesByTable(derived.classID, base.classID), IsDerivedFrom(derived.classID, base.classID))
                << derived.name << " from " << base.name;
        }
    }
    EXPECT_TRUE(IsDerivedFrom(224, 4));
    EXPECT_TRUE(IsDerivedFrom(224, 2));
    EXPECT_FALSE(IsDerivedFrom(4, 224));

    // Unregistered and out-of-range identifiers derive from nothing, not even themselves.
    EXPECT_FALSE(IsDerivedFrom(7, 7));
    EXPECT_FALSE(IsDerivedFrom(7, 0));
    EXPECT_FALSE(IsDerivedFrom(4, 7));
    EXPECT_FALSE(IsDerivedFrom(236, 0));
    EXPECT_FALSE(IsDerivedFrom(-1, 0));
    EXPECT_FALSE(IsDerivedFrom(4, 5000));
}

TEST_F(ClassRegistry, CollectDerivedClassesInAscendingOrder)
{
    std::vector<int> concrete;
    CollectDerivedClasses(25, &concrete, true);
    EXPECT_EQ((std::vector<int>{23, 26, 96, 120, 137, 161, 199, 212}), concrete);

    std::vector<int> all{-5};
    CollectDerivedClasses(25, &all, false);
    EXPECT_EQ((std::vector<int>{-5, 23, 25, 26, 96, 120, 137, 161, 199, 212}), all);

    std::vector<int> transforms;
    CollectDerivedClasses(4, &transforms, false);
    EXPECT_EQ((std::vector<int>{4, 224}), transforms);

    std::vector<int> none;
    CollectDerivedClasses(7, &none, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(ClassRegistry, LookupsOfUnknownClasses)
{
    EXPECT_EQ("", ClassNameForId(7));
    EXPECT_EQ(&ClassNameForId(7), &ClassNameForId(300));
    EXPECT_EQ(nullptr, ClassRecordForId(7));
    EXPECT_EQ(0, GetSuperClassId(0));
    EXPECT_EQ(0, GetSuperClassId(7));
    EXPECT_EQ(4, GetSuperClassId(224));
    EXPECT_EQ(1, ClassIdForName("GameObject"));
    EXPECT_EQ(-1, ClassIdForName("gameobject"));
    EXPECT_EQ(-1, ClassIdForName(""));
    EXPECT_EQ(-1, ClassIdForName(static_cast<const char*>(nullptr)));
    EXPECT_EQ(18, ClassIdForName(EngineString("EditorExtension")));
    EXPECT_EQ("", ClassNameOfObject(nullptr));
}

TEST_F(ClassRegistry, DuplicateRecordsAreIgnoredSilently)
{
    ConsoleCapture console;
    AddClassRecord(43, 2, "NotAMesh", 8, nullptr, true);
    EXPECT_EQ("Mesh", ClassNameForId(43));
    EXPECT_EQ(-1, ClassIdForName("NotAMesh"));
    EXPECT_EQ("", console.Text());
}

TEST_F(ClassRegistry, DuplicateCallbacksAreReportedOnceAndTheSecondSetKept)
{
    ConsoleCapture console;
    SetClassCallbacks(10, nullptr, InitFirst, nullptr, nullptr);
    EXPECT_EQ("", console.Text());
    SetClassCallbacks(10, nullptr, InitSecond, nullptr, nullptr);
    EXPECT_EQ(1u, console.Chunks().size());
    EXPECT_TRUE(console.Contains("ClassID: 10 is already registered. ClassID's have to be unique"));

    g_InitCalls.clear();
    RunClassInitCallbacks();
    EXPECT_EQ("second;", g_InitCalls);
    RunClassGraphicsInitCallbacks();
    EXPECT_EQ("second;", g_InitCalls);
}

TEST_F(ClassRegistry, IdentifiersOutsideTheTablesAreRefused)
{
    ConsoleCapture console;
    SetClassCallbacks(236, Mesh::RegisterClass, nullptr, nullptr, nullptr);
    AddClassRecord(-3, 0, "Negative", 8, nullptr, true);
    EXPECT_TRUE(console.Contains("ClassID: 236 is outside the range of class identifiers (0 to 235)"));
    EXPECT_TRUE(console.Contains("ClassID: -3 is outside the range of class identifiers (0 to 235)"));
    EXPECT_EQ(-1, ClassIdForName("Negative"));
}

TEST_F(ClassRegistry, ManagersAreNamedByTheirClass)
{
    Object* manager = NewTestObject<TagManager>();
    ASSERT_NE(nullptr, manager);
    EXPECT_STREQ("TagManager", manager->GetName());
    EXPECT_TRUE(IsDerivedFrom(manager->GetCachedClassID(), GlobalGameManager::kClassID));
    EXPECT_STREQ("", NewTestObject<Mesh>()->GetName());
    EXPECT_NE(nullptr, NewTestObject<EditorExtension>());
}

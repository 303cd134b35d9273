/*
 * Checks the class registry against a hand-written table of the test hierarchy, then pins single
 * answers for lookups, derived-class lists and registrations that are repeated or out of range.
 * The first two tests loop over the table and compare the registry with what the table alone
 * implies, so a change to the registered test classes needs the same change in the table. Where a
 * registration should be refused, reported or silently dropped, the console is captured first and
 * its text compared afterwards.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/ConsoleCapture.h"

using namespace objtest;

namespace
{
// Adds nothing to the base fixture; it gives the tests their suite name and inherits the setup
// they run under.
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
// The order of the rows is free, but a class needs exactly one row, since FindEdge stops at the
// first match. A base without a row of its own would cut the walk in DerivesByTable short and hide
// the ancestors above it.
const ClassEdge kHierarchy[] = {
    {kClassID_Object, -1, "Object"},
    {kClassID_EditorExtension, kClassID_Object, "EditorExtension"},
    {kClassID_GameManager, kClassID_Object, "GameManager"},
    {kClassID_LevelGameManager, kClassID_GameManager, "LevelGameManager"},
    {kClassID_GlobalGameManager, kClassID_GameManager, "GlobalGameManager"},
    {kClassID_TagManager, kClassID_GlobalGameManager, "TagManager"},
    {kClassID_GameObject, kClassID_EditorExtension, "GameObject"},
    {kClassID_Component, kClassID_EditorExtension, "Component"},
    {kClassID_Transform, kClassID_Component, "Transform"},
    {kClassID_RectTransform, kClassID_Transform, "RectTransform"},
    {kClassID_Behaviour, kClassID_Component, "Behaviour"},
    {kClassID_Camera, kClassID_Behaviour, "Camera"},
    {kClassID_TalvexBehaviour, kClassID_Behaviour, "TalvexBehaviour"},
    {kClassID_Renderer, kClassID_Component, "Renderer"},
    {kClassID_MeshRenderer, kClassID_Renderer, "MeshRenderer"},
    {kClassID_ParticleRenderer, kClassID_Renderer, "ParticleRenderer"},
    {kClassID_TrailRenderer, kClassID_Renderer, "TrailRenderer"},
    {kClassID_LineRenderer, kClassID_Renderer, "LineRenderer"},
    {kClassID_SkinnedMeshRenderer, kClassID_Renderer, "SkinnedMeshRenderer"},
    {kClassID_ClothRenderer, kClassID_Renderer, "ClothRenderer"},
    {kClassID_ParticleSystemRenderer, kClassID_Renderer, "ParticleSystemRenderer"},
    {kClassID_SpriteRenderer, kClassID_Renderer, "SpriteRenderer"},
    {kClassID_NamedObject, kClassID_EditorExtension, "NamedObject"},
    {kClassID_Mesh, kClassID_NamedObject, "Mesh"},
};

// Yields null for the root's base of -1, because no row has that identifier; that null is what
// ends the walk in DerivesByTable.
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
    // The class itself is tested first, so a listed class counts as derived from itself.
    // RectTransform goes on to Transform, Component, EditorExtension and Object, whose base -1 has
    // no row and stops the loop.
    for (const ClassEdge* edge = FindEdge(derived); edge != nullptr; edge = FindEdge(edge->baseID))
    {
        if (edge->classID == base)
            return true;
    }
    return false;
}

// Appended to by both callbacks, so the text shows which of them ran, how often and in what order.
// It outlives a test and has to be cleared before a run is measured.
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
        // The root has base -1 in the table, but GetSuperClassId answers 0 for it, the same value
        // it gives for an unregistered class.
        EXPECT_EQ(edge.baseID < 0 ? 0 : edge.baseID, GetSuperClassId(edge.classID));
        if (edge.baseID >= 0)
        {
            // Compares addresses: a record has to point at the very record the registry returns
            // for its base.
            EXPECT_EQ(ClassRecordForId(edge.baseID), record->base);
        }
    }
    // GameObject's record is added before EditorExtension's turn comes, and still gets its base.
    EXPECT_EQ(ClassRecordForId(kClassID_EditorExtension), ClassRecordForId(kClassID_GameObject)->base);
    EXPECT_EQ(nullptr, ClassRecordForId(kClassID_Object)->base);
    EXPECT_EQ(nullptr, ClassRecordForId(kClassID_Object)->factory);
    EXPECT_TRUE(ClassRecordForId(kClassID_Object)->isAbstract);
    EXPECT_TRUE(ClassRecordForId(kClassID_GameManager)->isAbstract);
    EXPECT_FALSE(ClassRecordForId(kClassID_EditorExtension)->isAbstract);
    EXPECT_EQ(int(sizeof(RectTransform)), ClassRecordForId(kClassID_RectTransform)->instanceSize);
}

TEST_F(ClassRegistry, DerivationMatrixMatchesTheHierarchy)
{
    // 24 rows give 576 ordered pairs, including each class paired with itself.
    for (const ClassEdge& derived : kHierarchy)
    {
        for (const ClassEdge& base : kHierarchy)
        {
            EXPECT_EQ(DerivesByTable(derived.classID, base.classID), IsDerivedFrom(derived.classID, base.classID))
                << derived.name << " from " << base.name;
        }
    }
    // Literal expectations that hold without the table, in case the table and the matrix were
    // wrong in the same way.
    EXPECT_TRUE(IsDerivedFrom(kClassID_RectTransform, kClassID_Transform));
    EXPECT_TRUE(IsDerivedFrom(kClassID_RectTransform, kClassID_Component));
    EXPECT_FALSE(IsDerivedFrom(kClassID_Transform, kClassID_RectTransform));

    // Unregistered and out-of-range identifiers derive from nothing, not even themselves.
    EXPECT_FALSE(IsDerivedFrom(7, 7));
    EXPECT_FALSE(IsDerivedFrom(7, kClassID_Object));
    EXPECT_FALSE(IsDerivedFrom(kClassID_Transform, 7));
    // 236 and -1 lie just outside the accepted range of 0 to 235, one at each end.
    EXPECT_FALSE(IsDerivedFrom(236, kClassID_Object));
    EXPECT_FALSE(IsDerivedFrom(-1, kClassID_Object));
    EXPECT_FALSE(IsDerivedFrom(kClassID_Transform, 5000));
}

TEST_F(ClassRegistry, CollectDerivedClassesInAscendingOrder)
{
    std::vector<int> concrete;
    // With true the result lacks Renderer itself; with false, below, it is listed.
    CollectDerivedClasses(kClassID_Renderer, &concrete, true);
    EXPECT_EQ((std::vector<int>{kClassID_MeshRenderer, kClassID_ParticleRenderer, kClassID_TrailRenderer,
                                kClassID_LineRenderer, kClassID_SkinnedMeshRenderer, kClassID_ClothRenderer,
                                kClassID_ParticleSystemRenderer, kClassID_SpriteRenderer}), concrete);

    // The -5 put in beforehand has to survive: results are appended, not assigned. Renderer comes
    // after MeshRenderer because the order is by identifier and the queried base gets no special
    // place.
    std::vector<int> all{-5};
    CollectDerivedClasses(kClassID_Renderer, &all, false);
    EXPECT_EQ((std::vector<int>{-5, kClassID_MeshRenderer, kClassID_Renderer, kClassID_ParticleRenderer,
                                kClassID_TrailRenderer, kClassID_LineRenderer, kClassID_SkinnedMeshRenderer,
                                kClassID_ClothRenderer, kClassID_ParticleSystemRenderer, kClassID_SpriteRenderer}), all);

    std::vector<int> transforms;
    CollectDerivedClasses(kClassID_Transform, &transforms, false);
    EXPECT_EQ((std::vector<int>{kClassID_Transform, kClassID_RectTransform}), transforms);

    std::vector<int> none;
    CollectDerivedClasses(7, &none, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(ClassRegistry, LookupsOfUnknownClasses)
{
    EXPECT_EQ("", ClassNameForId(7));
    // Compares addresses: both misses return a reference to the same empty name, whether the
    // identifier is within the range (7) or past it (300).
    EXPECT_EQ(&ClassNameForId(7), &ClassNameForId(300));
    EXPECT_EQ(nullptr, ClassRecordForId(7));
    EXPECT_EQ(kClassID_Object, GetSuperClassId(kClassID_Object));
    EXPECT_EQ(kClassID_Object, GetSuperClassId(7));
    EXPECT_EQ(kClassID_Transform, GetSuperClassId(kClassID_RectTransform));
    EXPECT_EQ(kClassID_GameObject, ClassIdForName("GameObject"));
    EXPECT_EQ(-1, ClassIdForName("gameobject"));
    EXPECT_EQ(-1, ClassIdForName(""));
    // The cast selects the C-string overload; a null name is answered with -1, like an unknown
    // one.
    EXPECT_EQ(-1, ClassIdForName(static_cast<const char*>(nullptr)));
    EXPECT_EQ(18, ClassIdForName(EngineString("EditorExtension")));
    EXPECT_EQ("", ClassNameOfObject(nullptr));
}

TEST_F(ClassRegistry, DuplicateRecordsAreIgnoredSilently)
{
    ConsoleCapture console;
    // 43 already belongs to Mesh. The first record stays, and the rejected name must not become
    // searchable either, or it would lead to an identifier that carries another name.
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
    // Unlike a repeated record, a repeated set of callbacks is reported, and it replaces the
    // earlier set.
    SetClassCallbacks(10, nullptr, InitSecond, nullptr, nullptr);
    EXPECT_EQ(1u, console.Chunks().size());
    EXPECT_TRUE(console.Contains("ClassID: 10 is already registered. ClassID's have to be unique"));

    g_InitCalls.clear();
    // Only "second;" may appear: the first set is gone rather than run alongside.
    RunClassInitCallbacks();
    EXPECT_EQ("second;", g_InitCalls);
    // The graphics pass must not run the plain init callback again, so the text stays as it was.
    RunClassGraphicsInitCallbacks();
    EXPECT_EQ("second;", g_InitCalls);
}

TEST_F(ClassRegistry, IdentifiersOutsideTheTablesAreRefused)
{
    ConsoleCapture console;
    // Both entry points check the range themselves, one tried above it and one below.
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
    // A mesh without a name reports an empty string; the fallback to the class name seen on the
    // manager does not apply to it.
    EXPECT_STREQ("", NewTestObject<Mesh>()->GetName());
    EXPECT_NE(nullptr, NewTestObject<EditorExtension>());
}

// The engine's class list as engine initialisation runs it: every class of the engine class
// table registered with its base and abstract flag, class init callbacks in ascending class
// ID, the module table, and placeholder objects of classes whose area is not built.
//
// This process registers the engine's real class list once (no test stand-ins), so the
// registry it checks is the one the player gets.
#include <gtest/gtest.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PlaceholderObject.h"
#include "Runtime/BaseClasses/RegisterCoreClasses.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/ClassRegistration/EngineClassesFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace classreg
{
TEST(EngineClassTable, ListsEachClassOnceInAscendingOrderWithKnownBases)
{
    const EngineClassInfo* table = GetEngineClassTable();
    ASSERT_EQ(158, GetEngineClassCount());
    std::set<std::string> names;
    int abstractCount = 0;
    for (int i = 0; i < GetEngineClassCount(); ++i)
    {
        const EngineClassInfo& info = table[i];
        SCOPED_TRACE(info.name);
        if (i > 0)
        {
            // Strictly less, so this also rules out a class ID listed twice.
            EXPECT_LT(table[i - 1].classID, info.classID);
        }
        EXPECT_LT(info.classID, int(kClassIdCount));
        EXPECT_TRUE(names.insert(info.name).second) << "name listed twice";
        // Compares addresses: the lookup has to return the table's own row.
        EXPECT_EQ(&info, FindEngineClassInfo(info.classID));
        // Class 0 is the root, so it has no base to look up.
        if (info.classID != 0)
        {
            EXPECT_NE(nullptr, FindEngineClassInfo(info.baseClassID));
        }
        abstractCount += info.isAbstract ? 1 : 0;
    }
    EXPECT_EQ(21, abstractCount);
    // 7 is a gap between listed IDs, -1 lies below the range, and 236 is one past 235, the highest
    // ID in the hierarchy below.
    EXPECT_EQ(nullptr, FindEngineClassInfo(7));
    EXPECT_EQ(nullptr, FindEngineClassInfo(-1));
    EXPECT_EQ(nullptr, FindEngineClassInfo(236));
}

TEST_F(EngineClasses, EveryClassOfTheTableIsRegisteredWithItsBaseAndAbstractFlag)
{
    // Checked first, since a complaint made during registration may explain the failures that
    // follow.
    EXPECT_EQ("", RegistrationConsoleText()) << "registering the engine's classes reported something";

    std::vector<int> registered;
    // With false, abstract classes and class 0 itself are collected too, so the size can be
    // compared with the whole table.
    CollectDerivedClasses(0, &registered, false);
    EXPECT_EQ(size_t(GetEngineClassCount()), registered.size());

    for (int i = 0; i < GetEngineClassCount(); ++i)
    {
        const EngineClassInfo& info = GetEngineClassTable()[i];
        SCOPED_TRACE(info.name);
        const ClassRecord* record = ClassRecordForId(info.classID);
        // Ends the test on a null record, because the checks below read through it.
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(info.name, record->name);
        EXPECT_EQ(info.classID, ClassIdForName(info.name));
        EXPECT_EQ(info.isAbstract, record->isAbstract);
        if (info.baseClassID < 0)
        {
            EXPECT_EQ(nullptr, record->base);
        }
        else
        {
            // Table order is not base order: class 3 has base 9 and class 1 has base 18. A base
            // therefore has to be registered ahead of its place in the table, or the subclass's
            // pointer stays null.
            ASSERT_NE(nullptr, record->base) << "base registered after the class";
            EXPECT_EQ(info.baseClassID, record->base->classID);
        }
        // Holds for class 0 as well: a class counts as derived from itself.
        EXPECT_TRUE(IsDerivedFrom(info.classID, 0));
    }
}

TEST_F(EngineClasses, BuiltClassesKeepTheirOwnRecordsAndTheRestArePlaceholders)
{
    // The 16 classes with a C++ class of their own; the other 142 of the 158 have to be
    // placeholders. The loop checks both directions, so a class that gains its own implementation
    // must be added here or the test fails.
    const int built[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 18, 49, 78, 109, 129, 130, 141};
    std::set<int> builtSet(std::begin(built), std::end(built));
    for (int i = 0; i < GetEngineClassCount(); ++i)
    {
        const int classID = GetEngineClassTable()[i].classID;
        EXPECT_EQ(builtSet.count(classID) == 0, IsPlaceholderClass(classID)) << classID;
    }
    EXPECT_EQ(int(sizeof(Transform)), ClassRecordForId(4)->instanceSize);
}

// Direct subclasses as the class hierarchy gives them, written out independently of the table.
struct ChildrenCase
{
    // In ascending order, because the test collects the children by counting the class ID up from
    // 0.
    int base;
    std::vector<int> children;
};

TEST_F(EngineClasses, DirectSubclassesMatchTheHierarchy)
{
    // The rows name 157 children, which together with class 0 make up the 158 classes of the
    // table. A new class needs its ID in its base's row, and a row of its own once it has
    // children.
    const ChildrenCase cases[] = {
        {0, {9, 18}},
        {9, {3, 6}},
        {18, {1, 2, 130}},
        {3, {29, 104, 127, 157, 196}},
        {6, {5, 11, 13, 19, 30, 47, 55, 78, 94, 98, 116, 126, 129, 141, 147, 149, 155}},
        {2, {4, 8, 12, 17, 25, 33, 41, 50, 54, 56, 57, 76, 88, 102, 192, 193, 198, 205, 222}},
        {130, {21, 27, 43, 49, 62, 72, 83, 90, 93, 121, 128, 134, 142, 150, 156, 184, 194, 197, 207, 213}},
        {8, {20, 45, 53, 75, 92, 95, 108, 111, 114, 119, 122, 123, 124, 125, 133, 148, 167, 180, 181, 182, 183, 191, 195, 208, 220, 223, 225, 230}},
        {25, {23, 26, 96, 120, 137, 161, 199, 212}},
        {56, {64, 65, 135, 136, 140, 143, 146, 154}},
        {57, {59, 138, 144, 145, 153}},
        {27, {28, 84, 117, 158, 171, 186}},
        {49, {48, 109, 115}},
        {53, {58, 61, 68, 69}},
        {181, {164, 165, 166, 168, 169, 170}},
        {229, {231, 232, 233, 234, 235}},
        {4, {224}},
        {21, {185}},
        {28, {89}},
        {69, {60}},
        {88, {15, 87}},
        {93, {91, 221}},
        {207, {74}},
        {133, {131, 132}},
        {180, {81, 82}},
        {183, {160, 163}},
        {230, {229}},
    };
    for (const ChildrenCase& c : cases)
    {
        std::vector<int> children;
        for (int classID = 0; classID < kClassIdCount; ++classID)
        {
            const ClassRecord* record = ClassRecordForId(classID);
            // The null checks skip IDs without a class, and class 0, which has no base.
            if (record != nullptr && record->base != nullptr && record->base->classID == c.base)
                children.push_back(classID);
        }
        EXPECT_EQ(c.children, children) << "base " << c.base;
    }
}

TEST_F(EngineClasses, DerivationAndNameLookupsOverTheWholeHierarchy)
{
    // 224 has base 4, and 4 has base 2. The relation holds over several steps upwards but not
    // downwards.
    EXPECT_TRUE(IsDerivedFrom(224, 4));
    EXPECT_TRUE(IsDerivedFrom(224, 2));
    EXPECT_FALSE(IsDerivedFrom(4, 224));
    // 235 reaches 8 through 229 and 230. 89 reaches 130 through 28 and 27, a branch that does not
    // pass through 2.
    EXPECT_TRUE(IsDerivedFrom(235, 8));
    EXPECT_TRUE(IsDerivedFrom(89, 130));
    EXPECT_FALSE(IsDerivedFrom(89, 2));

    std::vector<int> renderers;
    // With true the abstract class 25 is left out; with false it appears at its place by ID,
    // between 23 and 26.
    CollectDerivedClasses(25, &renderers, true);
    EXPECT_EQ((std::vector<int>{23, 26, 96, 120, 137, 161, 199, 212}), renderers);
    renderers.clear();
    CollectDerivedClasses(25, &renderers, false);
    ASSERT_GE(renderers.size(), 3u);
    EXPECT_EQ((std::vector<int>{23, 25, 26}), std::vector<int>(renderers.begin(), renderers.begin() + 3));

    EXPECT_EQ(1, ClassIdForName("GameObject"));
    // Names are matched by case. An unknown name gives -1, and an ID without a class gives an
    // empty name.
    EXPECT_EQ(-1, ClassIdForName("gameobject"));
    EXPECT_EQ("", ClassNameForId(7));
    // The root answers with itself, so a walk up the bases has to stop at 0 and cannot wait for a
    // negative ID.
    EXPECT_EQ(0, GetSuperClassId(0));
    EXPECT_EQ(4, GetSuperClassId(224));
}

TEST_F(EngineClasses, InitCallbacksRunInAscendingClassIdAmongTheEngineClasses)
{
    // Recorders sit on identifiers 7, 10 and 14, handed over in the order 14, 7, 10: GameObject
    // (1) has made its lists before 7 runs, Behaviour (8) makes its managers between 7 and 10.
    const std::vector<InitStep>& steps = RecordedInitSteps();
    // One step per recorder. The flags hold what existed when that callback ran, so they show the
    // order; the last two checks cover the state after initialisation.
    ASSERT_EQ(3u, steps.size());
    EXPECT_EQ(7, steps[0].classID);
    EXPECT_TRUE(steps[0].gameObjectListsExisted);
    EXPECT_FALSE(steps[0].behaviourManagersExisted);
    EXPECT_EQ(10, steps[1].classID);
    EXPECT_TRUE(steps[1].behaviourManagersExisted);
    EXPECT_EQ(14, steps[2].classID);
    EXPECT_NE(nullptr, GetActiveGameObjectLists());
    EXPECT_TRUE(BehaviourManagersExist());
}

TEST_F(EngineClasses, ModuleTableIsBuiltOnceInModuleOrder)
{
    const ModuleRegistrationTable& table = GetModuleRegistrationTable();
    ASSERT_EQ(7, table.count);
    // Each of the seven modules brings a function that registers classes and leaves the
    // internal-call one null.
    for (int i = 0; i < table.count; ++i)
    {
        EXPECT_NE(nullptr, table.records[i].registerClasses);
        EXPECT_EQ(nullptr, table.records[i].registerInternalCalls);
    }
    // The internal-call run after the class run finds the table built and appends nothing.
    RunModuleInternalCallRegistration();
    RegisterAllInternalCalls();
    // Neither call above may append again: that would push the count past 7, towards the table's
    // limit of 10.
    EXPECT_EQ(7, table.count);
}

int s_AppendedModuleCalls = 0;
// Gives the test below a non-null function pointer, to tell a filled field from an empty one.
void CountModuleCall() { ++s_AppendedModuleCalls; }

TEST(ModuleRegistrationTable, RefusesARecordBeyondItsCapacity)
{
    // A local table, so the process-wide one with its seven records is not touched.
    ModuleRegistrationTable table = {};
    for (int i = 0; i < ModuleRegistrationTable::kCapacity; ++i)
        ASSERT_TRUE(AppendModuleRegistration(table, ModuleRegistration{&CountModuleCall, nullptr}));
    ASSERT_EQ(10, table.count);

    ConsoleCapture capture;
    // The extra record has its pointers the other way round from the ten before it. Had it landed
    // in any slot, registerInternalCalls would be non-null there, which the last loop looks for.
    EXPECT_FALSE(AppendModuleRegistration(table, ModuleRegistration{nullptr, &CountModuleCall}));
    EXPECT_EQ(10, table.count);
    EXPECT_TRUE(capture.Contains("The module registration table is full (10 records); the module is not registered")) << capture.Text();
    for (int i = 0; i < table.count; ++i)
        EXPECT_EQ(nullptr, table.records[i].registerInternalCalls) << "a record was overwritten";
}

// The C++ class a placeholder is made of follows the class's nearest built ancestor.
TEST_F(EngineClasses, PlaceholdersAreMadeOfTheirNearestBuiltAncestor)
{
    struct Case
    {
        int classID;
        bool isComponent, isBehaviour, isTransform, isNamedObject, isGlobalManager, isLevelManager;
    };
    // A row holds the flags of the nearest built ancestor and of that ancestor's own bases. 224
    // stops at Transform, so it is a component and a transform but no behaviour; 89 passes the
    // placeholders 28 and 27 before it reaches NamedObject.
    const Case cases[] = {
        {23, true, false, false, false, false, false},  // MeshRenderer: Renderer, Component
        {20, true, true, false, false, false, false},   // Camera
        {235, true, true, false, false, false, false},  // WheelJoint2D, three placeholder levels down
        {224, true, false, true, false, false, false},  // RectTransform
        {89, false, false, false, true, false, false},  // Cubemap: Texture2D, Texture, NamedObject
        {13, false, false, false, false, true, false},  // InputManager
        {29, false, false, false, false, false, true},  // SceneSettings
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        Object* object = CreateObjectByClassId(c.classID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, object);
        // The ID is the one asked for, not that of the C++ ancestor, both from the call and from
        // the value cached in the object.
        EXPECT_EQ(c.classID, object->GetClassID());
        EXPECT_EQ(c.classID, object->GetCachedClassID());
        EXPECT_EQ(c.isComponent, dynamic_cast<Component*>(object) != nullptr);
        EXPECT_EQ(c.isBehaviour, dynamic_cast<Behaviour*>(object) != nullptr);
        EXPECT_EQ(c.isTransform, dynamic_cast<Transform*>(object) != nullptr);
        EXPECT_EQ(c.isNamedObject, dynamic_cast<NamedObject*>(object) != nullptr);
        EXPECT_EQ(c.isGlobalManager, dynamic_cast<GlobalGameManager*>(object) != nullptr);
        EXPECT_EQ(c.isLevelManager, dynamic_cast<LevelGameManager*>(object) != nullptr);
        EXPECT_EQ(ClassNameForId(c.classID), ClassNameOfObject(object));
        // Each case frees its object before the next one is made.
        DeleteObject(object);
    }
    // Abstract placeholder classes make nothing, as abstract classes do.
    EXPECT_EQ(nullptr, CreateObjectByClassId(25, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectByClassId(229, 0, kMemBaseObject, kCreateObjectDefault));
}

TEST(PlaceholderRegistration, AClassOutsideTheTableIsRefused)
{
    ConsoleCapture capture;
    // The template can be instantiated for 7 although the table has no such class, so the refusal
    // comes at run time: registration prints a message and registers nothing, and Produce returns
    // null.
    RegisterPlaceholderClass(7, &PlaceholderClass<7>::Produce);
    EXPECT_TRUE(capture.Contains("ClassID: 7 is not an engine class; no placeholder class is registered for it")) << capture.Text();
    EXPECT_FALSE(IsPlaceholderClass(7));
    EXPECT_EQ(nullptr, PlaceholderClass<7>::Produce(kMemBaseObject, kCreateObjectDefault));
}
} // namespace classreg

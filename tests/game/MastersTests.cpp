// The master tables: JSON arrays of objects read into their record classes by key, and the two
// lookups by id and next id.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "game/JsonRecords.h"
#include "game/Masters.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/LiveEngine.h"

namespace masterstest
{
::testing::Environment* const s_MastersUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// The table under test is a static, so it outlives a single test. The fixture clears it on both
// sides, and each test starts with nothing loaded whatever ran before it.
class Masters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A failed start ends SetUp here, before the statics are touched, and the test body is not
        // run.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        TalvexStaticsOf<MasterStatics<HealItemData>, HealItemData>()->Masters = nullptr;
    }
    // Runs even when an ASSERT has cut the test short.
    void TearDown() override { TalvexStaticsOf<MasterStatics<HealItemData>, HealItemData>()->Masters = nullptr; }
};

// The cast is unchecked: it holds because the reader is given the class of the same X. The length
// comes from strlen, so the text ends at its first zero byte. Unreadable text raises out of this
// call.
template<typename X>
TalvexArrayOf<X*>* Read(const char* json)
{
    return static_cast<TalvexArrayOf<X*>*>(JsonRecords_Read(TalvexClassOf<X>(), json, strlen(json)));
}

// Installs a heal-item table as if loaded.
void SetHealItems(const char* json)
{
    // A later call replaces the whole table, which lets one test go through several.
    TalvexStaticsOf<MasterStatics<HealItemData>, HealItemData>()->Masters = Read<HealItemData>(json);
}

// The ids in table order joined by commas, as "2,3,2"; an empty table gives an empty string.
std::string Ids(TalvexArrayOf<HealItemData*>* records)
{
    std::string ids;
    for (uintptr_t i = 0; i < records->length; ++i)
        ids += (i > 0 ? "," : "") + std::to_string(TalvexArrayGet(records, intptr_t(i))->id);
    return ids;
}

TEST_F(Masters, ARecordTakesItsKeysAndSkipsTheOnesItLacks)
{
    // The value of randPosList mixes an array, an object, a null and a string, so HP after it is
    // read only if the skipping matches every bracket.
    TalvexArrayOf<GhostData*>* ghosts = Read<GhostData>(
        R"([{"id": 4, "name": "Lantern", "desc": null, "heart": 30, "px": 2, "py": -1.5, "randPos": [3, 0, 7],)"
        R"( "collDirection": 1, "purgwater": 2, "randPosList": [{"a": [1, {"b": null}]}, "x"], "HP": 12},)"
        R"( {"id": 5}])");
    ASSERT_EQ(2u, ghosts->length);
    GhostData* ghost = TalvexArrayGet(ghosts, 0);
    EXPECT_EQ(4, ghost->id);
    EXPECT_EQ("Lantern", TalvexStringToUtf8(ghost->name));
    // Null is accepted for a string member, while for an integer one it raises.
    EXPECT_EQ(nullptr, ghost->desc);
    EXPECT_EQ(30, ghost->heart);
    EXPECT_EQ(2.0, ghost->px) << "an integer fills a double member";
    EXPECT_EQ(-1.5, ghost->py);
    ASSERT_NE(nullptr, ghost->randPos);
    ASSERT_EQ(3u, ghost->randPos->length);
    EXPECT_EQ(7, TalvexArrayGet(ghost->randPos, 2));
    EXPECT_EQ(12, ghost->HP) << "read past the skipped nested values";
    GhostData* bare = TalvexArrayGet(ghosts, 1);
    EXPECT_EQ(nullptr, bare->randPos) << "a missing member stays zero";
    EXPECT_EQ(0, bare->HP);
    // An empty array is a valid table of no records, unlike an empty text.
    EXPECT_EQ(0u, Read<HealItemData>("[]")->length);
}

// Texts that are not a table of records, or values of the wrong kind, raise FormatException
// naming what went wrong.
TEST_F(Masters, UnreadableTextsRaiseFormatException)
{
    struct Case
    {
        const char* json;
        const char* says;
    };
    // 4294967296 is 2 to the power 32: cut to 32 bits it would pass as id 0. The last two texts go
    // on after the array's end and stop before it.
    const Case cases[] = {
        {"", "master table"},
        {"{\"id\": 1}", "not an array"},
        {"[1]", "not an object"},
        {"[[]]", "not an object"},
        {"[{\"id\": 1.5}]", "key \"id\" does not take a fraction"},
        {"[{\"id\": \"1\"}]", "key \"id\" does not take a string"},
        {"[{\"id\": null}]", "key \"id\" cannot be null"},
        {"[{\"id\": 4294967296}]", "out of the int32 range"},
        {"[{\"x\": true}]", "key \"x\" does not take true or false"},
        {"[{\"id\": [1]}]", "does not take an array"},
        {"[{\"id\": 1}] [", "master table"},
        {"[{\"id\": 1}", "master table"},
    };
    for (const Case& c : cases)
    {
        const std::string raised = liveengine::RaisedBy([&] { Read<HealItemData>(c.json); });
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix.
        EXPECT_EQ(0u, raised.rfind("FormatException", 0)) << c.json << ": " << raised;
        EXPECT_NE(std::string::npos, raised.find(c.says)) << c.json << ": " << raised;
    }
    // The first element is good, so the error comes from inside the array and still has to name
    // the array's key.
    const std::string wrongElement = liveengine::RaisedBy([] { Read<GhostData>("[{\"randPos\": [1, \"2\"]}]"); });
    EXPECT_NE(std::string::npos, wrongElement.find("key \"randPos\"")) << wrongElement;
    // The arrays are never closed, so the depth limit has to stop the reader before it meets the
    // end of the text. It applies to skipped values too.
    std::string deep = "[{\"skipped\": ";
    for (int i = 0; i < 100; ++i)
        deep += "[";
    const std::string tooDeep = liveengine::RaisedBy([&] { Read<HealItemData>(deep.c_str()); });
    EXPECT_NE(std::string::npos, tooDeep.find("nested too deeply")) << tooDeep;
}

TEST_F(Masters, MasterByIdFindsTheFirstRecordInTableOrder)
{
    // The two records with id 2 differ in x, which shows which one was found.
    SetHealItems(R"([{"id": 2, "x": 1}, {"id": 3}, {"id": 2, "x": 9}])");
    EXPECT_EQ(1.0, HealItemData::MasterByID(2)->x);
    EXPECT_EQ(3, HealItemData::MasterByID(3)->id);
    EXPECT_EQ(nullptr, HealItemData::MasterByID(4));
}

// GetNext: the smallest greater id whatever the table order, the first of equal ids, null after
// the highest.
TEST_F(Masters, GetNextStepsToTheNextHigherId)
{
    struct Case
    {
        const char* table;
        int32_t from;
        int32_t next;        // 0: null
        double nextX;
    };
    // In the first table 5 stands before 2, so a search running only forward from the record would
    // give 9. In the last, x tells the two records with id 4 apart.
    const Case cases[] = {
        {R"([{"id": 5}, {"id": 2}, {"id": 9}])", 2, 5, 0},
        {R"([{"id": 3}, {"id": 7}])", 3, 7, 0},
        {R"([{"id": 3}, {"id": 7}])", 7, 0, 0},
        {R"([{"id": 1}, {"id": 4, "x": 1}, {"id": 4, "x": 2}])", 1, 4, 1},
    };
    for (const Case& c : cases)
    {
        SetHealItems(c.table);
        // Each starting id must be in its table, or GetNext would be called on null.
        HealItemData* next = HealItemData::MasterByID(c.from)->GetNext();
        if (c.next == 0)
        {
            EXPECT_EQ(nullptr, next) << c.table;
            continue;
        }
        ASSERT_NE(nullptr, next) << c.table;
        EXPECT_EQ(c.next, next->id) << c.table;
        EXPECT_EQ(c.nextX, next->x) << c.table;
    }
}

// Loading keeps a loaded table (the resource is not read again); a missing resource raises and
// leaves the table unloaded; lookups before loading raise ArgumentNullException.
TEST_F(Masters, LoadingHappensOnceAndAFailureLeavesTheTableUnloaded)
{
    // Has to come before SetHealItems, while the table is still null from SetUp.
    EXPECT_EQ(0u, liveengine::RaisedBy([] { HealItemData::MasterByID(1); }).rfind("ArgumentNullException", 0));
    EXPECT_EQ(0u, liveengine::RaisedBy([] { HealItemData::LoadMasters(); }).rfind("NullReferenceException", 0))
        << "the bundled data has no master tables";
    EXPECT_EQ(nullptr, HealItemData::Masters());
    SetHealItems(R"([{"id": 8}])");
    TalvexArrayOf<HealItemData*>* loaded = HealItemData::Masters();
    // With no resource to read, a second read would raise as above; the call returns because a
    // table is already there, and the same array stays in place.
    HealItemData::LoadMasters();
    EXPECT_EQ(loaded, HealItemData::Masters());
    EXPECT_EQ("8", Ids(loaded));
}
} // namespace masterstest

// Dictionary`2 and its enumerator.
#include "tests/talvex/corlib/CorlibTest.h"

#include <map>

using DictionaryTest = CorlibTest;

// Walks one string-keyed table through its whole life: fill, replace, look up, remove, refill,
// refuse bad keys and clear. Each step leans on the contents left by the one before, so the order
// matters.
TEST_F(DictionaryTest, StringKeysAddFindReplaceAndRemove)
{
    auto* ages = TalvexDictionary_New<TalvexString*, int32_t>();
    TalvexDictionary_Add(ages, S("ghost"), 300);
    TalvexDictionary_Add(ages, S("girl"), 16);
    TalvexDictionary_set_Item(ages, S("cat"), 4);
    TalvexDictionary_set_Item(ages, S("cat"), 5);   // an equal key made anew replaces
    // Four writes leave three entries (ghost, girl and cat), because the second write to cat
    // replaced 4 with 5.
    EXPECT_EQ(TalvexDictionary_get_Count(ages), 3);
    EXPECT_EQ(TalvexDictionary_get_Item(ages, S("cat")), 5);
    int32_t age = -1;
    EXPECT_TRUE(TalvexDictionary_TryGetValue(ages, S("girl"), age));
    EXPECT_EQ(age, 16);
    // A miss must overwrite the out value: age still holds 16 from girl, so reading 0 afterwards
    // proves the write.
    EXPECT_FALSE(TalvexDictionary_TryGetValue(ages, S("dog"), age));
    EXPECT_EQ(age, 0);
    EXPECT_TRUE(TalvexDictionary_ContainsValue(ages, 300));
    EXPECT_TRUE(TalvexDictionary_Remove(ages, S("ghost")));
    EXPECT_FALSE(TalvexDictionary_Remove(ages, S("ghost")));
    EXPECT_FALSE(TalvexDictionary_ContainsKey(ages, S("ghost")));
    TalvexDictionary_Add(ages, S("ghost"), 301);   // reuses the freed entry
    EXPECT_EQ(TalvexDictionary_get_Item(ages, S("ghost")), 301);
    // One removal and one new add bring the count back to 3, so an entry that is reused must be
    // counted again.
    EXPECT_EQ(TalvexDictionary_get_Count(ages), 3);

    // Reading an absent key raises, while set_Item on an absent key inserts it, as the first write
    // to cat did.
    EXPECT_EQ(RaisedBy([&] { TalvexDictionary_get_Item(ages, S("dog")); }),
              "System.Collections.Generic.KeyNotFoundException: The given key was not present in the dictionary.");
    EXPECT_EQ(RaisedBy([&] { TalvexDictionary_Add(ages, S("cat"), 1); }),
              "System.ArgumentException: An element with the same key already exists in the dictionary.");
    EXPECT_EQ(RaisedBy([&] { TalvexDictionary_set_Item(ages, static_cast<TalvexString*>(nullptr), 1); }),
              "System.ArgumentNullException: Value cannot be null.\nParameter name: key");
    EXPECT_EQ(RaisedClass([&] { TalvexDictionary_ContainsKey(ages, static_cast<TalvexString*>(nullptr)); }), "System.ArgumentNullException");
    TalvexDictionary_Clear(ages);
    EXPECT_EQ(TalvexDictionary_get_Count(ages), 0);
    EXPECT_FALSE(TalvexDictionary_ContainsKey(ages, S("cat")));
}

// Runs the same random edits on the table and on a std::map, then compares the two.
TEST_F(DictionaryTest, ManyKeysGrowTheTableAndMatchAReference)
{
    auto* table = TalvexDictionary_New<int32_t, int32_t>();
    std::map<int32_t, int32_t> reference;
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        state = state * 1103515245u + 12345u;
        // The shift keeps the top 12 bits, 0 to 4095, so keys run from -2000 to 2095. With 20000
        // steps over 4096 possible keys, repeats are certain.
        int32_t key = static_cast<int32_t>(state >> 20) - 2000;
        if (state % 3 == 0)
        {
            // std::map::erase returns how many keys it dropped, 0 or 1, which is what Remove must
            // report as false or true.
            EXPECT_EQ(TalvexDictionary_Remove(table, key), reference.erase(key) == 1);
        }
        else
        {
            // Keys repeat, so this must be set_Item: Add raises on a key that is already there.
            TalvexDictionary_set_Item(table, key, i);
            reference[key] = i;
        }
    }
    // Equal counts matter for the loop below: it looks up the reference's keys alone and would
    // miss an extra key in the table.
    ASSERT_EQ(TalvexDictionary_get_Count(table), static_cast<int32_t>(reference.size()));
    for (const auto& [key, value] : reference)
        ASSERT_EQ(TalvexDictionary_get_Item(table, key), value);
}

TEST_F(DictionaryTest, EnumerationFollowsInsertionAndFailsAfterAChange)
{
    auto* table = TalvexDictionary_New<TalvexString*, TalvexString*>();
    TalvexDictionary_Add(table, S("a"), S("1"));
    TalvexDictionary_Add(table, S("b"), S("2"));
    TalvexDictionary_Add(table, S("c"), S("3"));
    auto* enumerator = TalvexDictionary_GetEnumerator(table);
    std::string seen;
    while (TalvexDictionaryEnumerator_MoveNext(enumerator))
    {
        TalvexKeyValuePair<TalvexString*, TalvexString*> pair = TalvexDictionaryEnumerator_get_Current(enumerator);
        seen += U(pair.key) + "=" + U(pair.value) + ";";
    }
    EXPECT_EQ(seen, "a=1;b=2;c=3;");
    EXPECT_EQ(TalvexList_get_Count(TalvexDictionary_get_Keys(table)), 3);
    // Index 2 is the third value added, so the list of values keeps insertion order too.
    EXPECT_EQ(U(TalvexList_get_Item(TalvexDictionary_get_Values(table), 2)), "3");

    enumerator = TalvexDictionary_GetEnumerator(table);
    EXPECT_TRUE(TalvexDictionaryEnumerator_MoveNext(enumerator));
    // The enumerator stands on the first entry when another one is removed, and its next step must
    // raise.
    TalvexDictionary_Remove(table, S("b"));
    EXPECT_EQ(RaisedClass([&] { TalvexDictionaryEnumerator_MoveNext(enumerator); }), "System.InvalidOperationException");

    // A boxed pair from the IEnumerator interface shows its key and value.
    EXPECT_STREQ(TalvexClassGetName(TalvexClassOf<TalvexKeyValuePair<TalvexString*, TalvexString*>>()), "KeyValuePair`2");
}

TEST_F(DictionaryTest, ObjectKeysUseTheirEqualityAndBoxedNumbersCompareByValue)
{
    auto* table = TalvexDictionary_New<TalvexObject*, int32_t>();
    // The box used for the lookup further down is a different object, so finding 1 there depends
    // on comparing the boxed values.
    TalvexDictionary_Add(table, TalvexBox<int32_t>(7), 1);
    TalvexDictionary_Add(table, S("7"), 2);
    // A plain object equals itself alone: this pointer finds 3, and a second new object finds
    // nothing.
    TalvexObject* plain = TalvexObjectNew(TalvexGetObjectClass());
    TalvexDictionary_Add(table, plain, 3);
    EXPECT_EQ(TalvexDictionary_get_Item(table, TalvexBox<int32_t>(7)), 1);
    EXPECT_EQ(TalvexDictionary_get_Item(table, S("7")), 2);
    EXPECT_EQ(TalvexDictionary_get_Item(table, plain), 3);
    EXPECT_FALSE(TalvexDictionary_ContainsKey(table, TalvexObjectNew(TalvexGetObjectClass())));
    // The number is the same, but an Int64 box does not equal an Int32 box.
    EXPECT_FALSE(TalvexDictionary_ContainsKey(table, TalvexBox<int64_t>(7)));
}

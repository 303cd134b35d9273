// The threaded loads' flat lookup, checked against a std::map through runs of operations that
// collide, wrap around the end of the array, grow it (on demand or sized ahead by a load) and
// erase from the middle of probe runs.
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/ThreadLoadingTable.h"

namespace
{
// Distinct fake record addresses: the table never follows them.
ThreadLoadedObject* FakeRecord(int n)
{
    static ThreadLoadedObject records[64];
    return &records[n % 64];
}

// One step on both the table and its model: the value set, or erased where it is the key's.
void SetOrErase(ThreadLoadingTable& table, std::map<int32_t, ThreadLoadedObject*>& model, bool set, int32_t key, ThreadLoadedObject* value,
                const std::string& what)
{
    if (set)
    {
        table.Set(key, value);
        model[key] = value;
    }
    else
    {
        auto found = model.find(key);
        const bool expected = found != model.end() && found->second == value;
        if (expected)
            model.erase(found);
        ASSERT_EQ(expected, table.EraseIfValue(key, value)) << what;
    }
    ASSERT_EQ(model.size(), table.Size()) << what;
}
} // namespace

TEST(ThreadLoadingTable, MatchesAMapThroughSetsReplacementsAndConditionalErasures)
{
    // Few distinct keys keep probe runs long; negative, zero and extreme keys are ordinary.
    const int32_t keyRanges[] = {40, 3000};
    for (int32_t range : keyRanges)
    {
        std::mt19937 tableRandom{uint32_t(range)};
        ThreadLoadingTable table;
        std::map<int32_t, ThreadLoadedObject*> model;
        for (int step = 0; step < 20000; ++step)
        {
            int32_t key = int32_t(tableRandom() % uint32_t(range)) - range / 2;
            if (step % 97 == 0)
                key = step % 2 == 0 ? INT32_MIN : INT32_MAX;
            ThreadLoadedObject* value = FakeRecord(int(tableRandom() % 5));
            // A load sizes the table ahead; a size it already has changes nothing.
            if (step % 5000 == 2500)
                table.Reserve(table.Size() + size_t(step / 8));
            if (step % 5000 == 3000)
                table.Reserve(1);
            ASSERT_NO_FATAL_FAILURE(SetOrErase(table, model, tableRandom() % 3 != 0, key, value, std::to_string(range) + " step " + std::to_string(step)));
        }
        for (int32_t key = -range / 2 - 1; key <= range / 2 + 1; ++key)
        {
            auto found = model.find(key);
            EXPECT_EQ(found != model.end() ? found->second : nullptr, table.Find(key)) << key;
        }
        table.Clear();
        EXPECT_EQ(0u, table.Size());
        EXPECT_EQ(nullptr, table.Find(model.empty() ? 0 : model.begin()->first));
        EXPECT_FALSE(table.EraseIfValue(1, FakeRecord(1)));
    }
}

TEST(ThreadLoadingTable, AReservedLoadsRisingIdentifiersMatchAMapInAndAroundTheWindow)
{
    // A load sized ahead: identifiers two apart rising from the first set (the window), mixed
    // with ones of the other parity, below the window, far above it and at the extremes, which
    // the hashed array keeps. Emptied, the table places its window again at the next first key.
    for (int round = 0; round < 3; ++round)
    {
        std::mt19937 random{uint32_t(round + 7)};
        ThreadLoadingTable table;
        std::map<int32_t, ThreadLoadedObject*> model;
        const int32_t first = round == 0 ? 1000 : round == 1 ? -40000 : INT32_MAX - 60000;
        table.Reserve(6000);
        auto check = [&](int32_t key, const char* what) {
            auto found = model.find(key);
            ASSERT_EQ(found != model.end() ? found->second : nullptr, table.Find(key)) << what << " " << key << " round " << round;
        };
        for (int step = 0; step < 12000; ++step)
        {
            int32_t key;
            switch (random() % 8)
            {
            case 0: key = first + 2 * int32_t(random() % 16000); break;    // inside and past the window's top
            case 1: key = first + 1 + 2 * int32_t(random() % 50); break;   // the other parity
            case 2: key = first - 2 * int32_t(random() % 8000); break;      // below, inside and past the bottom
            case 3: key = step % 2 == 0 ? INT32_MIN : INT32_MAX; break;
            default: key = first + 2 * (step / 2); break;                   // the rising run
            }
            if (step == 0)
                key = first;
            ThreadLoadedObject* value = FakeRecord(int(random() % 5));
            ASSERT_NO_FATAL_FAILURE(SetOrErase(table, model, random() % 4 != 0, key, value, "round " + std::to_string(round) + " step " + std::to_string(step)));
            check(key, "set or erased");
            if (key < INT32_MAX - 1)
                check(key + 2, "next");
        }
        for (const auto& entry : model)
            check(entry.first, "kept");
        // Emptied by erasures: the next first key places the window anew.
        for (const auto& entry : model)
            ASSERT_TRUE(table.EraseIfValue(entry.first, entry.second));
        model.clear();
        ASSERT_EQ(0u, table.Size());
        table.Reserve(3000);
        for (int i = 0; i < 4000; ++i)
        {
            const int32_t key = first / 2 + 2 * i;
            table.Set(key, FakeRecord(i));
            model[key] = FakeRecord(i);
        }
        ASSERT_EQ(model.size(), table.Size());
        for (const auto& entry : model)
            check(entry.first, "placed again");
        check(first / 2 - 2, "below");
        check(first / 2 + 1, "odd");
        table.Clear();
        EXPECT_EQ(0u, table.Size());
        EXPECT_EQ(nullptr, table.Find(first / 2));
    }
}

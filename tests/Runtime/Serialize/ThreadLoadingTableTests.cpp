// The threaded loads' flat lookup, checked against a std::map through runs of operations that
// collide, wrap around the end of the array, grow it (on demand or sized ahead by a load) and
// erase from the middle of probe runs.
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <random>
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
            if (tableRandom() % 3 != 0)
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
                ASSERT_EQ(expected, table.EraseIfValue(key, value)) << range << " step " << step;
            }
            ASSERT_EQ(model.size(), table.Size());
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

#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/SharedName.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Live blocks of the allocator that serves the label.
uint32_t BlocksOf(MemLabel label)
{
    return GetMemoryManager().GetAllocatorForLabel(label)->GetAllocationCount();
}
} // namespace

TEST(SharedName, CommonTextsAllocateNothing)
{
    ASSERT_EQ(2, GetSharedNameCommonTextCount());
    EXPECT_STREQ("", GetSharedNameCommonText(0));
    EXPECT_STREQ("TextMesh", GetSharedNameCommonText(1));

    const uint32_t before = BlocksOf(kMemBaseObject);
    SharedName name;
    name.SetText("TextMesh", kMemBaseObject);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetSharedNameCommonText(1)), name.GetWord());
    EXPECT_FALSE(name.IsHeapText());
    EXPECT_EQ(0, name.GetShareCount());
    name.SetText("", kMemBaseObject);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetSharedNameCommonText(0)), name.GetWord());
    name.SetText(nullptr, kMemBaseObject);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetSharedNameCommonText(0)), name.GetWord());

    // Copies of a common text are word copies.
    SharedName copy(name);
    EXPECT_EQ(name.GetWord(), copy.GetWord());
    EXPECT_EQ(before, BlocksOf(kMemBaseObject));

    // Releasing one changes nothing for the other; a released name reads as "" with word 0,
    // and clearing it points it at the empty common text again.
    copy.Release();
    EXPECT_EQ(0u, copy.GetWord());
    EXPECT_STREQ("", copy.GetText());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetSharedNameCommonText(0)), name.GetWord());
    copy.Clear();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetSharedNameCommonText(0)), copy.GetWord());
}

TEST(SharedName, SeparateTextsMakeSeparateBlocksAndCopiesShareOne)
{
    const uint32_t before = BlocksOf(kMemBaseObject);
    {
        SharedName first;
        SharedName second;
        first.SetText("Cube", kMemBaseObject);
        second.SetText("Cube", kMemBaseObject);
        EXPECT_TRUE(first.IsHeapText());
        EXPECT_NE(first.GetWord(), second.GetWord());
        EXPECT_EQ(1, first.GetShareCount());
        EXPECT_EQ(1, second.GetShareCount());
        EXPECT_EQ(kMemBaseObject, first.GetHeapLabel());
        EXPECT_EQ(before + 2, BlocksOf(kMemBaseObject));

        // second gives up its own block and shares first's.
        second.Assign(first);
        EXPECT_EQ(first.GetWord(), second.GetWord());
        EXPECT_EQ(2, first.GetShareCount());
        EXPECT_EQ(before + 1, BlocksOf(kMemBaseObject));

        first.Release();
        EXPECT_EQ(1, second.GetShareCount());
        EXPECT_EQ(before + 1, BlocksOf(kMemBaseObject));
        EXPECT_STREQ("Cube", second.GetText());
    }
    EXPECT_EQ(before, BlocksOf(kMemBaseObject));
}

TEST(SharedName, ShareCountNeverRunsIntoTheLabel)
{
    SharedName original;
    original.SetText("Crowded", kMemBaseObject);
    std::vector<SharedName> holders(SharedName::kMaxShareCount - 1);
    for (SharedName& holder : holders)
        holder.Assign(original);
    ASSERT_EQ(SharedName::kMaxShareCount, original.GetShareCount());

    // One more holder gets a private copy under the same label.
    SharedName extra;
    extra.Assign(original);
    EXPECT_NE(original.GetWord(), extra.GetWord());
    EXPECT_STREQ("Crowded", extra.GetText());
    EXPECT_EQ(1, extra.GetShareCount());
    EXPECT_EQ(kMemBaseObject, extra.GetHeapLabel());
    EXPECT_EQ(SharedName::kMaxShareCount, original.GetShareCount());
    EXPECT_EQ(kMemBaseObject, original.GetHeapLabel());

    // After a release the shared block takes holders again.
    holders.back().Release();
    SharedName late(original);
    EXPECT_EQ(original.GetWord(), late.GetWord());
    EXPECT_EQ(SharedName::kMaxShareCount, original.GetShareCount());
}

TEST(SharedName, SelfAssignmentAndSettingItsOwnTextAreSafe)
{
    SharedName name;
    name.SetText("Sphere", kMemBaseObject);
    SharedName& alias = name;
    name = alias;
    EXPECT_EQ(1, name.GetShareCount());
    EXPECT_STREQ("Sphere", name.GetText());

    // The new text is copied before the old one is given up.
    name.SetText(name.GetText(), kMemBaseObject);
    EXPECT_STREQ("Sphere", name.GetText());
    EXPECT_EQ(1, name.GetShareCount());
}

TEST(SharedName, ComparesByText)
{
    SharedName a;
    SharedName b;
    SharedName c;
    a.SetText("Cube", kMemBaseObject);
    b.SetText("Cube", kMemDefault);
    c.SetText("Cubes", kMemBaseObject);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a != c);

    // No text, the empty common text and an empty heap-free name are all "".
    SharedName none;
    SharedName cleared;
    cleared.Clear();
    EXPECT_TRUE(none == cleared);
    EXPECT_FALSE(none == a);
}

TEST(SharedName, CopiesOnManyThreadsKeepTheCountExact)
{
    SharedName shared;
    shared.SetText("Threaded", kMemBaseObject);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&shared]() {
            for (int i = 0; i < 20000; ++i)
            {
                SharedName copy(shared);
                SharedName second;
                second.Assign(copy);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, shared.GetShareCount());
    EXPECT_EQ(kMemBaseObject, shared.GetHeapLabel());
}

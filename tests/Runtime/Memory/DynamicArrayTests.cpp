/*
 * Exercises DynamicArray in its two memory modes: blocks it allocates and owns, and blocks lent to
 * it by the caller. Each test drives the array through a sequence of calls and checks size,
 * capacity, ownership and contents after the steps that could disturb them. An array starts with
 * no memory, and one working in a borrowed block moves to an owned block once it needs more room.
 * The last test repeats the editing steps with strings, whose copies and moves have to carry
 * storage along.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/DynamicArray.h"
#include "tests/Runtime/Memory/MemoryTestSupport.h"

namespace
{
    class DynamicArrayTest : public testing::Test
    {
    protected:
        void SetUp() override { EnsureMemoryManagerSetUp(); }
    };
}

TEST_F(DynamicArrayTest, GrowsByDoublingUnderItsLabel)
{
    DynamicArray<int> array(kMemBaseObject);
    EXPECT_EQ(0u, array.capacity());
    size_t capacities[9];
    for (int i = 0; i < 9; i++)
    {
        array.push_back(i);
        capacities[i] = array.capacity();
    }
    // A full array doubles: the pushes of 0, 1, 2, 4 and 8 find it full and raise the capacity to
    // 1, 2, 4, 8 and 16.
    const size_t expected[9] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(expected[i], capacities[i]) << i;
    EXPECT_TRUE(GetMemoryManager().GetAllocatorForLabel(kMemBaseObject)->Contains(array.data()));
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(i, array[i]);

    array.reserve(4); // never shrinks
    EXPECT_EQ(16u, array.capacity());
    // An explicit reserve takes the exact size asked for; doubling from 16 would have given 128.
    array.reserve(100);
    EXPECT_EQ(100u, array.capacity());
    EXPECT_EQ(8, array.back());

    // clear drops the elements but keeps the block for reuse, while clear_dealloc gives the block
    // up too.
    array.clear();
    EXPECT_EQ(0u, array.size());
    EXPECT_EQ(100u, array.capacity());
    array.clear_dealloc();
    EXPECT_EQ(nullptr, array.data());
    EXPECT_EQ(0u, array.capacity());
}

TEST_F(DynamicArrayTest, ExternalMemoryIsNeverFreedOrResized)
{
    int external[4] = {1, 2, 3, 4};
    DynamicArray<int> array;
    // Gives the array a block of its own first, so that assign_external has something owned to
    // replace.
    array.push_back(9);
    array.assign_external(external, external + 4);
    EXPECT_FALSE(array.owns_data());
    EXPECT_EQ(4u, array.size());
    EXPECT_EQ(4u, array.capacity());
    EXPECT_EQ(external, array.data());
    array[0] = 10;
    EXPECT_EQ(10, external[0]);

    // Growing copies into owned memory; the external block stays as it was.
    array.push_back(5);
    EXPECT_TRUE(array.owns_data());
    EXPECT_NE(external, array.data());
    // All four borrowed slots were in use, so the fifth element doubles the capacity from 4 to 8.
    EXPECT_EQ(8u, array.capacity());
    EXPECT_EQ(10, array[0]);
    EXPECT_EQ(5, array[4]);
    EXPECT_EQ(4, external[3]);

    array.assign_external(external, external + 2);
    array.clear_dealloc(); // must not free the stack array
    EXPECT_EQ(0u, array.capacity());
    // With no block at all the array counts as owning again.
    EXPECT_TRUE(array.owns_data());
}

TEST_F(DynamicArrayTest, ExternalStorageServesUntilOutgrownThenMovesInOrder)
{
    int storage[3] = {-1, -1, -1};
    DynamicArray<int> array;
    // Unlike assign_external, this takes the memory as empty room: size 0, capacity 3, and the old
    // -1 values are not elements.
    array.use_external_storage(storage, 3);
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(3u, array.capacity());
    for (int i = 0; i < 3; i++)
        array.push_back(i + 1);
    EXPECT_EQ(storage, array.data()) << "three elements fit the storage";
    EXPECT_EQ(3, storage[2]);
    array.erase(array.begin());
    // The erase left 2 3, so this insert fills the third slot exactly and needs no growth.
    array.insert(array.begin(), 7); // 7 2 3
    array.resize(2);                // 7 2
    EXPECT_EQ(storage, array.data());
    array.push_back(8);
    array.push_back(9); // past the storage: 7 2 8 9 in a block of its own
    ASSERT_TRUE(array.owns_data());
    EXPECT_NE(storage, array.data());
    const int expected[] = {7, 2, 8, 9};
    ASSERT_EQ(4u, array.size());
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(expected[i], array[i]);
    // Slot 2 got its 8 from the push that still fitted; the push of 9 then moved the elements out.
    EXPECT_EQ(8, storage[2]) << "the storage is left as it was when outgrown";

    // Pointed at the storage again the owned block is freed; the storage never is.
    array.use_external_storage(storage, 3);
    EXPECT_TRUE(array.empty());
    array.push_back(5);
    EXPECT_EQ(5, storage[0]);
}

TEST_F(DynamicArrayTest, InsertEraseResize)
{
    DynamicArray<int> array;
    for (int i = 0; i < 5; i++)
        array.push_back(i);                    // 0 1 2 3 4
    array.insert(array.begin() + 2, 100);      // 0 1 100 2 3 4
    array.erase(array.begin());                // 1 100 2 3 4
    // The end of the range is exclusive, so only indexes 1 and 2 go, the values 100 and 2.
    array.erase(array.begin() + 1, array.begin() + 3); // 1 3 4
    // The source range lies in the array being changed, so it must be read correctly while the
    // size grows.
    array.insert(array.end(), array.begin(), array.end()); // 1 3 4 1 3 4
    const int expected[] = {1, 3, 4, 1, 3, 4};
    ASSERT_EQ(6u, array.size());
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(expected[i], array[i]);
    int sum = 0;
    for (int value : array)
        sum += value;
    EXPECT_EQ(16, sum);

    array.resize(8);
    EXPECT_EQ(0, array[7]);
    array.resize(2, 7);
    EXPECT_EQ(2u, array.size());
    array.resize(4, 7);
    EXPECT_EQ(7, array[3]);
    array.push_back(array[0]); // an element of the array itself, while it grows
    EXPECT_EQ(1, array[4]);
}

TEST_F(DynamicArrayTest, ObjectsAreMovedAndDestroyed)
{
    DynamicArray<std::string> array(kMemString);
    for (int i = 0; i < 20; i++)
        array.push_back(std::string(40, char('a' + i)));
    // The letters now run a z b c d e f, so erasing index 5 removes the e and brings f, 'a' + 5,
    // to that place.
    array.insert(array.begin() + 1, std::string(40, 'z'));
    array.erase(array.begin() + 5);
    EXPECT_EQ(20u, array.size());
    EXPECT_EQ(std::string(40, 'z'), array[1]);
    EXPECT_EQ(std::string(40, 'a' + 5), array[5]);
    DynamicArray<std::string> copy(array);
    array.clear_dealloc();
    // The last push was 'a' + 19, a t; finding it after the source was emptied shows that the copy
    // has its own strings.
    EXPECT_EQ(std::string(40, 't'), copy.back());
    DynamicArray<std::string> moved(std::move(copy));
    EXPECT_EQ(0u, copy.size());
    EXPECT_EQ(20u, moved.size());
}

/*
 * Tests labelled allocation from the request to the allocator that serves it, and the global new
 * and delete built on top. A label selects an allocator, temporary requests go to a stack owned by
 * the calling thread, and frees find the real owner even when the label differs. The tests share
 * one manager, so counters are compared with values read beforehand, and tests needing a different
 * thread stack run on a new thread. The last test shuts the manager down and therefore runs in a
 * child process.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "tests/Runtime/Memory/MemoryTestSupport.h"
#include "tests/support/ConsoleCapture.h"

// Requests the system heap cannot serve must come back as null here, not stop the process.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    // The AddressSanitizer runtime calls this function at start-up when the program defines it; in
    // a build without the sanitizer nothing calls it.
    return "allocator_may_return_null=1";
}

namespace
{
    // 2 to the power 62 is more than any system heap can serve, yet leaves enough room below the
    // limit of size_t that adding a header or padding does not wrap round to a small size.
    const size_t kAbsurdSize = size_t(1) << 62;

    class MemoryManagerTest : public testing::Test
    {
    protected:
        void SetUp() override { EnsureMemoryManagerSetUp(); }
        // Bound while the fixture is being constructed, which is before SetUp runs.
        MemoryManager& manager = GetMemoryManager();
    };

    bool IsAligned(const void* ptr, size_t alignment)
    {
        // Works for powers of two only: for 32 the mask is 31, and all five low bits must be zero.
        return (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0;
    }

    // Runs body on a new thread (engine threads are created elsewhere; these tests only
    // need a thread of their own).
    template<typename Body>
    void RunOnThread(Body body)
    {
        // Joining before returning lets body capture the caller's locals by reference. A failed
        // ASSERT inside body leaves only body, so the code after RunOnThread still runs.
        std::thread thread(body);
        thread.join();
    }
}

TEST_F(MemoryManagerTest, AlignmentIsRaisedToMultiplesOf16)
{
    struct Case { size_t requested, raised; };
    // Anything below 16 becomes 16, and 20 goes up to the next multiple, 32; multiples of 16 stay
    // as they are.
    const Case cases[] = {{1, 16}, {2, 16}, {4, 16}, {8, 16}, {16, 16}, {20, 32}, {32, 32}, {64, 64}, {256, 256}};
    // These labels lead to five different allocators, so the rule is checked for the thread stack
    // and the fallback as well as for the heaps.
    const MemLabel labels[] = {kMemDefault, kMemNewDelete, kMemTexture, kMemTempAlloc, kMemStaticString};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.raised, RaiseMemoryAlignment(c.requested)) << c.requested;
        for (MemLabel label : labels)
        {
            // The arguments are size, alignment, label, options, and the file and line that a
            // failure report would quote.
            void* ptr = AllocateWithLabel(24, c.requested, label, 0, "", __LINE__);
            ASSERT_NE(nullptr, ptr);
            EXPECT_TRUE(IsAligned(ptr, c.raised)) << "alignment " << c.requested << " label " << GetMemLabelName(label);
            FreeWithLabel(ptr, label);
        }
    }
}

TEST_F(MemoryManagerTest, RoutesLabelsToTheirAllocators)
{
    struct Case { MemLabel label; const char* allocator; };
    const Case cases[] = {
        {kMemDefault, "ALLOC_DEFAULT"}, {kMemTempOverflow, "ALLOC_DEFAULT"}, {kMemString, "ALLOC_DEFAULT"},
        {kMemNewDelete, "IOS new_delete"}, {kMemBaseObject, "ALLOC_GAMEOBJECT"}, {kMemTexture, "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX"}, {kMemMemoryProfiler, "ALLOC_PROFILER"}, {kMemStaticString, "ALLOC_FALLBACK"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.allocator, manager.GetAllocatorForLabel(c.label)->GetName()) << GetMemLabelName(c.label);
    // A label outside the table gives null rather than some default allocator, so callers with
    // unchecked labels must test the result.
    EXPECT_EQ(nullptr, manager.GetAllocatorForLabel(MemLabel(87)));
    EXPECT_EQ(nullptr, manager.GetAllocatorForLabel(MemLabel(-1)));
}

TEST_F(MemoryManagerTest, ZeroSizesAndNullFrees)
{
    void* fromLabel = AllocateWithLabel(0, 16, kMemDefault, 0, "", __LINE__);
    ASSERT_NE(nullptr, fromLabel);
    // The block is real and must be freed, although its recorded size is 0.
    EXPECT_EQ(0u, manager.GetAllocatorForLabel(kMemDefault)->GetBlockSize(fromLabel));
    FreeWithLabel(fromLabel, kMemDefault);

    // Freeing null has to do nothing under every label, including those whose frees go to the
    // thread stack.
    for (int label = 0; label < kMemLabelCount; label++)
        FreeWithLabel(nullptr, MemLabel(label));

    // Placed here so that the label checks above run in every build; only the part about operator
    // new depends on the program's own version.
    SKIP_WITHOUT_OWN_GLOBAL_NEW();
    void* fromNew = ::operator new(0);
    ASSERT_NE(nullptr, fromNew);
    // The global operator raises a request of 0 to 4 bytes before allocating, whereas the labelled
    // call above keeps the 0.
    EXPECT_EQ(4u, manager.GetAllocatorForLabel(kMemNewDelete)->GetBlockSize(fromNew));
    ::operator delete(fromNew);
}

TEST_F(MemoryManagerTest, TempAllocComesFromTheThreadStack)
{
    SKIP_IN_PLAIN_MALLOC_BUILD();
    StackAllocator* stack = TLSAllocator::GetThreadStack();
    ASSERT_NE(nullptr, stack);
    // The main thread's stack is 512 * 1024 bytes, eight times the default a worker gets.
    EXPECT_EQ(524288u, stack->GetStackBlockSize());

    void* a = AllocateWithLabel(100, 16, kMemTempAlloc, 0, "", __LINE__);
    void* b = AllocateWithLabel(100, 16, kMemTempAlloc, 0, "", __LINE__);
    EXPECT_TRUE(stack->IsInStack(a));
    EXPECT_EQ(b, stack->GetLastBlock());
    // Freed newest first, so that each free takes the block on top of the stack.
    FreeWithLabel(b, kMemTempAlloc);
    FreeWithLabel(a, kMemTempAlloc);

    // The text is too long to be held inside the string object, so its characters have to come
    // from the thread stack.
    TempString text("a temporary string that is long enough to need storage of its own");
    EXPECT_TRUE(stack->IsInStack(text.data()));
}

TEST_F(MemoryManagerTest, TempOverflowIsServedByDefaultAndFreedUnderTempAlloc)
{
    SKIP_IN_PLAIN_MALLOC_BUILD();
    // A separate thread can be given a tiny stack without touching the main thread's.
    RunOnThread([&] {
        manager.CreateThreadTempAllocator(4096);
        StackAllocator* stack = TLSAllocator::GetThreadStack();
        ASSERT_NE(nullptr, stack);
        BaseAllocator* overflow = manager.GetAllocatorForLabel(kMemTempOverflow);
        // Read before anything overflows, so that the check at the end can prove every overflow
        // byte was returned.
        size_t overflowUsed = overflow->GetUsedBytes();

        void* inStack = AllocateWithLabel(1000, 16, kMemTempAlloc, 0, "", __LINE__);
        // 8000 bytes can never fit a stack of 4096, while the 1000 above do.
        void* big = AllocateWithLabel(8000, 16, kMemTempAlloc, 0, "", __LINE__);
        ASSERT_NE(nullptr, big);
        EXPECT_TRUE(stack->IsInStack(inStack));
        EXPECT_FALSE(stack->IsInStack(big));
        EXPECT_TRUE(overflow->Contains(big));
        // The count is of bytes requested, without any header or padding.
        EXPECT_EQ(8000u, stack->GetOverflowInUse());
        memset(big, 0xAB, 8000);

        void* grown = ReallocateWithLabel(big, 9000, 16, kMemTempAlloc, 0, "", __LINE__);
        ASSERT_NE(nullptr, grown);
        // Index 7999 is the last byte of the old block, so the whole content was carried over.
        EXPECT_EQ(0xAB, static_cast<unsigned char*>(grown)[7999]);
        // The new size replaces the old one, 9000 and not 17000; the peak checked below also
        // leaves out the moment when both blocks may exist.
        EXPECT_EQ(9000u, stack->GetOverflowInUse());

        FreeWithLabel(grown, kMemTempAlloc);
        FreeWithLabel(inStack, kMemTempAlloc);
        EXPECT_EQ(0u, stack->GetOverflowInUse());
        EXPECT_EQ(9000u, stack->GetOverflowPeak());
        EXPECT_EQ(overflowUsed, overflow->GetUsedBytes());
        EXPECT_TRUE(stack->IsEmpty());
        // This destroys the thread's stack, so the stack pointer must not be used after it.
        manager.ThreadCleanup();
        EXPECT_EQ(nullptr, TLSAllocator::GetThreadStack());
    });
    EXPECT_TRUE(manager.IsActive()); // a worker's clean-up leaves routing alone
}

TEST_F(MemoryManagerTest, TempAllocWithoutAStackIsServedUnderDefault)
{
    SKIP_IN_PLAIN_MALLOC_BUILD();
    RunOnThread([&] {
        // A new thread has no stack until CreateThreadTempAllocator is called on it.
        ASSERT_EQ(nullptr, TLSAllocator::GetThreadStack());
        BaseAllocator* defaultAllocator = manager.GetAllocatorForLabel(kMemDefault);
        void* ptr = AllocateWithLabel(64, 16, kMemTempAlloc, 0, "", __LINE__);
        ASSERT_NE(nullptr, ptr);
        EXPECT_TRUE(defaultAllocator->Contains(ptr));
        // The label still says temporary, but the block must be recognised as belonging to the
        // default allocator and grown there.
        void* grown = ReallocateWithLabel(ptr, 128, 16, kMemTempAlloc, 0, "", __LINE__);
        EXPECT_TRUE(defaultAllocator->Contains(grown));
        FreeWithLabel(grown, kMemTempAlloc);
        EXPECT_FALSE(defaultAllocator->Contains(grown));
    });
}

TEST_F(MemoryManagerTest, WorkerThreadGetsADefaultSizedStack)
{
    SKIP_IN_PLAIN_MALLOC_BUILD();
    RunOnThread([&] {
        // A size of 0 asks for the default, 64 * 1024 = 65536 bytes.
        manager.CreateThreadTempAllocator(0);
        StackAllocator* stack = TLSAllocator::GetThreadStack();
        ASSERT_NE(nullptr, stack);
        EXPECT_EQ(65536u, stack->GetStackBlockSize());
        // A second call keeps the stack the thread has.
        manager.CreateThreadTempAllocator(0);
        EXPECT_EQ(stack, TLSAllocator::GetThreadStack());

        manager.SetThreadTempAllocatorSize(8192);
        // The resize keeps the same StackAllocator object, so the pointer taken earlier stays
        // good.
        EXPECT_EQ(8192u, stack->GetStackBlockSize());
        EXPECT_EQ(8192u, stack->GetReservedBytes());
        // One live block is enough to block a resize, since replacing the stack's memory would
        // leave this pointer dangling.
        void* held = AllocateWithLabel(100, 16, kMemTempAlloc, 0, "", __LINE__);
        {
            ConsoleCapture console;
            manager.SetThreadTempAllocatorSize(16384); // refused while memory is held
            EXPECT_TRUE(console.Contains("only be resized while the thread holds no temporary memory"));
        }
        EXPECT_EQ(8192u, stack->GetStackBlockSize());
        FreeWithLabel(held, kMemTempAlloc);
        manager.ThreadCleanup();
        // Readiness is answered for the calling thread, so this must be asked here and not after
        // the join.
        EXPECT_FALSE(manager.GetTempAllocator()->IsReadyForThread());
    });
}

TEST_F(MemoryManagerTest, BlocksFromTheFallbackAreFreedByIt)
{
    // What a static initialiser got before set-up, freed afterwards under any label.
    BaseAllocator* fallback = manager.GetFallbackAllocator();
    // Blocks handed out during static initialisation may still be live, so the count need not
    // start at 0.
    uint32_t before = fallback->GetAllocationCount();
    const MemLabel labels[] = {kMemDefault, kMemTexture, kMemNewDelete, kMemTempAlloc};
    for (MemLabel label : labels)
    {
        void* ptr = fallback->Allocate(200, 16);
        ASSERT_NE(nullptr, ptr);
        EXPECT_EQ(fallback, manager.GetAllocatorContaining(ptr));
        FreeWithLabel(ptr, label);
        // The count returns to its start under each label, which shows that the address decided
        // the owner and not the label.
        EXPECT_EQ(before, fallback->GetAllocationCount()) << GetMemLabelName(label);
    }
}

TEST_F(MemoryManagerTest, FreeUnderAnotherLabelFindsTheOwner)
{
    void* texture = AllocateWithLabel(300, 16, kMemTexture, 0, "", __LINE__);
    BaseAllocator* gfx = manager.GetAllocatorForLabel(kMemTexture);
    // Read while the texture block is live, so the free must lower it by exactly the 300 bytes
    // requested.
    size_t used = gfx->GetUsedBytes();
    FreeWithLabel(texture, kMemDefault);
    EXPECT_EQ(used - 300, gfx->GetUsedBytes());

    int* object = new int(5);
    FreeWithLabel(object, kMemSerialization);
}

TEST_F(MemoryManagerTest, ReallocateMovesABlockToTheLabelsAllocator)
{
    BaseAllocator* defaultAllocator = manager.GetAllocatorForLabel(kMemDefault);
    BaseAllocator* gameObject = manager.GetAllocatorForLabel(kMemBaseObject);
    // Taken before the first allocation; finding the same figure after the move proves that the
    // old block was released.
    size_t defaultUsed = defaultAllocator->GetUsedBytes();
    unsigned char* ptr = static_cast<unsigned char*>(AllocateWithLabel(100, 16, kMemDefault, 0, "", __LINE__));
    for (int i = 0; i < 100; i++)
        ptr[i] = static_cast<unsigned char>(i);

    // The block's owner and the label's allocator differ, so this cannot be resized in place: a
    // new block is made, the 100 old bytes are copied and the old block is freed.
    unsigned char* moved = static_cast<unsigned char*>(ReallocateWithLabel(ptr, 150, 16, kMemBaseObject, 0, "", __LINE__));
    ASSERT_NE(nullptr, moved);
    EXPECT_TRUE(gameObject->Contains(moved));
    EXPECT_EQ(defaultUsed, defaultAllocator->GetUsedBytes());
    // Only the first 100 bytes are compared, because the 50 added by the growth have no defined
    // value.
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(i, moved[i]);

    // Shrinking under the owner's label stays with the owner.
    unsigned char* shrunk = static_cast<unsigned char*>(ReallocateWithLabel(moved, 50, 16, kMemBaseObject, 0, "", __LINE__));
    EXPECT_TRUE(gameObject->Contains(shrunk));
    // Byte 49 is the last one that survives the cut to 50.
    EXPECT_EQ(49, shrunk[49]);
    FreeWithLabel(shrunk, kMemBaseObject);
}

TEST_F(MemoryManagerTest, OutOfMemoryReport)
{
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, AllocateWithLabel(kAbsurdSize, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
        // Reallocating null acts as a plain allocation, so the option must silence the report on
        // this path too.
        EXPECT_EQ(nullptr, ReallocateWithLabel(nullptr, kAbsurdSize, 4, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", 1));
        EXPECT_EQ("", console.Text());
    }

    ConsoleCapture console;
    // Without the option the result is still null, but the report is printed first.
    EXPECT_EQ(nullptr, AllocateWithLabel(kAbsurdSize, 4, kMemAudio, 0, "SoundBank.cpp", 77));
    // Has to be an ASSERT, since the next line reads the first chunk.
    ASSERT_FALSE(console.Chunks().empty());
    const std::string& report = console.Chunks()[0];
    // The size is kAbsurdSize written out, and the alignment is the raised 16 rather than the 4
    // requested. The wording is compared exactly, spelling included.
    const std::string head =
        "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: 4611686018427387904B with 16 alignment. MemoryLabel: Audio\n"
        "Allocation happend at: Line:77 in SoundBank.cpp\n"
        "Memory overview\n\n";
    EXPECT_EQ(head, report.substr(0, head.size()));

    const char* names[] = {"ALLOC_DEFAULT", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER"};
    size_t position = head.size();
    // Each search starts after the previous match, so the allocators must appear in this order as
    // well as be present.
    for (const char* name : names)
    {
        std::string entry = std::string("\n[ ") + name + " ] used: ";
        size_t found = report.find(entry, position);
        ASSERT_NE(std::string::npos, found) << name;
        position = found + entry.size();
    }
    EXPECT_EQ(std::string::npos, report.find("ALLOC_FALLBACK"));
    EXPECT_EQ(std::string::npos, report.find("ALLOC_TEMP_THREAD"));
    EXPECT_EQ(" \n", report.substr(report.size() - 2));
    // The same text is also logged as an error.
    EXPECT_TRUE(console.Contains("Line: 920"));
}

TEST_F(MemoryManagerTest, ThrowingNewThrowsAndNothrowNewGivesNull)
{
    SKIP_WITHOUT_OWN_GLOBAL_NEW();
    ConsoleCapture console;
    // The operator is called as a function because a compiler may leave out the allocation of an
    // unused new expression, but not a direct call.
    EXPECT_THROW((void)::operator new(kAbsurdSize), std::bad_alloc);
    EXPECT_TRUE(console.Contains("Could not allocate memory: System out of memory!\n"));
    EXPECT_TRUE(console.Contains("Allocation happend at: Line:0 in Overloaded New\n"));
    EXPECT_THROW((void)::operator new[](kAbsurdSize), std::bad_alloc);
    EXPECT_TRUE(console.Contains("Allocation happend at: Line:0 in Overloaded New[]\n"));
    EXPECT_THROW((void)::operator new(kAbsurdSize, std::align_val_t(64)), std::bad_alloc);

    EXPECT_EQ(nullptr, ::operator new(kAbsurdSize, std::nothrow));
    EXPECT_EQ(nullptr, ::operator new[](kAbsurdSize, std::nothrow));
    EXPECT_EQ(nullptr, ::operator new(kAbsurdSize, std::align_val_t(64), std::nothrow));
}

TEST_F(MemoryManagerTest, GlobalNewAndDeleteForms)
{
    // An alignment of 128 is above what plain new guarantees, so the compiler picks the overloads
    // taking std::align_val_t. The 300 bytes are padded to 384, which keeps each element of an
    // array aligned too.
    struct alignas(128) Wide { char bytes[300]; };
    Wide* wide = new Wide();
    EXPECT_TRUE(IsAligned(wide, 128));
    delete wide;
    Wide* wides = new Wide[3];
    EXPECT_TRUE(IsAligned(wides, 128));
    delete[] wides;
    char* chars = new (std::nothrow) char[40];
    ASSERT_NE(nullptr, chars);
    ::operator delete[](chars, std::nothrow);
    // 1000 characters do not fit inside the string object, so the library itself goes through the
    // global operators here.
    std::string text(1000, 'x');
    EXPECT_EQ(1000u, text.size());
}

TEST_F(MemoryManagerTest, ExternalAllocationRegistry)
{
    // Only the addresses matter: they serve as two distinct keys, and the second is never
    // registered.
    static char keyStorage[2];
    const void* key = &keyStorage[0];
    size_t before = manager.GetExternalAllocationCount();

    manager.RegisterExternalAllocation(key, 100, nullptr, "Texture.cpp", 10);
    EXPECT_EQ(before + 1, manager.GetExternalAllocationCount());
    {
        ConsoleCapture console;
        // A key that is already present keeps its first entry; the message quotes both
        // registrations and the count does not move.
        manager.RegisterExternalAllocation(key, 200, nullptr, "Mesh.cpp", 20);
        char expected[256];
        // The pointer is formatted with the same 0x%p, so the texts match even where %p prints a
        // prefix of its own.
        snprintf(expected, sizeof(expected),
                 "allocation 0x%p already registered @ Texture.cpp:l10 size 100; now calling from Mesh.cpp:l20 size 200?", key);
        EXPECT_TRUE(console.Contains(expected)) << console.Text();
        EXPECT_TRUE(console.Contains("Line: 1151"));
    }
    EXPECT_EQ(before + 1, manager.GetExternalAllocationCount());

    // Null and a key that was never registered are both ignored, leaving the count as it was.
    manager.UnregisterExternalAllocation(nullptr, "", 0);
    manager.UnregisterExternalAllocation(&keyStorage[1], "", 0);
    EXPECT_EQ(before + 1, manager.GetExternalAllocationCount());
    manager.UnregisterExternalAllocation(key, "", 0);
    EXPECT_EQ(before, manager.GetExternalAllocationCount());
}

TEST_F(MemoryManagerTest, FrameMaintenanceKeepsThreadStacks)
{
    SKIP_IN_PLAIN_MALLOC_BUILD();
    StackAllocator* stack = TLSAllocator::GetThreadStack();
    ASSERT_NE(nullptr, stack);
    // 600000 bytes exceed the stack's 524288 and so overflow; maintenance must not answer that
    // peak by resizing the stack.
    void* big = AllocateWithLabel(600000, 16, kMemTempAlloc, 0, "", __LINE__);
    FreeWithLabel(big, kMemTempAlloc);
    manager.FrameMaintenance(false);
    EXPECT_EQ(524288u, stack->GetStackBlockSize());
}

TEST_F(MemoryManagerTest, AfterTheMainThreadCleanupTheFallbackServes)
{
    SKIP_WITHOUT_OWN_GLOBAL_NEW();
    // This style starts the test program afresh for the child instead of continuing from a bare
    // fork, which matters in a process that has used threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The clean-up happens in the child, so the manager of this process stays usable. Checks made
    // there cannot reach the parent's results, so they are gathered in ok and passed back as the
    // exit code. One block is made before the clean-up and others after it, to cover both kinds of
    // free. _exit skips static destructors, which would otherwise run with the allocators already
    // gone.
    EXPECT_EXIT(
        {
            void* early = AllocateWithLabel(100, 16, kMemDefault, 0, "", __LINE__);
            CleanupMainThreadAllocators();
            bool ok = !manager.IsActive() && manager.GetAllocatorCount() == 0 && manager.GetTempAllocator() == nullptr;
            void* late = AllocateWithLabel(100, 16, kMemTempAlloc, 0, "", __LINE__);
            void* grown = ReallocateWithLabel(late, 5000, 16, kMemTexture, 0, "", __LINE__);
            ok = ok && grown != nullptr && manager.GetFallbackAllocator()->Contains(grown);
            int* object = new int(3);
            ok = ok && manager.GetFallbackAllocator()->Contains(object);
            delete object;
            FreeWithLabel(grown, kMemDefault);
            FreeWithLabel(early, kMemDefault); // its owner is gone: ignored
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

/*
 * Checks how RemapReferencesTransfer walks an object's references and, when asked, rewrites them.
 * A Holder with references in plain fields, a vector, a map and a tagged pointer goes through the
 * transfer, which hands each ID and the meta flags in force to a functor. The tests then compare
 * the functor's log, or the Holder's fields, with expected values.
 */
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>
#include "tests/Runtime/Serialize/SerializeTestSupport.h"

namespace
{
// Answers from a table (IDs not in it are kept) and records every call.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        calls.push_back(std::make_pair(instanceID, metaFlags));
        // A lookup with find leaves the table as it was, and 0 gets no special treatment, so an
        // entry for 0 remaps empty references too.
        std::map<int, int>::const_iterator found = remap.find(instanceID);
        return found != remap.end() ? found->second : instanceID;
    }
    std::map<int, int> remap;
    std::vector<std::pair<int, uint32_t>> calls;
};

struct FakeObject
{
    int instanceID;
};

// A pointer-sized reference: an object's address, or an ID with bit 0 set until resolved.
struct FakeLazyReference
{
    // Zero is empty, an odd value is a tagged ID, and any other value is an address, whose bit 0
    // is clear because FakeObject is int-aligned.
    uintptr_t value = 0;

    static const char* GetTypeString() { return "PPtr<FakeObject>"; }
    int GetInstanceID() const
    {
        // Clearing bit 0 removes the tag, so only even IDs survive the round trip: 6 is stored as
        // 7 and read back as 6.
        if ((value & 1) != 0 || value == 0)
            return int(intptr_t(value & ~uintptr_t(1)));
        return reinterpret_cast<const FakeObject*>(value)->instanceID;
    }
    void SetInstanceIDUnresolved(int id) { value = uintptr_t(intptr_t(id)) | 1; }
    template<class TransferFunction> void Transfer(TransferFunction&) {}
};

struct Holder
{
    EngineString name;
    FakeReference plain;
    FakeReference followed;
    std::vector<FakeReference> list;
    Inner noReferences;
    std::map<int, FakeReference> table;
    FakeLazyReference lazy;
    static const char* GetTypeString() { return "Holder"; }
    // The order here fixes the order of the functor's log; name and noReferences add no entries to
    // it.
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(plain);
        transfer.Transfer(followed, "followed", kCollectReferenceMask);
        transfer.Transfer(list, "list", kCollectReferenceMask | kObjectLinkMask);
        TRANSFER(noReferences);
        transfer.Transfer(table, "table", kNotEditableMask);
        transfer.Transfer(lazy, "lazy", kHideInEditorMask);
    }
};

Holder MakeHolder(FakeObject& pointed)
{
    Holder h;
    h.plain.instanceID = 2;
    h.followed.instanceID = 4;
    h.list.resize(2);
    h.list[0].instanceID = 6;
    h.list[1].instanceID = 0;
    // The key 1 is plain data and must not show up in the log; only the 8 does.
    h.table[1].instanceID = 8;
    // Only the address is kept, so the caller's object must outlive the Holder.
    h.lazy.value = reinterpret_cast<uintptr_t>(&pointed);
    return h;
}
}

TEST(RemapReferencesTransfer, MetaFlagStackPushesOrsAndPopsBack)
{
    RemapReferencesTransfer transfer(0, false);
    EXPECT_EQ(0u, transfer.GetMetaFlags());
    transfer.PushMetaFlags(0x40);
    transfer.PushMetaFlags(0x1);
    EXPECT_EQ(0x41u, transfer.GetMetaFlags());
    transfer.PopMetaFlags();
    EXPECT_EQ(0x40u, transfer.GetMetaFlags());
    transfer.PopMetaFlags();
    EXPECT_EQ(0u, transfer.GetMetaFlags());
    // An unmatched pop keeps the bottom entry.
    transfer.PopMetaFlags();
    EXPECT_EQ(0u, transfer.GetMetaFlags());
    transfer.PushMetaFlags(0x10);
    EXPECT_EQ(0x10u, transfer.GetMetaFlags());
}

TEST(RemapReferencesTransfer, EveryReferenceIsVisitedWithTheFlagsAroundIt)
{
    FakeObject pointed = {10};
    Holder holder = MakeHolder(pointed);
    RecordingFunctor functor;
    RemapReferencesTransfer transfer(kTransferLiveObjectCopy, false);
    transfer.SetGenerateIDFunctor(&functor);
    transfer.Transfer(holder, "Base");

    const std::vector<std::pair<int, uint32_t>> expected = {
        {2, 0u},
        {4, 0x40u},
        {6, 0x10040u}, // the container's flags reach every element
        {0, 0x10040u},
        {8, 0x10u},
        {10, 0x1u},
    };
    EXPECT_EQ(expected, functor.calls);
    // Back at zero, which shows that the walk popped every flag it pushed.
    EXPECT_EQ(0u, transfer.GetMetaFlags());

    // Write-back off: nothing changes, a resolved reference keeps its pointer.
    EXPECT_EQ(2, holder.plain.instanceID);
    // The empty table echoes 2 for 2, so the ID alone could not tell a skipped write from a write
    // of the same value.
    EXPECT_EQ(0, holder.plain.sets);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&pointed), holder.lazy.value);
}

TEST(RemapReferencesTransfer, WriteBackStoresAnswersUnresolved)
{
    FakeObject pointed = {10};
    Holder holder = MakeHolder(pointed);
    RecordingFunctor functor;
    // Clone-style remap: 2 and 10 were cloned; 4, 6 and 8 lie outside the cloned set.
    functor.remap[2] = -20;
    functor.remap[10] = -100;
    RemapReferencesTransfer transfer(kTransferLiveObjectCopy, true);
    transfer.SetGenerateIDFunctor(&functor);
    transfer.Transfer(holder, "Base");

    EXPECT_EQ(-20, holder.plain.instanceID);
    EXPECT_EQ(4, holder.followed.instanceID);
    EXPECT_EQ(6, holder.list[0].instanceID);
    EXPECT_EQ(0, holder.list[1].instanceID); // empty stays empty
    EXPECT_EQ(8, holder.table[1].instanceID);
    // The resolved pointer is replaced by a tagged ID: -100 with bit 0 set is -99.
    EXPECT_EQ(uintptr_t(intptr_t(-100)) | 1, holder.lazy.value);
    EXPECT_EQ(-100, holder.lazy.GetInstanceID());

    // An empty reference changes only when the functor maps 0 to something.
    functor.remap[0] = 12;
    // On this second pass -20 and -100 have no entries in the table, so they stay as they are.
    transfer.Transfer(holder, "Base");
    EXPECT_EQ(12, holder.list[1].instanceID);
}

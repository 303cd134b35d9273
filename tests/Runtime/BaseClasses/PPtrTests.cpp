/*
 * Tests two kinds of object reference: PPtr, which holds an instance ID, and LazyObjectPtr, whose
 * single word is either an ID tagged in its low bit or a resolved pointer. Holder carries one of
 * each between two ints and is sent through the write, read, remap and type tree transfers.
 * WriteObjectBytes and ReadObjectBytes run the binary transfers in memory, while Words and
 * BytesOfWords let the tests state streams as lists of ints. The expected values depend on the
 * field order in Holder::Transfer.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TestClassIDs.h"

using namespace objtest;

namespace
{
// An object whose field list holds both kinds of reference between two numbers.
class Holder : public EditorExtension
{
    REGISTER_CLASS(Holder, EditorExtension, kTestClassID_PPtrHolder);
    DECLARE_OBJECT_SERIALIZE();
public:
    Holder(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    // Together with m_After this brackets the references: if one of them took too many or too few
    // bytes, the value read into m_After would be wrong.
    int m_Before = 0;
    PPtr<Mesh> m_Mesh;
    LazyObjectPtr<GameObject> m_GameObject;
    int m_After = 0;
};

// One body serves writing, reading, remapping and type tree building, so the order of the calls is
// both the stream layout and the order in which a remap sees the references.
template<class TransferFunction>
void Holder::Transfer(TransferFunction& transfer)
{
    // The base class adds no words to the streams tested here, so m_Before is the first word.
    Super::Transfer(transfer);
    TRANSFER(m_Before);
    TRANSFER(m_Mesh);
    // Called directly rather than through TRANSFER because this field carries flags. Combined they
    // are the 0x10041 that the remap and type tree tests expect, while m_Mesh goes through with 0.
    transfer.Transfer(m_GameObject, "m_GameObject", kHideInEditorMask | kCollectReferenceMask | kObjectLinkMask);
    TRANSFER(m_After);
}

IMPLEMENT_CLASS(Holder)
IMPLEMENT_OBJECT_SERIALIZE(Holder)

typedef DynamicArray<uint8_t> Bytes;

// Runs the object's own write path into a growing byte array. The flags decide how references are
// written: as instance IDs for a live copy, or as file and path pairs for file references.
Bytes WriteObjectBytes(Object& object, uint32_t flags)
{
    Bytes bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(flags);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.WriteObject(transfer);
    // The writer has to be completed before the bytes are returned; a failed write shows up here
    // and not as a puzzling word mismatch later.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

void ReadObjectBytes(Object& object, const Bytes& bytes, uint32_t flags)
{
    // The cacher takes a list of non-const block pointers, and this list has a single entry. The
    // stream must therefore fit in one block; the longest one here is 24 bytes, well below 256.
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), 256);
    BinaryReadTransfer transfer(flags);
    // The range ends at the real size, which is what lets the reader notice a stream that is too
    // short.
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.ReadObject(transfer);
    transfer.GetCachedReader().End();
}

// Views the stream as host-order 32-bit words. The division drops a trailing partial word, so 24
// bytes give 6 words and 26 would too.
std::vector<int32_t> Words(const Bytes& bytes)
{
    std::vector<int32_t> words(bytes.size() / 4);
    // An empty vector may return a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (!words.empty())
        memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The inverse of Words: six ints become a 24-byte stream that can be given to ReadObjectBytes.
Bytes BytesOfWords(const std::vector<int32_t>& words)
{
    Bytes bytes;
    bytes.resize(words.size() * 4);
    if (!words.empty())
        memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Maps one identifier to another and records what it was shown.
class MapOneIdFunctor : public GenerateIDFunctor
{
public:
    MapOneIdFunctor(int from, int to) : m_From(from), m_To(to) {}
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        // Recorded before the mapping, so seen holds the old identifiers in transfer order,
        // including those returned unchanged.
        seen.push_back(instanceID);
        flags.push_back(metaFlags);
        return instanceID == m_From ? m_To : instanceID;
    }
    // Runs parallel to flags: entry i of both comes from the same call.
    std::vector<int> seen;
    std::vector<uint32_t> flags;

private:
    int m_From;
    int m_To;
};

struct References : ObjectRegistryTest
{
    void SetUp() override
    {
        ObjectRegistryTest::SetUp();
        // The test framework makes a new fixture object for each test, so the flag is static to
        // keep the class from being registered twice in one process.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            Holder::RegisterClassCallbacks();
            // Built after the registration so that the tables include Holder.
            BuildClassTables();
        }
    }
};
} // namespace

TEST_F(References, ResolutionFindsLoadsOrGivesNull)
{
    FakePersistentManager manager;
    // Declared after the manager and so destroyed before it.
    ScopedPersistentManager scope(&manager);

    EXPECT_EQ(nullptr, PPtr<Mesh>().Get());

    Mesh* mesh = NewTestObject<Mesh>();
    PPtr<Mesh> live(mesh);
    EXPECT_EQ(mesh, live.Get());
    // Taken while the mesh still exists; the reference and the later Resolve call both need the ID
    // after the object is gone.
    const int deadId = mesh->GetInstanceID();
    DeleteObject(mesh);
    // The reference kept an ID and not an address, so a deleted target is a failed lookup and not
    // a dangling pointer.
    EXPECT_EQ(nullptr, live.Get());

    // A file object not in memory is loaded once, then found in the map.
    manager.onDisk.push_back(120);
    PPtr<Mesh> onDisk;
    onDisk.SetInstanceID(120);
    // The conversion to a raw pointer resolves the reference, which triggers the one load counted
    // below.
    Mesh* loaded = onDisk;
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(120, loaded->GetInstanceID());
    EXPECT_EQ(loaded, FindObjectById(120));
    EXPECT_EQ(loaded, onDisk.Get());
    EXPECT_EQ(std::vector<int>{120}, manager.readCalls);

    // Neither 0 nor the destroyed run-time object went to the persistent manager.
    EXPECT_EQ(nullptr, PPtrBase::Resolve(deadId));
    EXPECT_EQ(std::vector<int>{120}, manager.readCalls);
}

TEST_F(References, LazyReferenceResolvesOnceAndKeepsThePointer)
{
    GameObject* target = NewTestObject<GameObject>();
    LazyObjectPtr<GameObject> lazy;
    // Stores the ID with the low bit set as a tag. This relies on instance IDs being even and on
    // object addresses having that bit clear.
    lazy.SetInstanceIDUnresolved(target->GetInstanceID());
    EXPECT_FALSE(lazy.IsResolved());
    EXPECT_EQ(target->GetInstanceID(), lazy.GetInstanceID());
    EXPECT_EQ(target, lazy.Get());
    EXPECT_TRUE(lazy.IsResolved());
    // The stored address is that of the Object base, so the target is cast to it before the
    // comparison.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(static_cast<Object*>(target)), lazy.GetStoredValue());
    EXPECT_EQ(target->GetInstanceID(), lazy.GetInstanceID());

    // Identifier 0 tagged is the word 1 and resolves to null for good.
    LazyObjectPtr<GameObject> empty;
    empty.SetInstanceIDUnresolved(0);
    EXPECT_EQ(uintptr_t(1), empty.GetStoredValue());
    EXPECT_EQ(0, empty.GetInstanceID());
    EXPECT_EQ(nullptr, empty.Get());
    EXPECT_EQ(uintptr_t(0), empty.GetStoredValue());

    // A destroyed target resolves to null.
    LazyObjectPtr<GameObject> stale;
    stale.SetInstanceIDUnresolved(target->GetInstanceID());
    DeleteObject(target);
    EXPECT_EQ(nullptr, stale.Get());
}

TEST_F(References, MemoryTransfersWriteTheIdentifierAndReadItBack)
{
    Holder* source = NewTestObject<Holder>();
    Mesh* mesh = NewTestObject<Mesh>();
    GameObject* owner = NewTestObject<GameObject>();
    source->m_Before = 7;
    source->m_Mesh = mesh;
    // Stores a resolved pointer, so the write below has to turn it back into an ID.
    source->m_GameObject.SetObject(owner);
    source->m_After = 9;

    const Bytes bytes = WriteObjectBytes(*source, kTransferLiveObjectCopy);
    // Each reference takes two words, the ID and then 0. With the two ints that makes 1 + 2 + 2 +
    // 1 = 6 words, or 24 bytes.
    EXPECT_EQ((std::vector<int32_t>{7, mesh->GetInstanceID(), 0, owner->GetInstanceID(), 0, 9}), Words(bytes));

    Holder* copy = NewTestObject<Holder>();
    ReadObjectBytes(*copy, bytes, kTransferLiveObjectCopy);
    EXPECT_EQ(7, copy->m_Before);
    EXPECT_EQ(mesh->GetInstanceID(), copy->m_Mesh.GetInstanceID());
    // Reading stores just the tagged ID. The lookup happens in the Get call below, which finds the
    // owner because it is still alive.
    EXPECT_FALSE(copy->m_GameObject.IsResolved());
    EXPECT_EQ(owner, copy->m_GameObject.Get());
    EXPECT_EQ(9, copy->m_After);
}

TEST_F(References, FileTransfersGoThroughThePersistentManager)
{
    FakePersistentManager manager;
    ScopedPersistentManager scope(&manager);
    manager.onDisk = {40, 64};

    Holder* holder = NewTestObject<Holder>();
    // The fake manager turns ID 40 into file 1, path 20. The path is half the ID, just as path 32
    // below reads back as 64.
    holder->m_Mesh.SetInstanceID(40);
    holder->m_GameObject.SetInstanceIDUnresolved(NewTestObject<GameObject>()->GetInstanceID());
    // A run-time object has no file identity: written as no target.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 20, 0, 0, 0}), Words(WriteObjectBytes(*holder, kTransferFileReferences)));

    // (1, 32) names identifier 64; a zero pair is no target and still tags the lazy field.
    ReadObjectBytes(*holder, BytesOfWords({5, 1, 32, 0, 0, 6}), kTransferFileReferences);
    EXPECT_EQ(64, holder->m_Mesh.GetInstanceID());
    EXPECT_EQ(uintptr_t(1), holder->m_GameObject.GetStoredValue());
    EXPECT_EQ(nullptr, holder->m_GameObject.Get());
    // Reading a file reference yields an ID without loading its object, and Get on the zero lazy
    // reference asks for no load either.
    EXPECT_TRUE(manager.readCalls.empty());

    // Without a persistent manager every file reference reads as no target.
    SetPersistentManagerPtr(nullptr);
    // The same pair (1, 32) that gave 64 above now gives 0, and it replaces the 64 left in m_Mesh
    // by the previous read.
    ReadObjectBytes(*holder, BytesOfWords({5, 1, 32, 1, 32, 6}), kTransferFileReferences);
    EXPECT_EQ(0, holder->m_Mesh.GetInstanceID());
    EXPECT_EQ(uintptr_t(1), holder->m_GameObject.GetStoredValue());
}

TEST_F(References, ShortStreamReadsAsNoTarget)
{
    Holder* holder = NewTestObject<Holder>();
    // A nonzero start value, so the 0 expected below proves that the failed read overwrote the
    // field.
    holder->m_Mesh.SetInstanceID(12);
    ConsoleCapture console; // the reader reports the short stream
    // Four bytes cover m_Before alone; both references lie past the end and read as zero, which
    // the lazy one stores as the tagged word 1.
    ReadObjectBytes(*holder, BytesOfWords({3}), kNoTransferFlags);
    EXPECT_EQ(3, holder->m_Before);
    EXPECT_EQ(0, holder->m_Mesh.GetInstanceID());
    EXPECT_EQ(uintptr_t(1), holder->m_GameObject.GetStoredValue());
}

TEST_F(References, RemapWithWriteBackLeavesReferencesUnresolved)
{
    Holder* holder = NewTestObject<Holder>();
    Mesh* mesh = NewTestObject<Mesh>();
    GameObject* owner = NewTestObject<GameObject>();
    holder->m_Mesh = mesh;
    holder->m_GameObject.SetObject(owner);

    // Without write-back nothing changes, and the resolved pointer stays.
    MapOneIdFunctor collect(owner->GetInstanceID(), -4000);
    RemapReferencesTransfer look(kNoTransferFlags, false);
    look.SetGenerateIDFunctor(&collect);
    holder->RemapObjectReferences(look);
    // A resolved lazy reference is presented to the functor by its ID, just like a PPtr, and in
    // the order of Holder::Transfer.
    EXPECT_EQ((std::vector<int>{mesh->GetInstanceID(), owner->GetInstanceID()}), collect.seen);
    EXPECT_EQ((std::vector<uint32_t>{0, 0x10041}), collect.flags);
    EXPECT_EQ(owner, holder->m_GameObject.Get());

    // A new functor starts with empty records and maps the same ID; what differs is the write-back
    // flag of the transfer.
    MapOneIdFunctor remap(owner->GetInstanceID(), -4000);
    RemapReferencesTransfer rewrite(kTransferLiveObjectCopy, true);
    rewrite.SetGenerateIDFunctor(&remap);
    holder->RemapObjectReferences(rewrite);
    EXPECT_EQ(mesh->GetInstanceID(), holder->m_Mesh.GetInstanceID());
    EXPECT_FALSE(holder->m_GameObject.IsResolved());
    // -4000 is even, so the tag turns the stored word into -3999 in two's complement.
    // GetInstanceID removes the tag and gives -4000 again, so negative IDs survive the round trip.
    EXPECT_EQ(uintptr_t(-4000) | 1u, holder->m_GameObject.GetStoredValue());
    EXPECT_EQ(-4000, holder->m_GameObject.GetInstanceID());
    // The flags of m_GameObject must not stay set on the transfer after its field is done.
    EXPECT_EQ(0u, rewrite.GetMetaFlags());
}

TEST_F(References, TypeTreeDescribesEachReferenceAsTwoInts)
{
    Holder* holder = NewTestObject<Holder>();
    TypeTree root;
    // The builder gets the object and its size so that it can express field addresses as offsets
    // within it; -1 marks a value with no place of its own in the object.
    TypeTreeBuilder builder(root, kNoTransferFlags, holder, ClassRecordForId(Holder::kClassID)->instanceSize);
    holder->BuildObjectTypeTree(builder);

    EXPECT_EQ("Base", root.m_Name);
    EXPECT_EQ("Holder", root.m_Type);
    // The size in the stream and not in memory: 4 + 8 + 8 + 4.
    EXPECT_EQ(24, root.m_ByteSize);
    ASSERT_EQ(4u, root.m_Children.size());

    const TypeTree* mesh = FindTypeTreeNodeByPath(root, "m_Mesh");
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ("PPtr<Mesh>", mesh->m_Type);
    EXPECT_EQ(8, mesh->m_ByteSize);
    ASSERT_EQ(2u, mesh->m_Children.size());
    const TypeTree& meshFile = mesh->m_Children.front();
    const TypeTree& meshPath = mesh->m_Children.back();
    EXPECT_EQ("m_FileID", meshFile.m_Name);
    EXPECT_EQ("int", meshFile.m_Type);
    EXPECT_EQ(4, meshFile.m_ByteSize);
    // The two ints carry bit 1 although m_Mesh itself has no flags. For m_GameObject that bit is
    // already part of 0x10041, so its path node shows the same value as its parent.
    EXPECT_EQ(1u, meshFile.m_MetaFlag);
    EXPECT_EQ("m_PathID", meshPath.m_Name);
    EXPECT_EQ(1u, meshPath.m_MetaFlag);
    // A PPtr's file word lies on the field itself; a lazy reference's does not.
    EXPECT_EQ(int32_t(reinterpret_cast<const char*>(&holder->m_Mesh) - reinterpret_cast<const char*>(holder)),
              meshFile.m_ByteOffset);
    EXPECT_EQ(-1, meshPath.m_ByteOffset);

    const TypeTree* owner = FindTypeTreeNodeByPath(root, "m_GameObject");
    ASSERT_NE(nullptr, owner);
    EXPECT_EQ("PPtr<GameObject>", owner->m_Type);
    EXPECT_EQ(0x10041u, owner->m_MetaFlag);
    EXPECT_EQ(-1, FindTypeTreeNodeByPath(root, "m_GameObject.m_FileID")->m_ByteOffset);
    EXPECT_EQ(0x10041u, FindTypeTreeNodeByPath(root, "m_GameObject.m_PathID")->m_MetaFlag);
    // A lazy reference describes itself as a PPtr, so the type tree does not tell the two kinds
    // apart by type name.
    EXPECT_STREQ("PPtr<GameObject>", LazyObjectPtr<GameObject>::GetTypeString());
    // On C strings EXPECT_EQ compares addresses, so this asks for the same string object from both
    // calls, not just equal text.
    EXPECT_EQ(PPtr<Mesh>::GetTypeString(), PPtr<Mesh>::GetTypeString());
}

TEST_F(References, ObjectsWithoutFieldsDescribeOnlyTheirRoot)
{
    // EditorExtension transfers no fields of its own, which is why the four fields of Holder
    // account for its whole 24 bytes.
    Object* plain = NewTestObject<EditorExtension>();
    TypeTree root;
    TypeTreeBuilder builder(root, kNoTransferFlags, plain, ClassRecordForId(EditorExtension::kClassID)->instanceSize);
    plain->BuildObjectTypeTree(builder);
    EXPECT_EQ("Base", root.m_Name);
    EXPECT_EQ("EditorExtension", root.m_Type);
    EXPECT_TRUE(root.m_Children.empty());
    EXPECT_EQ(0, root.m_ByteSize);
}

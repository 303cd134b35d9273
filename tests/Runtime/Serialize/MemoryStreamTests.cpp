/*
 * Exercises the in-memory serialization round trip with small Object classes made for it. The
 * fixture registers those classes once per process, creates objects through the class registry and
 * deletes what is left after each test. Every class describes its layout in one templated
 * Transfer, and the tests drive that same method through writing to an array, reading back,
 * copying between objects, building a type tree and collecting references. MSShape also records
 * the flags of its last read and its awakenings, so a test can tell a bare read from a copy that
 * ends by awakening the object.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TestClassIDs.h"

namespace mstest
{
// A plain value type without registration: the templated Transfer is enough for the classes below
// to stream it as a nested field, and its members become paths such as m_LocalPosition.x in a type
// tree.
struct Position
{
    float x = 0;
    float y = 0;
    float z = 0;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
    }
};

// Fields of several kinds, one reference that dependency collection follows and one it does
// not, and a record of the last read and awakening.
class MSShape : public Object
{
    REGISTER_CLASS(MSShape, Object, kTestClassID_MemoryStreamShape);
    DECLARE_OBJECT_SERIALIZE()
public:
    MSShape(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override
    {
        // Counted rather than flagged, so a test can tell no awakening from one and one from two.
        ++m_AwakeCount;
        m_LastAwakeMode = mode;
    }

    Position m_LocalPosition;
    EngineString m_Name;
    DynamicArray<uint8_t> m_Bytes;
    PPtr<MSShape> m_Followed;
    PPtr<MSShape> m_NotFollowed;
    // The three records below are not part of Transfer, so copying or reading an object never
    // carries them over from the source.
    uint32_t m_LastReadFlags = 0;
    int m_AwakeCount = 0;
    AwakeMode m_LastAwakeMode = kDefaultAwake;
};

template<class TransferFunction>
void MSShape::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_LocalPosition);
    TRANSFER(m_Name);
    TRANSFER(m_Bytes);
    // The byte array can have any length, so the position is aligned before the references. Writer
    // and reader both run this line, which keeps them at the same offset.
    transfer.Align();
    // The flag is what makes reference collection follow this field; m_NotFollowed goes through
    // the plain macro and is stored the same way but not followed.
    transfer.Transfer(m_Followed, "m_Followed", kCollectReferenceMask);
    TRANSFER(m_NotFollowed);
    // A compile-time test, so GetFlags is only required of transfer functions that read.
    if constexpr (TransferFunction::kIsReading)
        m_LastReadFlags = transfer.GetFlags();
}
IMPLEMENT_OBJECT_SERIALIZE(MSShape)
IMPLEMENT_CLASS(MSShape)

// Another class with the same first field.
class MSOther : public Object
{
    REGISTER_CLASS(MSOther, Object, kTestClassID_MemoryStreamOther);
    DECLARE_OBJECT_SERIALIZE()
public:
    MSOther(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    Position m_LocalPosition;
};

template<class TransferFunction>
void MSOther::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_LocalPosition);
}
IMPLEMENT_OBJECT_SERIALIZE(MSOther)
IMPLEMENT_CLASS(MSOther)

// A class whose layout depends on the instance, as a script's does.
class MSScripted : public Object
{
    REGISTER_CLASS(MSScripted, Object, kTestClassID_MemoryStreamScripted);
    DECLARE_OBJECT_SERIALIZE()
public:
    MSScripted(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    // Equal class IDs do not prove equal layouts for such a class, so a copy has to compare the
    // layouts of the two instances.
    bool HasScriptDefinedLayout() const override { return true; }

    // Decides whether m_Extra belongs to the layout. It is not transferred itself, so a test must
    // set it by hand on each instance.
    bool m_HasExtra = false;
    int32_t m_Value = 0;
    int32_t m_Extra = 0;
};

template<class TransferFunction>
void MSScripted::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    if (m_HasExtra)
        TRANSFER(m_Extra);
}
IMPLEMENT_OBJECT_SERIALIZE(MSScripted)
IMPLEMENT_CLASS(MSScripted)

class MemoryStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before every test while class registration lasts for the whole process, hence
        // the static flag. BuildClassTables comes after the last RegisterClass so that the tables
        // cover all three classes.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            MSShape::RegisterClass();
            MSOther::RegisterClass();
            MSScripted::RegisterClass();
            BuildClassTables();
        }
    }

    void TearDown() override
    {
        const int classes[] = {MSShape::kClassID, MSOther::kClassID, MSScripted::kClassID};
        for (int classID : classes)
        {
            // The IDs are gathered into a separate list first, so deleting objects does not
            // disturb the search that found them.
            std::vector<int> leftovers;
            FindAllObjectIdsOfClass(classID, &leftovers, false);
            for (int instanceID : leftovers)
                DeleteObject(FindObjectById(instanceID));
        }
    }

    template<class T> static T* New()
    {
        // Passing 0 as the instance ID asks for a fresh one. The cast is unchecked and relies on
        // T::kClassID producing a T.
        return static_cast<T*>(CreateObjectByClassId(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    static MSShape* NewShape(const char* name, size_t byteCount)
    {
        MSShape* shape = New<MSShape>();
        shape->m_LocalPosition.x = 1.5f;
        shape->m_LocalPosition.y = -2;
        shape->m_LocalPosition.z = 1e6f;
        shape->m_Name = name;
        // The cast wraps values above 255: i = 37 gives 259, stored as 3. Neighbouring bytes
        // always differ, so a shifted read shows up in the comparison.
        for (size_t i = 0; i < byteCount; ++i)
            shape->m_Bytes.push_back(uint8_t(i * 7));
        return shape;
    }

    static void ExpectSameFields(const MSShape& a, const MSShape& b)
    {
        // Floats are compared exactly, because a round trip must keep the bits and not just come
        // close.
        EXPECT_EQ(a.m_LocalPosition.x, b.m_LocalPosition.x);
        EXPECT_EQ(a.m_LocalPosition.y, b.m_LocalPosition.y);
        EXPECT_EQ(a.m_LocalPosition.z, b.m_LocalPosition.z);
        EXPECT_EQ(a.m_Name, b.m_Name);
        EXPECT_EQ(std::vector<uint8_t>(a.m_Bytes.begin(), a.m_Bytes.end()), std::vector<uint8_t>(b.m_Bytes.begin(), b.m_Bytes.end()));
        EXPECT_EQ(a.m_Followed, b.m_Followed);
        EXPECT_EQ(a.m_NotFollowed, b.m_NotFollowed);
    }
};

TEST(MemoryCacheReader, ServesTheArrayInBlocksOf256)
{
    DynamicArray<uint8_t> bytes;
    for (int i = 0; i < 300; ++i)
        bytes.push_back(uint8_t(i));
    // With 300 bytes, block 0 is full and block 1 holds bytes 256 to 299, which is the length of
    // 44 expected below. Block 2 lies past the end and comes back as an empty range, not as an
    // error.
    MemoryCacheReader reader(bytes);
    EXPECT_EQ(256u, reader.GetCacheSize());
    EXPECT_EQ(300u, reader.GetFileLength());
    EXPECT_STREQ("MemoryStream", reader.GetPathName());
    EXPECT_EQ(bytes.data(), reader.GetAddressOfMemory());

    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    reader.LockCacheBlock(1, &begin, &end);
    EXPECT_EQ(bytes.data() + 256, begin);
    EXPECT_EQ(44, end - begin);
    reader.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(begin, end);

    uint8_t out[8];
    // This read crosses the block boundary: it covers offsets 252 to 259, and the byte at 259 was
    // stored as 259 - 256 = 3.
    reader.DirectRead(out, 252, 8);
    EXPECT_EQ(252, out[0]);
    EXPECT_EQ(3, out[7]);
    // Only offsets 296 to 299 exist. The last real byte is 299 - 256 = 43, or 0x2B, at out[3]; the
    // rest of the buffer must be filled with zeros.
    reader.DirectRead(out, 296, 8);
    EXPECT_EQ(0x2B, out[3]);
    EXPECT_EQ(0, out[4]) << "past the end reads as zeros";
}

TEST_F(MemoryStreamTest, WritingLeavesExactlyTheObjectsBytesAndReadsBack)
{
    // 12 (position) + 12 (name) + 4 + 256 (bytes) + 16 (references) = 300 bytes.
    MSShape* source = NewShape("abcdefg", 256);
    source->m_Followed = New<MSShape>();
    // The name above takes a 4-byte length, 7 characters and 1 byte of padding, which makes its
    // 12. This reference has only an ID and no object behind it, and must still survive the trip.
    source->m_NotFollowed.SetInstanceID(-4242);
    DynamicArray<uint8_t> bytes(kMemSerialization);
    bytes.push_back(0xAA); // replaced, not appended to

    ConsoleCapture capture;
    WriteObjectToArray(*source, bytes, 0);
    EXPECT_EQ(300u, bytes.size());
    // The capacity is checked too, so the array must not keep spare room from growing while it was
    // written.
    EXPECT_EQ(300u, bytes.capacity());

    // Eight bytes more than the object's form are accepted silently.
    for (int i = 0; i < 8; ++i)
        bytes.push_back(0xFF);
    MSShape* copy = New<MSShape>();
    ReadObjectFromArray(*copy, bytes, kTransferLiveObjectCopy);
    ExpectSameFields(*source, *copy);
    EXPECT_EQ(uint32_t(kTransferLiveObjectCopy), copy->m_LastReadFlags);
    // ReadObjectFromArray only fills the fields; awakening is left to the caller.
    EXPECT_EQ(0, copy->m_AwakeCount);
    EXPECT_EQ("", capture.Text());
}

TEST_F(MemoryStreamTest, ReadingPastTheEndOfTheArrayIsReported)
{
    MSShape* source = NewShape("a name long enough", 40);
    DynamicArray<uint8_t> bytes;
    WriteObjectToArray(*source, bytes, 0);
    // The form is 12 + 24 + 44 + 16 = 96 bytes, and 86 remain. The cut falls inside the
    // references, so the name, which ends at byte 36, is still complete.
    bytes.resize(bytes.size() - 10);

    ConsoleCapture capture;
    MSShape* copy = New<MSShape>();
    ReadObjectFromArray(*copy, bytes, 0);
    EXPECT_TRUE(capture.Contains("Error while reading serialized data.")) << capture.Text();
    EXPECT_EQ(source->m_Name, copy->m_Name) << "what could be read was read";
}

TEST_F(MemoryStreamTest, CopySerializedDataCopiesAndAwakensWithMode4)
{
    MSShape* source = NewShape("source", 5);
    // No object is made for this ID; the reference itself is what has to arrive.
    source->m_Followed.SetInstanceID(88);
    MSShape* destination = New<MSShape>();
    CopySerializedData(*source, *destination);
    ExpectSameFields(*source, *destination);
    EXPECT_EQ(uint32_t(kTransferLiveObjectCopy), destination->m_LastReadFlags);
    EXPECT_EQ(1, destination->m_AwakeCount);
    EXPECT_EQ(kDidLoadFromSerializedCopy, destination->m_LastAwakeMode);
    EXPECT_EQ(0, source->m_AwakeCount);
}

TEST_F(MemoryStreamTest, CopySerializedDataRefusesDifferentTypes)
{
    MSShape* shape = NewShape("shape", 3);
    MSOther* other = New<MSOther>();
    // Both classes begin with m_LocalPosition, so a copy that ignored the types would put 9 into
    // shape's x. Finding 1.5 there shows that the refusal comes before the first field is written.
    other->m_LocalPosition.x = 9;

    ConsoleCapture capture;
    CopySerializedData(*other, *shape);
    EXPECT_TRUE(capture.Contains("Source and Destination Types do not match"));
    EXPECT_EQ(1.5f, shape->m_LocalPosition.x);
    EXPECT_EQ(0, shape->m_AwakeCount);

    // Instances whose script-defined layouts differ are refused the same way.
    MSScripted* plain = New<MSScripted>();
    MSScripted* extended = New<MSScripted>();
    extended->m_HasExtra = true;
    extended->m_Value = 5;
    // The same message is expected twice, so the first one must be cleared or the second check
    // would pass on old text.
    capture.Clear();
    CopySerializedData(*extended, *plain);
    EXPECT_TRUE(capture.Contains("Source and Destination Types do not match"));
    EXPECT_EQ(0, plain->m_Value);

    // With the flag set on both instances the layouts agree, and the same call now succeeds.
    plain->m_HasExtra = true;
    capture.Clear();
    CopySerializedData(*extended, *plain);
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(5, plain->m_Value);
}

TEST_F(MemoryStreamTest, GeneratedTypeTreeFindsFieldsByPath)
{
    MSShape* shape = NewShape("tree", 0);
    TypeTree tree;
    // Generating must replace what the tree held, so this child may not be found afterwards.
    tree.AddChild().m_Name = "left over";
    GenerateTypeTree(*shape, tree, 0);
    EXPECT_EQ("Base", std::string(tree.m_Name.c_str()));
    EXPECT_EQ("MSShape", std::string(tree.m_Type.c_str()));
    EXPECT_EQ(nullptr, FindTypeTreeNodeByPath(tree, "left over"));

    const TypeTree* x = FindTypeTreeNodeByPath(tree, "m_LocalPosition.x");
    ASSERT_NE(nullptr, x);
    EXPECT_EQ("float", std::string(x->m_Type.c_str()));
    // The offset counts from the start of the whole object, not from the enclosing
    // m_LocalPosition.
    EXPECT_EQ(int32_t(reinterpret_cast<char*>(&shape->m_LocalPosition.x) - reinterpret_cast<char*>(shape)), x->m_ByteOffset);
    // A path fails as a whole if its last part is unknown, as here, or its first, as on the next
    // line.
    EXPECT_EQ(nullptr, FindTypeTreeNodeByPath(tree, "m_LocalPosition.w"));
    EXPECT_EQ(nullptr, FindTypeTreeNodeByPath(tree, "m_Position.x"));
    EXPECT_NE(nullptr, FindTypeTreeNodeByPath(tree, "m_Followed.m_PathID"));
}

TEST_F(MemoryStreamTest, CollectsFollowedReferencesOnce)
{
    MSShape* a = NewShape("a", 0);
    MSShape* b = NewShape("b", 0);
    MSShape* notFollowed = NewShape("c", 0);
    // The two objects refer to each other, so collecting ends only because an ID already in the
    // set is not visited again. The starting object is part of the result.
    a->m_Followed = b;
    b->m_Followed = a;
    a->m_NotFollowed = notFollowed;
    b->m_NotFollowed.SetInstanceID(-77777); // gone: nothing to collect

    InstanceIDSet collected;
    CollectReferencedInstanceIDs(*a, collected);
    EXPECT_EQ((InstanceIDSet{a->GetInstanceID(), b->GetInstanceID()}), collected);
    EXPECT_EQ("b", b->m_Name);

    IDCollectorFunctor functor(collected);
    // The functor returns the ID unchanged either way. Only the flag decides whether it is added,
    // so the set stays at 2 here and grows to 3 with the mask.
    EXPECT_EQ(notFollowed->GetInstanceID(), functor.GenerateInstanceID(notFollowed->GetInstanceID(), 0));
    EXPECT_EQ(2u, collected.size());
    EXPECT_EQ(notFollowed->GetInstanceID(), functor.GenerateInstanceID(notFollowed->GetInstanceID(), kCollectReferenceMask));
    EXPECT_EQ(3u, collected.size());
}

TEST_F(MemoryStreamTest, ALongReferenceChainDoesNotExhaustTheStack)
{
    const int kLength = 50000;
    std::vector<MSShape*> chain;
    for (int i = 0; i < kLength; ++i)
        chain.push_back(New<MSShape>());
    // The last object keeps its null reference and ends the chain. A collector that recursed once
    // per link would be 50000 calls deep here.
    for (int i = 0; i + 1 < kLength; ++i)
        chain[i]->m_Followed = chain[i + 1];

    InstanceIDSet collected;
    CollectReferencedInstanceIDs(*chain[0], collected);
    EXPECT_EQ(size_t(kLength), collected.size());
    EXPECT_EQ(1u, collected.count(chain.back()->GetInstanceID()));
}
} // namespace mstest

/*
 * Checks that animation curves survive the binary transfer and that the type tree built for them
 * describes the same layout. One helper serializes a curve into a byte array and another reads
 * such an array back, both through TransferAnimationCurve, so the tests can compare raw 32-bit
 * words, evaluated values or key counts. The type tree test hands a TypeTreeBuilder to that same
 * function and flattens the resulting nodes to text.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace
{
template<class T>
DynamicArray<uint8_t> WriteCurveBytes(AnimationCurveTpl<T>& curve)
{
    DynamicArray<uint8_t> bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(cacher);
    TransferAnimationCurve(transfer, curve, "curve");
    // A failed write is reported here, at its source, as well as through whatever mismatch it
    // later causes in the calling test.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

template<class T>
bool ReadCurveBytes(AnimationCurveTpl<T>& curve, const DynamicArray<uint8_t>& bytes)
{
    // The cacher takes an array of block pointers that are not const. The bytes lie in one
    // contiguous block, so the address of a single local pointer serves as that array.
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), 4096);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    TransferAnimationCurve(transfer, curve, "curve");
    // The out-of-bounds state is read before End closes the reader. It is returned, not asserted,
    // because one test expects a failing read.
    const bool clean = !transfer.GetCachedReader().IsOutOfBounds();
    transfer.GetCachedReader().End();
    return clean;
}

std::vector<uint32_t> CurveWords(const DynamicArray<uint8_t>& bytes)
{
    // Integer division drops trailing bytes that do not fill a word, so callers check the byte
    // size separately where it matters.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

uint32_t CurveFloatBits(float f)
{
    uint32_t u;
    // Copying the bits lets a float be compared with a stream word: 1.0f becomes 0x3f800000.
    std::memcpy(&u, &f, 4);
    return u;
}

const TypeTree& CurveChild(const TypeTree& node, size_t index)
{
    // The index is not checked, so it must be below the number of children.
    auto it = node.m_Children.begin();
    std::advance(it, std::ptrdiff_t(index));
    return *it;
}

std::string CurveNodeText(const TypeTree& node, int depth = 0)
{
    // Each node gives one line of name, type, byte size and meta flag, indented by two spaces per
    // level. Parents come before their children, so the text shows the tree in stream order.
    std::string text = std::string(size_t(depth) * 2, ' ') + node.m_Name.c_str() + ":" + node.m_Type.c_str() + ":" +
                       std::to_string(node.m_ByteSize) + ":" + std::to_string(node.m_MetaFlag) + "\n";
    for (const TypeTree& child : node.m_Children)
        text += CurveNodeText(child, depth + 1);
    return text;
}
} // namespace

TEST(AnimationCurveTransfer, ByteLayoutOfEmptyAndTwoKeyCurves)
{
    AnimationCurve empty;
    // No keys leaves three words: the count 0, then the two infinity modes, which are 2 by
    // default.
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 2}), CurveWords(WriteCurveBytes(empty)));

    AnimationCurve twoKeys;
    twoKeys.AddKey(Keyframe(0.0f, 1.0f));
    twoKeys.AddKey(Keyframe(1.0f, 0.0f));
    const DynamicArray<uint8_t> bytes = WriteCurveBytes(twoKeys);
    // 4 bytes of count, two keys of 16 bytes and two infinity modes of 4 bytes make 44.
    ASSERT_EQ(44u, bytes.size());
    const uint32_t one = CurveFloatBits(1.0f);
    // The count comes first, then time, value, inSlope and outSlope of each key, then the infinity
    // modes.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, one, 0, 0, one, 0, 0, 0, 2, 2}), CurveWords(bytes));

    AnimationCurve read;
    read.Evaluate(0.5f); // a cache from before the read must not survive it
    ASSERT_TRUE(ReadCurveBytes(read, bytes));
    // Times -1 and 2 lie outside the keys, so the infinity modes take part as well. Exact equality
    // is fair because both curves hold the same bits.
    for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f})
        EXPECT_EQ(twoKeys.Evaluate(t), read.Evaluate(t)) << t;
}

TEST(AnimationCurveTransfer, VectorAndQuaternionCurvesRoundTrip)
{
    AnimationCurveVec3 vec;
    KeyframeVec3 a(0.0f, Vector3f(1, 2, 3));
    a.outSlope = Vector3f(0.5f, 0, -1);
    vec.AddKey(a);
    vec.AddKey(KeyframeVec3(2.0f, Vector3f(-1, 0, 4)));
    // Differs from the 2 that a default float curve writes, so a field lost in the transfer would
    // show.
    vec.m_PreInfinity = 0;
    const DynamicArray<uint8_t> vecBytes = WriteCurveBytes(vec);
    // A key is a 4-byte time and three vectors of 12 bytes, 40 in all, so the stream has 92 bytes.
    EXPECT_EQ(4u + 2 * 40 + 8, vecBytes.size());
    AnimationCurveVec3 vecRead;
    ASSERT_TRUE(ReadCurveBytes(vecRead, vecBytes));
    ASSERT_EQ(2u, vecRead.m_Curve.size());
    EXPECT_EQ(0, vecRead.m_PreInfinity);
    EXPECT_EQ(vec.EvaluateClamp(0.7f), vecRead.EvaluateClamp(0.7f));

    AnimationCurveQuat quat;
    quat.AddKey(KeyframeQuat(0.0f, Quaternionf(0, 0, 0, 1)));
    quat.AddKey(KeyframeQuat(1.0f, Quaternionf(0, 0.7071f, 0, 0.7071f)));
    const DynamicArray<uint8_t> quatBytes = WriteCurveBytes(quat);
    // With quaternions of 16 bytes a key takes 4 + 3 * 16 = 52 bytes, and the stream 116.
    EXPECT_EQ(4u + 2 * 52 + 8, quatBytes.size());
    AnimationCurveQuat quatRead;
    ASSERT_TRUE(ReadCurveBytes(quatRead, quatBytes));
    // Both keys have zero x and z, so y and w carry the result.
    const Quaternionf q0 = quat.EvaluateClamp(0.3f), q1 = quatRead.EvaluateClamp(0.3f);
    EXPECT_EQ(q0.y, q1.y);
    EXPECT_EQ(q0.w, q1.w);
}

// A key count that cannot fit in the data allocates nothing: an empty curve and a report.
TEST(AnimationCurveTransfer, ACountBeyondTheDataGivesAnEmptyCurve)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    DynamicArray<uint8_t> bytes = WriteCurveBytes(curve);
    // At 16 bytes a key this count asks for 0xfffffff0 bytes, while the stream holds 28. It
    // replaces the count in the first word.
    const uint32_t huge = 0x0fffffff;
    std::memcpy(bytes.data(), &huge, 4);
    AnimationCurve read;
    // The target starts with a key, so the test also shows that a failed read drops the old
    // contents.
    read.AddKey(Keyframe(3.0f, 3.0f));
    EXPECT_FALSE(ReadCurveBytes(read, bytes));
    EXPECT_EQ(0, read.GetKeyCount());
}

TEST(AnimationCurveTransfer, TypeTreeNodes)
{
    AnimationCurve curve;
    TypeTree root;
    TypeTreeBuilder builder(root, 0, &curve, int32_t(sizeof(curve)));
    // The name passed here becomes the root's name. In the expected text -1 marks nodes of varying
    // size: the array and its parents. A key is four floats, hence 16.
    TransferAnimationCurve(builder, curve, "rolloffCustomCurve");
    // The first field opened fills the root node itself.
    // Children carry their parents' meta flags too (the builder passes them down).
    EXPECT_EQ("rolloffCustomCurve:AnimationCurve:-1:0\n"
              "  m_Curve:vector:-1:1\n"
              "    Array:Array:-1:1\n"
              "      size:int:4:1\n"
              "      data:Keyframe:16:1\n"
              "        time:float:4:1\n"
              "        value:float:4:1\n"
              "        inSlope:float:4:1\n"
              "        outSlope:float:4:1\n"
              "  m_PreInfinity:int:4:1\n"
              "  m_PostInfinity:int:4:1\n",
              CurveNodeText(root));
    // The version is not part of the flattened text, so it is checked on its own.
    EXPECT_EQ(2, root.m_Version);

    AnimationCurveVec3 vec;
    TypeTree vecRoot;
    TypeTreeBuilder vecBuilder(vecRoot, 0, &vec, int32_t(sizeof(vec)));
    TransferAnimationCurve(vecBuilder, vec, "curve");
    // The path goes from the root to m_Curve, to its Array, and to child 1, the element; child 0
    // is the size.
    const TypeTree& key = CurveChild(CurveChild(CurveChild(vecRoot, 0), 0), 1);
    // The flag 2097153 is 2097152 + 1: the vector nodes add one bit to the inherited 1 and pass
    // both to x, y and z.
    EXPECT_EQ("data:Keyframe:40:1\n"
              "  time:float:4:1\n"
              "  value:Vector3f:12:2097153\n"
              "    x:float:4:2097153\n"
              "    y:float:4:2097153\n"
              "    z:float:4:2097153\n"
              "  inSlope:Vector3f:12:2097153\n"
              "    x:float:4:2097153\n"
              "    y:float:4:2097153\n"
              "    z:float:4:2097153\n"
              "  outSlope:Vector3f:12:2097153\n"
              "    x:float:4:2097153\n"
              "    y:float:4:2097153\n"
              "    z:float:4:2097153\n",
              CurveNodeText(key));
}

/*
 * Checks what a transform writes to and reads from its binary stream, its type tree, its reference
 * remap and a resource image, then the repairs made when a damaged hierarchy is loaded. Expected
 * streams are lists of 32-bit words, so a mismatch shows as integers in stream order. Links travel
 * as instance IDs and become pointers on use, so the objects they name have to exist when a test
 * follows them. The repair tests build a broken stream with the same helpers, load it, run the
 * consistency check directly or through AwakeAfterLoad, and then read the captured console text.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <utility>
#include "tests/support/TransformTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace xformtest;

namespace
{
struct TransformSerialize : TransformTest
{
};

// Only whole words are kept: the division drops one to three trailing bytes, so a stream of 41
// bytes gives the same ten words as its first 40.
std::vector<int32_t> Words(const Bytes& bytes)
{
    std::vector<int32_t> words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Inverse of Words for streams whose length is a multiple of four. Both copy raw memory, so the
// byte order stays that of the host.
Bytes BytesOfWords(const std::vector<int32_t>& words)
{
    Bytes bytes;
    bytes.resize(words.size() * 4);
    memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Takes the bit pattern rather than the value: 1.0f becomes 0x3F800000, not 1. Comparing these
// words is therefore exact, and 0.0f differs from -0.0f.
int32_t FloatWord(float value)
{
    int32_t word;
    memcpy(&word, &value, 4);
    return word;
}

// The stream of a transform in the plain reference form: owner, ten pose floats, children,
// father.
std::vector<int32_t> TransformWords(int gameObjectID, const float (&pose)[10], const std::vector<int>& children, int father)
{
    // A reference takes two words, the instance ID and then a zero. Without children the result
    // has 2 + 10 + 1 + 2 = 15 words, and each child adds two.
    std::vector<int32_t> words = {gameObjectID, 0};
    for (float value : pose)
        words.push_back(FloatWord(value));
    words.push_back(int32_t(children.size()));
    for (int child : children)
    {
        words.push_back(child);
        words.push_back(0);
    }
    words.push_back(father);
    words.push_back(0);
    return words;
}

// Logs each ID as it was before replacement, in visiting order, and swaps only the ID equal to
// from. With both fields left at 0 it changes nothing.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        seen.push_back(std::make_pair(instanceID, metaFlags));
        return instanceID == from ? to : instanceID;
    }
    std::vector<std::pair<int, uint32_t>> seen;
    int from = 0;
    int to = 0;
};
} // namespace

TEST_F(TransformSerialize, BinaryRoundTrip)
{
    Transform& grandparent = MakeTransform("gp");
    Transform& parent = MakeTransform("parent", &grandparent);
    Transform& a = MakeTransform("a", &parent);
    Transform& b = MakeTransform("b", &parent);
    // The rotation already has unit length (0.36 + 0.64 = 1). The scale has unequal factors and a
    // single negative one, so both scale flags come into play.
    parent.SetLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), Vector3f(-1.0f, 2.0f, 2.0f));

    const Bytes bytes = WriteObjectBytes(parent);
    // The stream puts rotation first, then position, then scale, whereas SetLocalTRS takes the
    // position first.
    const float pose[10] = {0.0f, 0.6f, 0.0f, 0.8f, 1.0f, 2.0f, 3.0f, -1.0f, 2.0f, 2.0f};
    EXPECT_EQ(TransformWords(parent.GetGameObject()->GetInstanceID(), pose, {a.GetInstanceID(), b.GetInstanceID()},
                             grandparent.GetInstanceID()),
              Words(bytes));

    Transform* copy = static_cast<Transform*>(NewComponent(Transform::kClassID));
    ReadObjectBytes(*copy, bytes);
    EXPECT_EQ(parent.GetLocalRotation(), copy->GetLocalRotation());
    EXPECT_EQ(parent.GetLocalPosition(), copy->GetLocalPosition());
    EXPECT_EQ(parent.GetLocalScale(), copy->GetLocalScale());
    // The stream carries no scale kind, so the copy has to derive it from the scale it read.
    EXPECT_EQ(kNonUniformScaleTransform | kOddNegativeScaleTransform, copy->GetScaleKind());
    ASSERT_EQ(2, copy->GetChildCount());
    // Reading stores just the ID, and GetChild turns it into a pointer. This check must stay ahead
    // of the GetChild calls or it would find the entry resolved.
    EXPECT_FALSE(copy->GetChildren()[0].IsResolved());
    EXPECT_EQ(&a, copy->GetChild(0));
    EXPECT_EQ(&b, copy->GetChild(1));
    EXPECT_EQ(&grandparent, copy->GetParent());
    EXPECT_EQ(parent.GetGameObject(), copy->GetGameObject());
}

TEST_F(TransformSerialize, LiveObjectCopyLeavesTheLinks)
{
    Transform& source = MakeTransform("source");
    source.SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    Transform& target = MakeTransform("target");
    Transform& child = MakeTransform("child", &target);

    const Bytes bytes = WriteObjectBytes(source, kTransferLiveObjectCopy);
    // Ten pose floats of four bytes each: the live copy leaves out owner, children and father.
    EXPECT_EQ(40u, bytes.size());
    ReadObjectBytes(target, bytes, kTransferLiveObjectCopy);
    EXPECT_EQ(Vector3f(7.0f, 8.0f, 9.0f), target.GetLocalPosition());
    // The source has no children, so a count of 0 here would mean that its links had been copied
    // over the target's.
    EXPECT_EQ(&child, target.GetChild(0));
    EXPECT_EQ(1, target.GetChildCount());
    EXPECT_EQ(nullptr, target.GetParent());
    EXPECT_EQ(std::string("target"), target.GetGameObject()->GetName());
}

TEST_F(TransformSerialize, TypeTree)
{
    Transform& t = MakeTransform("t");
    TypeTree root;
    BuildTypeTree(t, root);
    EXPECT_EQ("Base", std::string(root.m_Name.c_str()));
    EXPECT_EQ("Transform", std::string(root.m_Type.c_str()));
    EXPECT_EQ((std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_LocalRotation:Quaternionf", "m_LocalPosition:Vector3f",
                                        "m_LocalScale:Vector3f", "m_Children:vector", "m_Father:PPtr<Transform>"}),
              ChildFields(root));

    const TypeTree* rotation = FindTypeTreeNodeByPath(root, "m_LocalRotation");
    ASSERT_NE(nullptr, rotation);
    EXPECT_EQ(0x200800u, rotation->m_MetaFlag);
    EXPECT_EQ(16, rotation->m_ByteSize);
    EXPECT_EQ((std::vector<std::string>{"x:float", "y:float", "z:float", "w:float"}), ChildFields(*rotation));
    EXPECT_EQ(0x200800u, FindTypeTreeNodeByPath(root, "m_LocalScale")->m_MetaFlag);

    const TypeTree* children = FindTypeTreeNodeByPath(root, "m_Children");
    // The list and the owner share one flag value, while the father's lacks the 0x40 bit. The
    // remap test expects the same values to reach its functor.
    EXPECT_EQ(0x10041u, children->m_MetaFlag);
    const TypeTree* element = FindTypeTreeNodeByPath(root, "m_Children.Array.data");
    ASSERT_NE(nullptr, element);
    EXPECT_EQ("PPtr<Transform>", std::string(element->m_Type.c_str()));
    // These two ints are the two words that TransformWords writes for a reference.
    EXPECT_EQ((std::vector<std::string>{"m_FileID:int", "m_PathID:int"}), ChildFields(*element));
    EXPECT_EQ(0x10001u, FindTypeTreeNodeByPath(root, "m_Father")->m_MetaFlag);
    EXPECT_EQ(0x10041u, FindTypeTreeNodeByPath(root, "m_GameObject")->m_MetaFlag);

    TypeTree copyTree;
    BuildTypeTree(t, copyTree, kTransferLiveObjectCopy);
    EXPECT_EQ((std::vector<std::string>{"m_LocalRotation:Quaternionf", "m_LocalPosition:Vector3f", "m_LocalScale:Vector3f"}),
              ChildFields(copyTree));
    // The same 40 bytes that the live copy stream occupies, so tree and stream agree on which
    // fields are left out.
    EXPECT_EQ(40, copyTree.m_ByteSize);
}

TEST_F(TransformSerialize, RemapVisitsOwnerChildrenAndFather)
{
    Transform& father = MakeTransform("father");
    Transform& t = MakeTransform("t", &father);
    Transform& a = MakeTransform("a", &t);
    Transform& b = MakeTransform("b", &t);

    RecordingFunctor functor;
    // Mapping a onto b makes the change visible: afterwards both child entries name b.
    functor.from = a.GetInstanceID();
    functor.to = b.GetInstanceID();
    RemapReferencesTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&functor);
    t.RemapObjectReferences(transfer);

    // The order is that of the stream. The child entries arrive with the flags of m_Children, not
    // with flags of their own.
    const std::vector<std::pair<int, uint32_t>> expected = {{t.GetGameObject()->GetInstanceID(), 0x10041u},
                                                            {a.GetInstanceID(), 0x10041u},
                                                            {b.GetInstanceID(), 0x10041u},
                                                            {father.GetInstanceID(), 0x10001u}};
    EXPECT_EQ(expected, functor.seen);
    // Written back unresolved: resolved on the next use.
    EXPECT_FALSE(t.GetChildren()[0].IsResolved());
    EXPECT_EQ(&b, t.GetChild(0));
}

TEST_F(TransformSerialize, ChildrenFromAResourceImage)
{
    Transform& a = MakeTransform("a");
    Transform& b = MakeTransform("b");
    Transform& father = MakeTransform("father");
    Transform& t = MakeTransform("t");

    // The stream holds the count and an offset into the image; the father follows inline.
    const float pose[10] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    // With no children this gives 15 words, and cutting to 12 keeps the owner (2) and the pose
    // (10). The tail then supplies the child count, the byte offset into the image and the
    // father's two words.
    std::vector<int32_t> words = TransformWords(t.GetGameObject()->GetInstanceID(), pose, {}, 0);
    words.resize(12);
    const std::vector<int32_t> tail = {2, 8, father.GetInstanceID(), 0};
    words.insert(words.end(), tail.begin(), tail.end());

    // The two leading -1 words are filler that the offset of 8 bytes skips; reading from the start
    // would pick them up as a child. Two references of 8 bytes then end at byte 24, exactly the
    // image size.
    std::vector<int32_t> imageWords = {-1, -1, a.GetInstanceID(), 0, b.GetInstanceID(), 0};
    ResourceImage image;
    image.data = reinterpret_cast<uint8_t*>(imageWords.data());
    image.size = uint32_t(imageWords.size() * 4);
    ResourceImage* images[kResourceImageCount] = {nullptr, &image, nullptr};

    ReadObjectBytes(t, BytesOfWords(words), 0, images, kResourceImageDefault);
    ASSERT_EQ(2, t.GetChildCount());
    EXPECT_EQ(&a, t.GetChild(0));
    EXPECT_EQ(&b, t.GetChild(1));
    EXPECT_EQ(&father, t.GetParent());
    // The list must hold its own storage rather than point into imageWords, which is a local
    // buffer.
    EXPECT_TRUE(t.GetChildren().owns_data());

    // A range outside the image is reported and reads as no children.
    ConsoleCapture console;
    // Word 12 is the count and word 13 the offset; 4000 lies far beyond the 24 bytes of the image.
    words[13] = 4000;
    ReadObjectBytes(t, BytesOfWords(words), 0, images, kResourceImageDefault);
    EXPECT_EQ(0, t.GetChildCount());
    // The father follows the offset in the stream itself, so a bad range must not disturb reading
    // it.
    EXPECT_EQ(&father, t.GetParent());
    EXPECT_TRUE(console.Contains("Resource data out of bounds!"));
}

TEST_F(TransformSerialize, CheckConsistencyRepairsABrokenHierarchy)
{
    Transform& parent = MakeTransform("parent", nullptr, true);
    Transform& c = MakeTransform("c", &parent);
    Transform& d = MakeTransform("d", &parent);
    Transform& other = MakeTransform("other");
    Transform& x = MakeTransform("x", &other);
    Transform& gone = MakeTransform("gone");
    // The ID has to be taken before the deletion, after which the reference no longer names a live
    // object.
    const int goneID = gone.GetInstanceID();
    DeleteObject(&gone);

    // Loaded as: NaN position x, an unnormalised rotation, and children [c, x, c, c, gone]
    // (d is missing from the list although its father is the parent).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float pose[10] = {0.0f, 0.0f, 0.0f, 2.0f, nan, 5.0f, 6.0f, 1.0f, infinity, 1.0f};
    const std::vector<int> children = {c.GetInstanceID(), x.GetInstanceID(), c.GetInstanceID(), c.GetInstanceID(), goneID};
    // Only the parent's own data is replaced. The other transforms keep their father links, so x
    // still names other and d still names parent, which is what makes the two sides disagree.
    ReadObjectBytes(parent, BytesOfWords(TransformWords(parent.GetGameObject()->GetInstanceID(), pose, children, 0)));
    Events().clear();

    ConsoleCapture console;
    parent.CheckConsistency();
    // From [c, x, c, c, gone] the first c stays, its two repeats go, x goes because its father is
    // other, and gone goes because its ID finds no object.
    EXPECT_EQ(std::vector<Transform*>{&c}, (std::vector<Transform*>{parent.GetChild(0)}));
    EXPECT_EQ(1, parent.GetChildCount());
    // A rotation of (0, 0, 0, 2) normalises to the identity. In position and scale just the
    // non-finite component becomes 0, and its neighbours keep their values.
    EXPECT_EQ(Quaternionf::identity, parent.GetLocalRotation());
    EXPECT_EQ(Vector3f(0.0f, 5.0f, 6.0f), parent.GetLocalPosition());
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 1.0f), parent.GetLocalScale());
    const std::string text = console.Text();
    const size_t multiple = text.find("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent");
    const size_t another = text.find("CheckConsistency: Transform child has another parent");
    const size_t missing = text.find("CheckConsistency: Transform child can't be loaded");
    EXPECT_NE(std::string::npos, multiple);
    EXPECT_NE(std::string::npos, another);
    EXPECT_NE(std::string::npos, missing);
    // The duplicate message is expected first, although x stands ahead of the second c in the
    // list.
    EXPECT_LT(multiple, another);
    EXPECT_LT(another, missing);
    // The two extra entries for c share one message, so three kinds of damage give three chunks.
    EXPECT_EQ(3u, console.Chunks().size());

    // The child missing from its parent's list is appended, silently; no change is announced.
    console.Clear();
    // This repair runs from the child's side: the parent's own check left d out, as the count of 1
    // above shows.
    d.CheckConsistency();
    EXPECT_EQ(&d, parent.GetChild(1));
    EXPECT_EQ("", console.Text());
    EXPECT_TRUE(Events().empty());
    // Dropping x from the wrong list leaves its link to its real father alone.
    EXPECT_EQ(&other, x.GetParent());
}

// A damaged file may link transforms in a loop; loading one of them cuts the loop (every walk
// down the children would otherwise never end) and reports it once.
TEST_F(TransformSerialize, LoadingCutsALoopOfParents)
{
    const float pose[10] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    struct Case
    {
        const char* name;
        bool selfParent;
    };
    for (const Case& loop : {Case{"two transforms, each the other's parent", false}, Case{"a transform its own parent", true}})
    {
        SCOPED_TRACE(loop.name);
        Transform& a = MakeTransform("a");
        Transform& b = MakeTransform("b");
        // In the self-parent case other is a, so the first stream alone closes the loop and b
        // takes no part.
        Transform& other = loop.selfParent ? a : b;
        ReadObjectBytes(a, BytesOfWords(TransformWords(a.GetGameObject()->GetInstanceID(), pose, {other.GetInstanceID()},
                                                       other.GetInstanceID())));
        // The loop of two closes only with this second load, so both reads must come before
        // AwakeAfterLoad.
        if (!loop.selfParent)
            ReadObjectBytes(b, BytesOfWords(TransformWords(b.GetGameObject()->GetInstanceID(), pose, {a.GetInstanceID()},
                                                           a.GetInstanceID())));

        ConsoleCapture console;
        a.AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(nullptr, a.GetParent());
        EXPECT_TRUE(console.Contains("CheckConsistency: Transform is its own ancestor; detached from its parent"));
        if (loop.selfParent)
            EXPECT_EQ(0, a.GetChildCount());
        else
        {
            // By now a has no father, so the link from b back to a must be gone from b's list,
            // while b remains a's child.
            b.AwakeAfterLoad(kDidLoadFromDisk);
            EXPECT_EQ(&b, a.GetChild(0));
            EXPECT_EQ(&a, b.GetParent());
            EXPECT_EQ(0, b.GetChildCount());
        }
        // The capture spans both AwakeAfterLoad calls, so waking b must not report the loop a
        // second time.
        EXPECT_EQ(1u, console.Chunks().size());
    }
}

/*
 * Checks how a type tree is built from a live object by running its Transfer method through a
 * builder, and how such trees are compared, copied, searched and printed. The builder nests one
 * node inside another as fields open and close, so indexes, sizes, offsets and flags all depend on
 * the order of the transfer calls. BuildTree produces a tree, and Child, Node and ExpectNode then
 * read it back. The last test covers a separate lookup that leads from a class and a current field
 * name to the older names of that field.
 */
#include <gtest/gtest.h>
#include <cstddef>
#include <string>
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"

namespace
{
// The shape of a named object: a name, then a number of a derived class.
struct NamedThing
{
    EngineString m_Name;
    int32_t m_Value = 0;
    static const char* GetTypeString() { return "NamedThing"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The mask shows up in the tree as 0x1 and is passed down to the nodes inside the string,
        // while the mask on m_Value shows up as 0x10 on that node alone.
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
        transfer.Transfer(m_Value, "m_Value", kNotEditableMask);
    }
};

// Three one-byte fields followed by an int make the compiler insert padding before value, so
// offsets in memory and the sum of transferred sizes differ.
struct FixedFields
{
    bool a = false, b = false, c = false;
    int32_t value = 0;
    double d = 0;
    static const char* GetTypeString() { return "FixedFields"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        TRANSFER(c);
        // Align marks the field transferred just before it, here c, with 0x4000. Moving the call
        // would put the mark on another node.
        transfer.Align();
        TRANSFER(value);
        TRANSFER(d);
    }
};

// Fills root from scratch, so a tree can be reused. objectSize bounds the addresses that count as
// inside the object; passing less than sizeof(T) leaves the later fields without an offset.
template<class T>
void BuildTree(T& object, TypeTree& root, int32_t objectSize = int32_t(sizeof(T)))
{
    root.Reset();
    TypeTreeBuilder builder(root, 0, &object, objectSize);
    builder.Transfer(object, "Base");
    // A null current node shows that each field opened during the transfer was also closed.
    EXPECT_EQ(nullptr, builder.GetCurrentNode());
}

// Steps through the children from the front, so index must be below m_Children.size().
const TypeTree& Child(const TypeTree& node, size_t index)
{
    TypeTree::Children::const_iterator i = node.m_Children.begin();
    std::advance(i, index);
    return *i;
}

TypeTree& Child(TypeTree& node, size_t index)
{
    TypeTree::Children::iterator i = node.m_Children.begin();
    std::advance(i, index);
    return *i;
}

const TypeTree& Node(const TypeTree& root, const char* path)
{
    const TypeTree* node = FindTypeTreeNodeByPath(root, path);
    EXPECT_NE(nullptr, node) << path;
    // A path that is not found fails the expectation above, then yields this empty node, so the
    // caller can go on comparing without dereferencing null.
    static TypeTree none;
    return node != nullptr ? *node : none;
}

// Filled by position in brace lists, so the order of these members must match the tables in the
// tests below.
struct Expected
{
    const char* type;
    const char* name;
    int byteSize;
    int index;
    int isArray;
    unsigned metaFlags;
};

void ExpectNode(const TypeTree& node, const Expected& e)
{
    SCOPED_TRACE(e.name);
    // Converting to std::string compares the text; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(e.type, std::string(node.m_Type.c_str()));
    EXPECT_EQ(e.name, std::string(node.m_Name.c_str()));
    EXPECT_EQ(e.byteSize, node.m_ByteSize);
    EXPECT_EQ(e.index, node.m_Index);
    EXPECT_EQ(e.isArray, node.m_IsArray);
    EXPECT_EQ(e.metaFlags, node.m_MetaFlag);
}
}

TEST(TypeTreeBuilder, NamedObjectShapeInPreOrder)
{
    NamedThing thing;
    TypeTree root;
    BuildTree(thing, root);

    // The size is -1 because the string has no fixed length, and one such field makes each
    // enclosing node -1 too, although m_Value alone is 4 bytes.
    ExpectNode(root, {"NamedThing", "Base", -1, 0, 0, 0x8000});
    ASSERT_EQ(2u, root.m_Children.size());
    const TypeTree& name = Child(root, 0);
    ExpectNode(name, {"string", "m_Name", -1, 1, 0, 0x8001});
    const TypeTree& array = Child(name, 0);
    // 0x4001 is the inherited 0x1 plus the alignment mark 0x4000. The mark stays on this node:
    // size and data below have only 0x1, while the string and the root above get 0x8000, meaning
    // that something beneath them is aligned.
    ExpectNode(array, {"Array", "Array", -1, 2, 1, 0x4001});
    ASSERT_EQ(2u, array.m_Children.size());
    ExpectNode(Child(array, 0), {"int", "size", 4, 3, 0, 0x1});
    ExpectNode(Child(array, 1), {"char", "data", 1, 4, 0, 0x1});
    const TypeTree& value = Child(root, 1);
    ExpectNode(value, {"int", "m_Value", 4, 5, 0, 0x10});

    // Offsets for fields inside the object only; the array's size lives on the stack.
    EXPECT_EQ(0, root.m_ByteOffset);
    EXPECT_EQ(int(offsetof(NamedThing, m_Name)), name.m_ByteOffset);
    EXPECT_EQ(int(offsetof(NamedThing, m_Value)), value.m_ByteOffset);
    EXPECT_EQ(&thing.m_Value, value.m_DirectPtr);
    EXPECT_EQ(-1, Child(array, 0).m_ByteOffset);
    EXPECT_EQ(&root, name.m_Father);
    EXPECT_EQ(&name, array.m_Father);
}

TEST(TypeTreeBuilder, FixedFieldsSumWithoutPadding)
{
    FixedFields fixed;
    TypeTree root;
    BuildTree(fixed, root);
    // The sum is 15, less than sizeof(FixedFields), because neither the padding after c nor the
    // Align call adds to it.
    EXPECT_EQ(1 + 1 + 1 + 4 + 8, root.m_ByteSize);
    EXPECT_EQ(0x4000u, Child(root, 2).m_MetaFlag);
    EXPECT_EQ(0x8000u, root.m_MetaFlag);
    EXPECT_EQ(0u, Child(root, 3).m_MetaFlag);

    // The address just past the object is outside it.
    TypeTree shorter;
    // The object is cut off exactly where value begins, so value gets -1 while c, which lies
    // before the cut, keeps its offset.
    BuildTree(fixed, shorter, int32_t(offsetof(FixedFields, value)));
    EXPECT_EQ(-1, Child(shorter, 3).m_ByteOffset);
    EXPECT_EQ(int(offsetof(FixedFields, c)), Child(shorter, 2).m_ByteOffset);
}

TEST(TypeTreeBuilder, EveryFieldKindHasItsShape)
{
    AllKinds all;
    TypeTree root;
    BuildTree(all, root);
    EXPECT_EQ(2, root.m_Version);
    EXPECT_EQ(-1, root.m_ByteSize);

    // Indexes are 0, 1, 2, ... in pre-order without gaps.
    int expected = 0;
    // An explicit stack replaces recursion. Children are pushed last to first, so the first child
    // is on top and is visited next, which gives pre-order.
    std::vector<const TypeTree*> stack = {&root};
    while (!stack.empty())
    {
        const TypeTree* node = stack.back();
        stack.pop_back();
        ASSERT_EQ(expected++, node->m_Index) << node->m_Name.c_str();
        for (auto i = node->m_Children.rbegin(); i != node->m_Children.rend(); ++i)
            stack.push_back(&*i);
    }

    struct Case
    {
        const char* path;
        Expected node;
    };
    // The gaps between indexes are the nodes left out here. A string takes four (itself, Array,
    // size, data), so stdName at 19 puts ints at 23. Flags combine in the same way: inner.s.Array
    // is 0x4011, from 0x10 inherited from inner, 0x1 that a string's Array has by itself, and the
    // alignment mark 0x4000.
    const Case cases[] = {
        {"b3", {"bool", "b3", 1, 3, 0, 0x101}},
        {"c", {"char", "c", 1, 4, 0, 0}},
        {"i8", {"SInt8", "i8", 1, 5, 0, 0}},
        {"u8", {"UInt8", "u8", 1, 6, 0, 0}},
        {"i16", {"SInt16", "i16", 2, 7, 0, 0}},
        {"u16", {"UInt16", "u16", 2, 8, 0, 0x4000}},
        {"i32", {"int", "i32", 4, 9, 0, 0}},
        {"u32", {"unsigned int", "u32", 4, 10, 0, 0}},
        {"f", {"float", "f", 4, 11, 0, 0}},
        {"i64", {"SInt64", "i64", 8, 12, 0, 0}},
        {"u64", {"UInt64", "u64", 8, 13, 0, 0}},
        {"d", {"double", "d", 8, 14, 0, 0}},
        {"stdName", {"string", "stdName", -1, 19, 0, 0x8000}},
        {"ints", {"vector", "ints", -1, 23, 0, 0}},
        {"ints.Array", {"Array", "Array", -1, 24, 1, 0}},
        {"ints.Array.size", {"int", "size", 4, 25, 0, 0}},
        {"ints.Array.data", {"int", "data", 4, 26, 0, 0}},
        {"strings.Array.data", {"string", "data", -1, 34, 0, 0x8000}},
        {"strings.Array.data.Array", {"Array", "Array", -1, 35, 1, 0x4001}},
        {"inners.Array.data", {"Inner", "data", -1, 41, 0, 0x8000}},
        {"inners.Array.data.s", {"string", "s", -1, 44, 0, 0x8000}},
        {"points.Array.data", {"Point", "data", 8, 51, 0, 0}},
        {"bytes", {"vector", "bytes", -1, 54, 0, 0x4000}},
        {"bytes.Array.data", {"UInt8", "data", 1, 57, 0, 0}},
        {"table", {"map", "table", -1, 58, 0, 0x8000}},
        {"table.Array.data", {"pair", "data", -1, 61, 0, 0x8000}},
        {"table.Array.data.first", {"int", "first", 4, 62, 0, 0}},
        {"table.Array.data.second", {"string", "second", -1, 63, 0, 0x8000}},
        {"pair", {"pair", "pair", 10, 67, 0, 0}},
        {"pair.first", {"SInt16", "first", 2, 68, 0, 0}},
        {"inner", {"Inner", "inner", -1, 70, 0, 0x8010}},
        {"inner.a", {"int", "a", 4, 71, 0, 0x10}},
        {"inner.s.Array", {"Array", "Array", -1, 74, 1, 0x4011}},
        {"blob", {"TypelessData", "blob", -1, 77, 1, 0x4000}},
        {"blob.size", {"int", "size", 4, 78, 0, 0}},
        {"blob.data", {"UInt8", "data", 1, 79, 0, 0}},
        {"ref", {"PPtr<FakeObject>", "ref", 8, 80, 0, 0x40}},
        {"ref.m_FileID", {"int", "m_FileID", 4, 81, 0, 0x41}},
        {"ref.m_PathID", {"int", "m_PathID", 4, 82, 0, 0x41}},
        {"refs.Array.data", {"PPtr<FakeObject>", "data", 8, 86, 0, 0}},
        {"version", {"int", "version", 4, 89, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ExpectNode(Node(root, c.path), c.node);
    }
    // The walk counted each node once, so the last index is 89, that of version.
    EXPECT_EQ(90, expected);
    const char* base = reinterpret_cast<const char*>(&all);
    // The offset of a nested member is measured from the outermost object, not from the inner
    // struct that holds it.
    EXPECT_EQ(int(reinterpret_cast<const char*>(&all.inner.s) - base), Node(root, "inner.s").m_ByteOffset);
    // The elements of a container are not stored within the object's own bytes, so their fields
    // have no offset.
    EXPECT_EQ(-1, Node(root, "inners.Array.data.a").m_ByteOffset);
}

TEST(TypeTreeBuilder, FlagsPassDownExceptTheDescendantMark)
{
    TypeTree root;
    // With no object behind it the builder can be driven by hand, as long as each BeginField is
    // matched by an EndField.
    TypeTreeBuilder builder(root, 0, nullptr, 0);
    builder.BeginField("Base", "Thing", nullptr, 0x8000 | 0x10);
    // The child takes 0x10 from its parent and adds its own 0x1, giving 0x11; the parent's 0x8000
    // is not inherited.
    builder.BeginField("child", "Sub", nullptr, 0x1);
    EXPECT_EQ(0x11u, builder.GetCurrentNode()->m_MetaFlag);
    builder.Align(); // no children yet: nothing changes
    EXPECT_EQ(0x11u, builder.GetCurrentNode()->m_MetaFlag);
    // Even when passed in directly, 0x8000 does not stick to the new node, which holds just the
    // inherited 0x11.
    builder.BeginField("leaf", "int", nullptr, 0x8000);
    EXPECT_EQ(0x11u, builder.GetCurrentNode()->m_MetaFlag);
    builder.SetByteSize(4);
    builder.EndField();
    // The leaf is closed and child is current again, so the mark goes to the leaf: 0x11 becomes
    // 0x4011. Its ancestors end up with 0x8000 added, and the leaf's 4 bytes become the size of
    // the root.
    builder.Align();
    builder.EndField();
    builder.EndField();
    EXPECT_EQ(nullptr, builder.GetCurrentNode());
    EXPECT_EQ(0x8010u, root.m_MetaFlag);
    EXPECT_EQ(0x8011u, Child(root, 0).m_MetaFlag);
    EXPECT_EQ(0x4011u, Child(Child(root, 0), 0).m_MetaFlag);
    EXPECT_EQ(4, root.m_ByteSize);
}

TEST(TypeTree, EqualityComparesLayoutOnly)
{
    NamedThing thing;
    TypeTree a;
    BuildTree(thing, a);
    TypeTree b(a);
    EXPECT_TRUE(TypeTree::Equals(a, b));

    // Copies point at their own parents; offsets belong to the described object.
    EXPECT_EQ(&b, Child(b, 0).m_Father);
    EXPECT_EQ(&Child(b, 0), Child(Child(b, 0), 0).m_Father);
    // The copy drops the offset but keeps the index.
    EXPECT_EQ(-1, Child(b, 1).m_ByteOffset);
    EXPECT_EQ(5, Child(b, 1).m_Index);

    // Index, offset and the flags 0x40 and 0x8000 may differ between equal trees. The cases below
    // show that the 0x4000 flag, version, name and number of children may not, and the version
    // case changes a grandchild, so the comparison goes all the way down.
    Child(b, 1).m_Index = 17;
    Child(b, 1).m_ByteOffset = 3;
    Child(b, 1).m_MetaFlag |= 0x40 | 0x8000;
    EXPECT_TRUE(TypeTree::Equals(a, b));

    TypeTree aligned(a);
    Child(aligned, 1).m_MetaFlag |= 0x4000;
    EXPECT_FALSE(TypeTree::Equals(a, aligned));
    TypeTree versioned(a);
    Child(Child(versioned, 0), 0).m_Version = 2;
    EXPECT_FALSE(TypeTree::Equals(a, versioned));
    TypeTree renamed(a);
    Child(renamed, 1).m_Name = "m_Other";
    EXPECT_FALSE(TypeTree::Equals(a, renamed));
    TypeTree fewer(a);
    fewer.m_Children.pop_back();
    EXPECT_FALSE(TypeTree::Equals(a, fewer));

    // Assigning a subtree to its own root keeps the subtree intact.
    TypeTree tree(a);
    // The source node is owned by the target's own child list, so clearing that list before
    // copying would destroy what is being copied.
    tree = Child(tree, 0);
    EXPECT_EQ("m_Name", std::string(tree.m_Name.c_str()));
    EXPECT_EQ(&tree, Child(tree, 0).m_Father);
    // A move gives the root a new address, so its children must be pointed at the new parent.
    TypeTree moved(std::move(tree));
    EXPECT_EQ(&moved, Child(moved, 0).m_Father);
}

TEST(TypeTree, FindByPathAndText)
{
    AllKinds all;
    TypeTree root;
    BuildTree(all, root);
    EXPECT_EQ("a", std::string(Node(root, "inner.a").m_Name.c_str()));
    // Paths start below the root and each part must match a whole name: a missing leaf, a missing
    // first part and "in", a mere prefix of inner, all give null.
    EXPECT_EQ(nullptr, FindTypeTreeNodeByPath(root, "inner.w"));
    EXPECT_EQ(nullptr, FindTypeTreeNodeByPath(root, "nothing.a"));
    EXPECT_EQ(nullptr, FindTypeTreeNodeByPath(root, "in"));

    NamedThing thing;
    TypeTree named;
    BuildTree(thing, named);
    EXPECT_EQ("NamedThing Base // size -1, index 0, array 0, version 1, flags 0x8000\n"
              "  string m_Name // size -1, index 1, array 0, version 1, flags 0x8001\n"
              "    Array Array // size -1, index 2, array 1, version 1, flags 0x4001\n"
              "      int size // size 4, index 3, array 0, version 1, flags 0x1\n"
              "      char data // size 1, index 4, array 0, version 1, flags 0x1\n"
              "  int m_Value // size 4, index 5, array 0, version 1, flags 0x10\n",
              std::string(TypeTreeToText(named).c_str()));
}

// m_Older is registered first but comes out last, so the order follows the text and not the calls,
// and the repeated m_Old is held once. Nothing here removes the entries again, so the class name
// should stay unique to this test.
TEST(FieldRenames, RegistrationsAreKeptOnceInOrder)
{
    RegisterFieldRename("TestRenameClass", "m_Older", "m_New");
    RegisterFieldRename("TestRenameClass", "m_Old", "m_New");
    RegisterFieldRename("TestRenameClass", "m_Old", "m_New");
    const FieldRenameSet* names = GetFieldRenames("TestRenameClass", "m_New");
    ASSERT_NE(nullptr, names);
    ASSERT_EQ(2u, names->size());
    EXPECT_EQ(std::string("m_Old"), *names->begin());
    EXPECT_EQ(std::string("m_Older"), *names->rbegin());
    // Looked up by text, not by pointer.
    std::string className = "TestRenameClass";
    EXPECT_EQ(names, GetFieldRenames(className.c_str(), "m_New"));
    // The lookup goes from the new name to the old ones and is separate for each class, so an old
    // name or another class finds nothing.
    EXPECT_EQ(nullptr, GetFieldRenames("TestRenameClass", "m_Old"));
    EXPECT_EQ(nullptr, GetFieldRenames("OtherClass", "m_New"));
}

#pragma once
// The self-description of a class's stream layout: one node per serialized field, with its
// name, type name, byte size, pre-order index, version and meta flags. Built by driving a
// field list with the TypeTreeBuilder.
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include "Runtime/Memory/STLAllocator.h"

typedef std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemTypeTree>> TypeTreeString;

class TypeTree
{
public:
    // A list, so appending a child never moves the existing ones (the builder keeps
    // pointers to open nodes).
    typedef std::list<TypeTree, STLAllocator<TypeTree, kMemTypeTree>> Children;

    TypeTree();
    // Copies names, byte size, index, is-array, version and meta flags of every node; the
    // copied children point at their new parents. Offsets and field addresses belong to
    // the described object and are not copied.
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);
    TypeTree(TypeTree&& other) noexcept;
    TypeTree& operator=(TypeTree&& other) noexcept;

    // Appends an empty child whose father is this node.
    TypeTree& AddChild();
    void DeleteChildren();
    // Back to a fresh node: no children, no father, every field at its default.
    void Reset();

    // Same byte size, field name, type name, version, alignment bit and children, in order.
    // Index, is-array, offsets, addresses and the other meta bits are not compared.
    static bool Equals(const TypeTree& a, const TypeTree& b);

    Children m_Children;
    TypeTree* m_Father;
    TypeTreeString m_Type;
    TypeTreeString m_Name;
    int32_t m_ByteSize;   // -1 when the field's stream size varies
    int32_t m_Index;      // pre-order position in the whole tree; -1 until numbered
    int32_t m_IsArray;
    int32_t m_Version;
    uint32_t m_MetaFlag;  // TypeTreeMetaFlags
    int32_t m_ByteOffset; // offset inside the described object, -1 when outside it
    void* m_DirectPtr;    // the field's address as the field list gave it; not owned

private:
    void CopyFieldsFrom(const TypeTree& other);
    void AdoptChildren();
};

// The node reached by matching each dot-separated part of path against the children's
// field names in turn; null when a part matches no child.
const TypeTree* FindTypeTreeNodeByPath(const TypeTree& node, std::string_view path);

// The tree as indented text, one node per line (for dump tools and test messages).
EngineString TypeTreeToText(const TypeTree& tree);

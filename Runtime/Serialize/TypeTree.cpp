/*
 * Builds, copies, compares and searches trees of field descriptions in which a node holds its
 * children by value and each child points back at its father. Copying rebuilds the children one by
 * one through AddChild, while moving takes over the whole list and then redirects the father
 * pointers. Both assignments leave the target's own father alone, so a node can be overwritten in
 * place inside a larger tree.
 */
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Strings/StringUtility.h"

TypeTree::TypeTree()
    : m_Father(nullptr)
    , m_ByteSize(-1)
    , m_Index(-1)
    , m_IsArray(0)
    , m_Version(1)
    , m_MetaFlag(0)
    , m_ByteOffset(-1)
    , m_DirectPtr(nullptr)
{
}

TypeTree::TypeTree(const TypeTree& other)
    : TypeTree()
{
    // The offset and address keep the defaults set by the delegated constructor, -1 and null,
    // because CopyFieldsFrom does not touch them.
    CopyFieldsFrom(other);
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        // The copy of a subtree of this tree must be taken before the children go.
        TypeTree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TypeTree::TypeTree(TypeTree&& other) noexcept
    : m_Children(std::move(other.m_Children))
    , m_Father(nullptr)
    , m_Type(std::move(other.m_Type))
    , m_Name(std::move(other.m_Name))
    , m_ByteSize(other.m_ByteSize)
    , m_Index(other.m_Index)
    , m_IsArray(other.m_IsArray)
    , m_Version(other.m_Version)
    , m_MetaFlag(other.m_MetaFlag)
    , m_ByteOffset(other.m_ByteOffset)
    , m_DirectPtr(other.m_DirectPtr)
{
    // Moving the list keeps the child nodes at their addresses, so grandchildren still have the
    // right fathers; only the direct children name other and need redirecting.
    AdoptChildren();
}

TypeTree& TypeTree::operator=(TypeTree&& other) noexcept
{
    if (this != &other)
    {
        // other may be a descendant of this node: take everything out of it before the
        // old children go.
        TypeTree taken(std::move(other));
        m_Children = std::move(taken.m_Children);
        m_Type = std::move(taken.m_Type);
        m_Name = std::move(taken.m_Name);
        m_ByteSize = taken.m_ByteSize;
        m_Index = taken.m_Index;
        m_IsArray = taken.m_IsArray;
        m_Version = taken.m_Version;
        m_MetaFlag = taken.m_MetaFlag;
        m_ByteOffset = taken.m_ByteOffset;
        m_DirectPtr = taken.m_DirectPtr;
        // Until this call the children name the local taken as their father, and it dies at the
        // end of this block.
        AdoptChildren();
    }
    return *this;
}

// Children are appended, not replaced, so the target must have none yet; the copy constructor and
// AddChild both supply a fresh node.
void TypeTree::CopyFieldsFrom(const TypeTree& other)
{
    m_Type = other.m_Type;
    m_Name = other.m_Name;
    m_ByteSize = other.m_ByteSize;
    m_Index = other.m_Index;
    m_IsArray = other.m_IsArray;
    m_Version = other.m_Version;
    m_MetaFlag = other.m_MetaFlag;
    for (Children::const_iterator i = other.m_Children.begin(); i != other.m_Children.end(); ++i)
        AddChild().CopyFieldsFrom(*i);
}

void TypeTree::AdoptChildren()
{
    for (Children::iterator i = m_Children.begin(); i != m_Children.end(); ++i)
        i->m_Father = this;
}

TypeTree& TypeTree::AddChild()
{
    m_Children.emplace_back();
    TypeTree& child = m_Children.back();
    child.m_Father = this;
    return child;
}

void TypeTree::DeleteChildren()
{
    m_Children.clear();
}

void TypeTree::Reset()
{
    *this = TypeTree();
    // The move assignment keeps the old father, so it has to be cleared separately.
    m_Father = nullptr;
}

bool TypeTree::Equals(const TypeTree& a, const TypeTree& b)
{
    if (a.m_ByteSize != b.m_ByteSize || a.m_Version != b.m_Version)
        return false;
    if ((a.m_MetaFlag & kAlignAfterFieldFlag) != (b.m_MetaFlag & kAlignAfterFieldFlag))
        return false;
    if (a.m_Name != b.m_Name || a.m_Type != b.m_Type)
        return false;
    if (a.m_Children.size() != b.m_Children.size())
        return false;
    Children::const_iterator i = a.m_Children.begin();
    Children::const_iterator j = b.m_Children.begin();
    for (; i != a.m_Children.end(); ++i, ++j)
    {
        if (!Equals(*i, *j))
            return false;
    }
    return true;
}

// For "m_Position.x" the first dot is at 10: "m_Position" is matched among the children of node
// and the path becomes "x". With no dot left, substr takes the whole rest and that match is the
// result. The name of node itself is never compared, and among children with equal names the first
// one wins.
const TypeTree* FindTypeTreeNodeByPath(const TypeTree& node, std::string_view path)
{
    const TypeTree* current = &node;
    while (true)
    {
        size_t dot = path.find('.');
        std::string_view part = path.substr(0, dot);
        const TypeTree* match = nullptr;
        for (TypeTree::Children::const_iterator i = current->m_Children.begin(); i != current->m_Children.end(); ++i)
        {
            if (std::string_view(i->m_Name.data(), i->m_Name.size()) == part)
            {
                match = &*i;
                break;
            }
        }
        if (match == nullptr || dot == std::string_view::npos)
            return match;
        current = match;
        path = path.substr(dot + 1);
    }
}

// Writes a node before its children, two spaces per level, so a grandchild of the root is indented
// by four.
static void AppendNodeText(EngineString& text, const TypeTree& node, int depth)
{
    text.append(size_t(depth) * 2, ' ');
    text += FormatString("%s %s // size %d, index %d, array %d, version %d, flags 0x%x\n",
                         node.m_Type.c_str(), node.m_Name.c_str(), node.m_ByteSize, node.m_Index,
                         node.m_IsArray, node.m_Version, node.m_MetaFlag);
    for (TypeTree::Children::const_iterator i = node.m_Children.begin(); i != node.m_Children.end(); ++i)
        AppendNodeText(text, *i, depth + 1);
}

EngineString TypeTreeToText(const TypeTree& tree)
{
    EngineString text;
    AppendNodeText(text, tree, 0);
    return text;
}

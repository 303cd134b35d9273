/*
 * Turns the calls of a field list into a TypeTree, with m_Current as the open node and the father
 * pointers as the stack above it. BeginField goes one level down and EndField one level up, so the
 * two must pair. Sizes and alignment marks reach a father only when its child closes, so a leaf's
 * size has to be set between the two calls.
 */
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include <cstdint>

TypeTreeBuilder::TypeTreeBuilder(TypeTree& root, uint32_t flags, const void* objectAddress, int32_t objectSize)
    : TransferBase(flags)
    , m_Root(&root)
    , m_Current(nullptr)
    , m_ObjectAddress(objectAddress)
    , m_ObjectSize(objectSize)
    , m_NextIndex(0)
{
}

void TypeTreeBuilder::BeginField(const char* name, const char* type, const void* fieldAddress, uint32_t metaFlags)
{
    TypeTree* node;
    if (m_Current == nullptr)
    {
        node = m_Root;
        node->m_Father = nullptr;
        node->m_MetaFlag = metaFlags;
    }
    else
    {
        node = &m_Current->AddChild();
        // In the father, kDescendantAlignsFlag speaks of children that came earlier, so a new
        // child starts without it.
        node->m_MetaFlag = (m_Current->m_MetaFlag | metaFlags) & ~uint32_t(kDescendantAlignsFlag);
    }
    node->m_Name = name;
    node->m_Type = type;
    node->m_ByteSize = 0;
    node->m_Index = m_NextIndex++;

    // The offset is kept only for fields inside the object; the difference is taken in
    // full width so a far-away temporary can never wrap into the object's range.
    if (fieldAddress != nullptr && m_ObjectAddress != nullptr)
    {
        intptr_t offset = intptr_t(fieldAddress) - intptr_t(m_ObjectAddress);
        // With a 64-byte object at 0x1000, a field at 0x1010 gets offset 16; one at 0x1040 would
        // get 64, past the end, so a new node keeps -1.
        if (offset >= 0 && offset < intptr_t(m_ObjectSize))
            node->m_ByteOffset = int32_t(offset);
    }
    node->m_DirectPtr = const_cast<void*>(fieldAddress);
    m_Current = node;
}

void TypeTreeBuilder::EndField()
{
    if (m_Current == nullptr)
        return;
    TypeTree* closed = m_Current;
    TypeTree* father = closed->m_Father;
    if (closed == m_Root)
        father = nullptr;
    m_Current = father;
    if (father == nullptr)
        return;
    // A size of -1 is sticky: children of 4, -1 and 4 bytes take the father from 4 to -1, where it
    // stays.
    if (closed->m_ByteSize == -1 || father->m_ByteSize == -1)
        father->m_ByteSize = -1;
    else
        father->m_ByteSize += closed->m_ByteSize;
    if (closed->m_MetaFlag & kDescendantAlignsFlag)
        father->m_MetaFlag |= kDescendantAlignsFlag;
}

void TypeTreeBuilder::EndVariableSizeField()
{
    // Replaces the sum of the children, such as 4 + 1 for a string's count and one char, which
    // covers a single element only.
    if (m_Current != nullptr)
        m_Current->m_ByteSize = -1;
    EndField();
}

void TypeTreeBuilder::BeginArrayField(const char* name, const char* type, const void* sizeAddress, uint32_t metaFlags)
{
    BeginField(name, type, nullptr, metaFlags);
    m_Current->m_IsArray = 1;
    BeginField("size", "int", sizeAddress, 0);
    SetByteSize(4);
    EndField();
}

void TypeTreeBuilder::Align()
{
    if (m_Current == nullptr || m_Current->m_Children.empty())
        return;
    m_Current->m_Children.back().m_MetaFlag |= kAlignAfterFieldFlag;
    m_Current->m_MetaFlag |= kDescendantAlignsFlag;
}

void TypeTreeBuilder::SetVersion(int version)
{
    if (m_Current != nullptr)
        m_Current->m_Version = version;
}

void TypeTreeBuilder::SetByteSize(int32_t size)
{
    if (m_Current != nullptr)
        m_Current->m_ByteSize = size;
}

void TypeTreeBuilder::TransferStringArray()
{
    // The size and data nodes get the hide flag too, inherited through BeginField.
    BeginArrayField("Array", "Array", nullptr, kHideInEditorMask);
    BeginField("data", "char", nullptr, 0);
    SetByteSize(1);
    EndField();
    EndVariableSizeField();
    Align();
}

void TypeTreeBuilder::TransferTypelessData(uint32_t& byteCount, const char* name, uint32_t metaFlags)
{
    BeginArrayField(name, "TypelessData", &byteCount, metaFlags);
    BeginField("data", "UInt8", nullptr, 0);
    SetByteSize(1);
    EndField();
    EndVariableSizeField();
    // The array is closed by now, so the mark lands on the array node itself, as the last child of
    // its father.
    Align();
}

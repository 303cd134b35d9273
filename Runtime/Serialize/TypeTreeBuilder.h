#pragma once
// The type-tree backend of a field list: each field described becomes a node of the tree,
// with byte sizes summed from the leaves and alignment marked where the binary backends
// align the stream.
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeBuilder : public TransferBase
{
public:
    static constexpr bool kIsTypeTreeBuilder = true;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapping = false;

    // objectAddress and objectSize: the described object's memory, for byte offsets.
    TypeTreeBuilder(TypeTree& root, uint32_t flags, const void* objectAddress, int32_t objectSize);

    // The first call fills the root; later ones append a child to the current node, which
    // inherits the current node's flags except kDescendantAlignsFlag.
    void BeginField(const char* name, const char* type, const void* fieldAddress, uint32_t metaFlags);
    // Closes the current node, adding its size (or -1) and its alignment mark to the father.
    void EndField();
    void EndVariableSizeField();
    // Opens an array node with its "size" child; the caller describes one element as
    // "data" and closes the array with EndVariableSizeField.
    void BeginArrayField(const char* name, const char* type, const void* sizeAddress, uint32_t metaFlags);
    // Marks the last child of the current node: the stream is aligned after it.
    void Align();
    void SetVersion(int version);
    void SetByteSize(int32_t size);
    TypeTree* GetCurrentNode() const { return m_Current; }

    // Raw bytes whose count is transferred first: a "TypelessData" array node.
    void TransferTypelessData(uint32_t& byteCount, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessDataBytes(uint32_t, void*) {}

    template<class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

private:
    template<class T> void TransferArrayElement(const char* containerType, const char* name, const void* address, uint32_t metaFlags);
    void TransferStringArray();

    TypeTree* m_Root;
    TypeTree* m_Current;
    const void* m_ObjectAddress;
    int32_t m_ObjectSize;
    int32_t m_NextIndex;
};

template<class T>
void TypeTreeBuilder::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    if constexpr (IsTransferNumber<T>)
    {
        BeginField(name, NumberTypeName<T>(), &data, metaFlags);
        SetByteSize(int32_t(sizeof(T)));
        EndField();
    }
    else if constexpr (IsTransferString<T>)
    {
        BeginField(name, "string", &data, metaFlags);
        TransferStringArray();
        EndField();
    }
    else if constexpr (IsTransferArray<T>)
    {
        TransferArrayElement<typename TransferDetail::ArrayKind<T>::Element>("vector", name, &data, metaFlags);
    }
    else if constexpr (IsTransferMap<T>)
    {
        typedef std::pair<typename TransferDetail::MapKind<T>::Key, typename TransferDetail::MapKind<T>::Value> Pair;
        TransferArrayElement<Pair>("map", name, &data, metaFlags);
    }
    else if constexpr (IsTransferPair<T>)
    {
        BeginField(name, "pair", &data, metaFlags);
        Transfer(data.first, "first");
        Transfer(data.second, "second");
        EndField();
    }
    else
    {
        static_assert(IsTransferReference<T> || IsTransferStructure<T>,
                      "a field type needs static GetTypeString() and a Transfer template");
        BeginField(name, T::GetTypeString(), &data, metaFlags);
        data.Transfer(*this);
        EndField();
    }
}

// Containers are described by one element under the name "data", built from a default
// value that lives outside the object.
template<class T>
void TypeTreeBuilder::TransferArrayElement(const char* containerType, const char* name, const void* address, uint32_t metaFlags)
{
    BeginField(name, containerType, address, metaFlags);
    int32_t size = 0;
    BeginArrayField("Array", "Array", &size, 0);
    T element{};
    Transfer(element, "data");
    EndVariableSizeField();
    EndField();
}

#pragma once
// The binary writer of a field list: fields in order, numbers in native byte order, no
// names and no padding other than explicit alignment.
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/TransferBase.h"

class BinaryWriteTransfer : public TransferBase
{
public:
    static constexpr bool kIsTypeTreeBuilder = false;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsRemapping = false;

    explicit BinaryWriteTransfer(uint32_t flags = 0, int buildTarget = kBuildTargetCurrentPlatform);

    // Start with GetCachedWriter().InitWrite(source); end with CompleteWriting().
    CachedWriter& GetCachedWriter() { return m_Cache; }
    int GetBuildTarget() const { return m_BuildTarget; }

    void WriteDirect(const void* source, size_t size) { m_Cache.Write(source, size); }
    void WriteUInt32(uint32_t value) { m_Cache.Write(value); }
    // Zero bytes up to the next multiple of 4, counted from the start of the stream.
    void Align() { m_Cache.Align(); }
    void SetVersion(int) {}

    // A 4-byte length and the bytes, without the alignment that follows.
    void WriteString(const char* text, size_t length);
    void WriteByteArray(const DynamicArray<uint8_t>& bytes);
    // The bytes of a blob whose count was written before, then alignment.
    void WriteTypelessData(uint32_t byteCount, const void* source);

    void TransferTypelessData(uint32_t& byteCount, const char*, uint32_t = 0) { WriteUInt32(byteCount); }
    void TransferTypelessDataBytes(uint32_t byteCount, void* source) { WriteTypelessData(byteCount, source); }

    template<class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

private:
    template<class Backend, class T> friend void TransferByKind(Backend& backend, T& data);
    template<class T> void TransferNumber(T& data) { m_Cache.Write(data); }
    template<class S> void TransferString(S& text) { WriteString(text.data(), text.size()); }
    template<class Container> void TransferArray(Container& data) { WriteArray(data); }
    template<class T> void TransferMap(T& data);
    template<class Container> void WriteArray(Container& data);

    CachedWriter m_Cache;
    int m_BuildTarget;
};

template<class T>
void BinaryWriteTransfer::Transfer(T& data, const char*, uint32_t)
{
    TransferByKind(*this, data);
}

template<class T>
void BinaryWriteTransfer::TransferMap(T& data)
{
    WriteUInt32(uint32_t(data.size()));
    for (typename T::iterator i = data.begin(); i != data.end(); ++i)
    {
        // Keys are only read here; the field list needs a mutable reference.
        Transfer(const_cast<typename TransferDetail::MapKind<T>::Key&>(i->first), "first");
        Transfer(i->second, "second");
    }
}

template<class Container>
void BinaryWriteTransfer::WriteArray(Container& data)
{
    typedef typename TransferDetail::ArrayKind<Container>::Element Element;
    static_assert(!std::is_same_v<Container, std::vector<bool>>, "std::vector<bool> has no element storage to transfer");
    WriteUInt32(uint32_t(data.size()));
    if constexpr (IsTransferBlockElement<Element>)
    {
        if (!data.empty())
            m_Cache.Write(data.data(), data.size() * sizeof(Element));
    }
    else
    {
        for (Element& element : data)
            Transfer(element, "data");
    }
}

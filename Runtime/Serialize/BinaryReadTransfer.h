#pragma once
// The binary reader of a field list, over a CachedReader positioned on one object's bytes.
// Counts of strings and containers come from the data: they are checked against the bytes
// left in the object's range before anything is allocated for them.
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/TransferBase.h"

class BinaryReadTransfer : public TransferBase
{
public:
    static constexpr bool kIsTypeTreeBuilder = false;
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapping = false;

    explicit BinaryReadTransfer(uint32_t flags = 0);

    // Start with GetCachedReader().InitRead(source, position, size) (and InitResourceImages);
    // end with GetCachedReader().End().
    CachedReader& GetCachedReader() { return m_Cache; }

    [[gnu::always_inline]] void ReadDirect(void* destination, size_t size) { m_Cache.Read(destination, size); }
    [[gnu::always_inline]] uint32_t ReadUInt32()
    {
        uint32_t value;
        m_Cache.Read(value);
        return value;
    }
    // Skips up to the next multiple of 4, counted from the start of the stream.
    void Align() { m_Cache.Align(); }
    void SetVersion(int) {}

    // A string's count and bytes, without the alignment that follows. A corrupt count
    // reads as the empty string.
    template<class S> void ReadString(S& text);
    // A byte array, inline or (while a resource image is active) from the image.
    void ReadByteArray(DynamicArray<uint8_t>& bytes);
    // The bytes of a blob whose count was read before, then alignment; a null destination
    // skips them.
    void ReadTypelessData(uint32_t byteCount, void* destination);

    // The count of raw bytes (0 when corrupt), then the bytes into the caller's storage.
    void TransferTypelessData(uint32_t& byteCount, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessDataBytes(uint32_t byteCount, void* destination) { ReadTypelessData(byteCount, destination); }

    template<class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

private:
    template<class Backend, class T> friend void TransferByKind(Backend& backend, T& data);
    template<class T> void TransferNumber(T& data);
    template<class S> void TransferString(S& text) { ReadString(text); }
    template<class Container> void TransferArray(Container& data) { ReadArray(data); }
    template<class T> void TransferMap(T& data);
    template<class Container> void ReadArray(Container& data);
    // An element count, checked; 0 for a corrupt one.
    size_t ReadCount(size_t elementBytes);
    // The resource-image form of an array (count, then offset into the active image).
    // Returns the count and sets source to the elements, or 0 and null when they are not
    // there. Clears the active image.
    size_t ReadResourceImageArray(size_t elementBytes, const uint8_t** source);

    CachedReader m_Cache;
};

template<class S>
void BinaryReadTransfer::ReadString(S& text)
{
    size_t length = ReadCount(1);
    text.resize(length);
    if (length != 0)
        m_Cache.Read(&text[0], length);
}

template<class T>
void BinaryReadTransfer::Transfer(T& data, const char*, uint32_t)
{
    TransferByKind(*this, data);
}

template<class T>
void BinaryReadTransfer::TransferNumber(T& data)
{
    // Any byte but 0 is true; a bool never holds another value.
    if constexpr (std::is_same_v<T, bool>)
        data = m_Cache.ReadByte() != 0;
    else
        m_Cache.Read(data);
}

template<class T>
void BinaryReadTransfer::TransferMap(T& data)
{
    typedef typename TransferDetail::MapKind<T>::Key Key;
    typedef typename TransferDetail::MapKind<T>::Value Value;
    data.clear();
    size_t count = ReadCount(MinimumStreamBytes<Key>() + MinimumStreamBytes<Value>());
    for (size_t i = 0; i < count; i++)
    {
        std::pair<Key, Value> pair{};
        Transfer(pair.first, "first");
        Transfer(pair.second, "second");
        data.insert(std::move(pair));
    }
}

template<class Container>
void BinaryReadTransfer::ReadArray(Container& data)
{
    typedef typename TransferDetail::ArrayKind<Container>::Element Element;
    static_assert(!std::is_same_v<Container, std::vector<bool>>, "std::vector<bool> has no element storage to transfer");
    if constexpr (IsTransferBlockElement<Element>)
    {
        if (m_Cache.IsResourceImageActive())
        {
            const uint8_t* source = nullptr;
            size_t count = ReadResourceImageArray(sizeof(Element), &source);
            data.resize(count);
            if (count != 0)
                memcpy(static_cast<void*>(data.data()), source, count * sizeof(Element));
            return;
        }
        size_t count = ReadCount(sizeof(Element));
        // The checked count fits in the object's bytes, so the read fills every new element:
        // zeroing them first would only be overwritten.
        if constexpr (std::is_trivially_default_constructible_v<Element> && requires { data.resize_uninitialized(count); })
            data.resize_uninitialized(count);
        else
            data.resize(count);
        if (count != 0)
            m_Cache.Read(data.data(), count * sizeof(Element));
    }
    else
    {
        size_t count = ReadCount(MinimumStreamBytes<Element>());
        data.resize(count);
        for (Element& element : data)
            Transfer(element, "data");
    }
}

// Appends the bytes from cursor up to a NUL byte or end, whichever comes first (the
// metadata reader of serialized files reads its texts so). The cursor moves one past the
// NUL, or to end when there is none; false then, so an unterminated text at the end of a
// buffer is seen without stepping past it.
bool ReadNullTerminatedString(EngineString& text, const char*& cursor, const char* end);

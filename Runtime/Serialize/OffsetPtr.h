#pragma once
// A pointer stored as the distance from its own address to its target, so that a graph of
// plain structures held in one block of memory can be moved or copied as bytes. Written into
// such a block by BlobWriter.
//
//   struct Clip { uint32_t m_KeyCount; OffsetPtr<float> m_Keys; ... };
//   float first = clip->m_Keys[0];
//
// The slot is 16 bytes: the 8-byte offset and 8 bytes kept zero, which is the layout a blob
// written for the running platform gives every offset pointer.
#include <cstdint>

template<class T>
class OffsetPtr
{
public:
    typedef T value_type;

    OffsetPtr() : m_Offset(0), m_Unused(0) {}
    // A copy points at the same target, measured from its own slot.
    OffsetPtr(const OffsetPtr& other) : m_Offset(0), m_Unused(0) { Set(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Set(other.Get());
        return *this;
    }

    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0 : reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this);
    }
    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + intptr_t(m_Offset));
    }
    bool IsNull() const { return m_Offset == 0; }
    int64_t GetOffset() const { return m_Offset; }

    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }

private:
    int64_t m_Offset;
    int64_t m_Unused;
};

template<class T> struct IsOffsetPtrKind { static constexpr bool kValue = false; };
template<class T> struct IsOffsetPtrKind<OffsetPtr<T>> { static constexpr bool kValue = true; };

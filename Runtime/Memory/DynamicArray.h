#pragma once
// The engine's growable array: its memory comes from its label. The top bit of the
// capacity marks memory the array does not own (set by assign_external); such memory is
// never freed or reallocated by the array.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"

template<typename T>
class DynamicArray
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    explicit DynamicArray(MemLabel label = kMemDynamicArray)
        : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}

    DynamicArray(const DynamicArray& other)
        : m_Data(nullptr), m_Label(other.m_Label), m_Size(0), m_Capacity(0)
    {
        assign(other.begin(), other.end());
    }

    DynamicArray(DynamicArray&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }

    DynamicArray& operator=(const DynamicArray& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    DynamicArray& operator=(DynamicArray&& other) noexcept
    {
        if (this != &other)
        {
            clear_dealloc();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }

    ~DynamicArray() { clear_dealloc(); }

    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    bool empty() const { return m_Size == 0; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemLabel get_label() const { return m_Label; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T& front() { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& front() const { return m_Data[0]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    void push_back(const T& value)
    {
        if (m_Size == capacity())
        {
            // The value may live in this array; copy it before the storage moves.
            T copy(value);
            grow();
            new (m_Data + m_Size) T(std::move(copy));
        }
        else
        {
            new (m_Data + m_Size) T(value);
        }
        m_Size++;
    }

    void push_back(T&& value)
    {
        if (m_Size == capacity())
        {
            T moved(std::move(value));
            grow();
            new (m_Data + m_Size) T(std::move(moved));
        }
        else
        {
            new (m_Data + m_Size) T(std::move(value));
        }
        m_Size++;
    }

    T& emplace_back()
    {
        if (m_Size == capacity())
            grow();
        new (m_Data + m_Size) T();
        return m_Data[m_Size++];
    }

    void pop_back()
    {
        m_Size--;
        m_Data[m_Size].~T();
    }

    void resize(size_t newSize)
    {
        if (newSize > capacity())
            reserve(newSize);
        for (size_t i = m_Size; i < newSize; i++)
            new (m_Data + i) T();
        destroy_range(newSize, m_Size);
        m_Size = newSize;
    }

    // Grows without value-initialising the new elements (their bytes are whatever the memory
    // held); for plain records the caller fills at once.
    void resize_uninitialized(size_t newSize)
    {
        static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                      "only plain records may stay uninitialised");
        if (newSize > capacity())
            reserve(newSize);
        m_Size = newSize;
    }

    void resize(size_t newSize, const T& value)
    {
        if (newSize > capacity())
        {
            T copy(value);
            reserve(newSize);
            for (size_t i = m_Size; i < newSize; i++)
                new (m_Data + i) T(copy);
        }
        else
        {
            for (size_t i = m_Size; i < newSize; i++)
                new (m_Data + i) T(value);
        }
        destroy_range(newSize, m_Size);
        m_Size = newSize;
    }

    // Capacity for at least count elements. Memory the array does not own is copied into
    // a block of its own; owned memory is reallocated. A first block is a plain allocation
    // (the inline path, not the reallocation's routing).
    void reserve(size_t count)
    {
        if (capacity() >= count)
            return;
        if (count > SIZE_MAX / 2 / sizeof(T))
            throw std::bad_alloc();
        T* data;
        if (!owns_data() || m_Data == nullptr)
        {
            data = allocate(count);
            copy_into(data, m_Data, m_Size);
        }
        else if (std::is_trivially_copyable<T>::value)
        {
            data = static_cast<T*>(ReallocateWithLabel(m_Data, count * sizeof(T), alignof(T), m_Label, 0, "", __LINE__));
            if (data == nullptr)
                throw std::bad_alloc();
        }
        else
        {
            // Objects that are not plain bytes are moved one by one into the new block.
            data = allocate(count);
            for (size_t i = 0; i < m_Size; i++)
            {
                new (data + i) T(std::move(m_Data[i]));
                m_Data[i].~T();
            }
            FreeWithLabel(m_Data, m_Label);
        }
        m_Data = data;
        m_Capacity = count;
    }

    // Destroys the elements and keeps the memory.
    void clear()
    {
        destroy_range(0, m_Size);
        m_Size = 0;
    }

    // Destroys the elements and frees owned memory; size and capacity become 0.
    void clear_dealloc()
    {
        destroy_range(0, m_Size);
        if (owns_data())
            FreeWithLabel(m_Data, m_Label);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    // Points the array at count elements the caller keeps alive; the array will not free
    // or resize that memory (it copies out when it has to grow).
    void assign_external(T* begin, T* end)
    {
        clear_dealloc();
        m_Data = begin;
        m_Size = size_t(end - begin);
        m_Capacity = m_Size | kNotOwnedBit;
    }

    // Points the empty array at room for capacity elements inside its owner (a small buffer
    // beside it), which the array never frees: elements live there until they outgrow it,
    // then move, in order, to a block of the array's own.
    void use_external_storage(T* storage, size_t capacity)
    {
        clear_dealloc();
        m_Data = storage;
        m_Capacity = capacity | kNotOwnedBit;
    }

    void assign(const T* first, const T* last)
    {
        size_t count = size_t(last - first);
        clear();
        if (count > capacity())
        {
            clear_dealloc();
            reserve(count);
        }
        copy_into(m_Data, first, count);
        m_Size = count;
    }

    iterator erase(iterator position) { return erase(position, position + 1); }

    iterator erase(iterator first, iterator last)
    {
        size_t index = size_t(first - m_Data);
        size_t count = size_t(last - first);
        if (count == 0)
            return first;
        for (size_t i = index; i + count < m_Size; i++)
            m_Data[i] = std::move(m_Data[i + count]);
        destroy_range(m_Size - count, m_Size);
        m_Size -= count;
        return m_Data + index;
    }

    iterator insert(iterator position, const T& value)
    {
        return insert(position, &value, &value + 1);
    }

    iterator insert(iterator position, const T* first, const T* last)
    {
        size_t index = size_t(position - m_Data);
        size_t count = size_t(last - first);
        if (count == 0)
            return m_Data + index;
        // The inserted range may live in this array.
        DynamicArray<T> copy(m_Label);
        const T* source = first;
        if (first >= m_Data && first < m_Data + m_Size)
        {
            copy.assign(first, last);
            source = copy.begin();
        }
        if (m_Size + count > capacity())
        {
            size_t doubled = capacity() * 2;
            reserve(doubled > m_Size + count ? doubled : m_Size + count);
        }
        // Open a gap of count elements at index, from the back.
        for (size_t i = m_Size + count; i-- > index + count;)
        {
            if (i >= m_Size)
                new (m_Data + i) T(std::move(m_Data[i - count]));
            else
                m_Data[i] = std::move(m_Data[i - count]);
        }
        for (size_t i = 0; i < count; i++)
        {
            if (index + i >= m_Size)
                new (m_Data + index + i) T(source[i]);
            else
                m_Data[index + i] = source[i];
        }
        m_Size += count;
        return m_Data + index;
    }

private:
    static const size_t kNotOwnedBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    T* allocate(size_t count)
    {
        T* data = static_cast<T*>(AllocateWithLabel(count * sizeof(T), alignof(T), m_Label, 0, "", __LINE__));
        if (data == nullptr)
            throw std::bad_alloc();
        return data;
    }

    void grow()
    {
        size_t current = capacity();
        reserve(current == 0 ? 1 : current * 2);
    }

    static void copy_into(T* destination, const T* source, size_t count)
    {
        if (std::is_trivially_copyable<T>::value)
        {
            if (count != 0)
                memcpy(static_cast<void*>(destination), static_cast<const void*>(source), count * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < count; i++)
                new (destination + i) T(source[i]);
        }
    }

    void destroy_range(size_t from, size_t to)
    {
        if (!std::is_trivially_destructible<T>::value)
        {
            for (size_t i = from; i < to; i++)
                m_Data[i].~T();
        }
    }

    T* m_Data;
    MemLabel m_Label;
    size_t m_Size;
    size_t m_Capacity;
};

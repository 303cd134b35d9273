#pragma once
// Collector-visible containers for compiled code and the engine: the standard containers
// with an allocator whose blocks are roots of the collector (scanned, never collected
// themselves). A managed object kept only in one of these stays alive; in a plain
// std::vector, the engine heap or a thread_local array it would not.
//
//   TalvexGCVector<TestActor*> actors;          // keeps every actor alive
//   TalvexGCMap<int32_t, TalvexString*> names;
//
// The container object itself may live anywhere (a C++ static, a thread_local, the engine
// heap): what matters is where its elements are, and they are in the root blocks.
#include <cstddef>
#include <functional>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

// A zeroed block the collector scans but never frees; free it with TalvexGCFreeRoot.
void* TalvexGCAllocateRoot(size_t size);
void TalvexGCFreeRoot(void* block);

template<typename T>
class TalvexGCAllocator
{
public:
    using value_type = T;

    TalvexGCAllocator() = default;
    template<typename U>
    TalvexGCAllocator(const TalvexGCAllocator<U>&) {}

    T* allocate(size_t count)
    {
        if (count > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void* block = TalvexGCAllocateRoot(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { TalvexGCFreeRoot(block); }

    template<typename U>
    bool operator==(const TalvexGCAllocator<U>&) const { return true; }
};

template<typename T>
using TalvexGCVector = std::vector<T, TalvexGCAllocator<T>>;
template<typename K, typename V, typename Less = std::less<K>>
using TalvexGCMap = std::map<K, V, Less, TalvexGCAllocator<std::pair<const K, V>>>;
template<typename K, typename V, typename Hash = std::hash<K>, typename Equal = std::equal_to<K>>
using TalvexGCUnorderedMap = std::unordered_map<K, V, Hash, Equal, TalvexGCAllocator<std::pair<const K, V>>>;

#pragma once
// What the four transfer backends share: the transfer flags and user data, and the
// classification of field types that each backend's Transfer front dispatches on.
// Included by the backend headers only; class headers just declare their field list:
//
//   template<class TransferFunction> void Transfer(TransferFunction& transfer);
//
// A field list describes its fields once, in stream order:
//
//   TRANSFER(m_Name);                                   // name taken from the member
//   transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kToggleMask);
//   transfer.Align();                                   // after a run of small fields
//
// Field kinds the front understands:
//   numbers      bool, char, 8- to 64-bit integers, float, double
//   strings      EngineString, std::string (any allocator); aligned after
//   arrays       DynamicArray, EngineVector, std::vector of any field kind; numbers (and
//                structures that opt in with kTransferAsBlock) move as one block
//   maps, pairs  std::map, std::multimap, std::pair of any field kinds
//   structures   a type with static GetTypeString() and its own Transfer template
//   references   see IsTransferReference below
//   typeless     TransferTypelessData / TransferTypelessDataBytes on the backend
//
// Where a field list must differ by backend it tests TransferFunction::kIsReading,
// kIsWriting, kIsTypeTreeBuilder or kIsRemapping with if constexpr.
#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/SerializationFlags.h"

class TransferBase
{
public:
    explicit TransferBase(uint32_t flags) : m_Flags(flags), m_UserData(nullptr) {}

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

protected:
    uint32_t m_Flags; // TransferFlags
    void* m_UserData;
};

namespace TransferDetail
{
template<class T> struct StringKind { static constexpr bool kValue = false; };
template<class A> struct StringKind<std::basic_string<char, std::char_traits<char>, A>> { static constexpr bool kValue = true; };

template<class T> struct ArrayKind { static constexpr bool kValue = false; };
template<class E> struct ArrayKind<DynamicArray<E>> { static constexpr bool kValue = true; typedef E Element; };
template<class E, class A> struct ArrayKind<std::vector<E, A>> { static constexpr bool kValue = true; typedef E Element; };

template<class T> struct MapKind { static constexpr bool kValue = false; };
template<class K, class V, class C, class A> struct MapKind<std::map<K, V, C, A>>
{
    static constexpr bool kValue = true;
    typedef K Key;
    typedef V Value;
};
// A multimap streams as a map; reading inserts each pair after its equals, so entries that
// share a key keep their stream order.
template<class K, class V, class C, class A> struct MapKind<std::multimap<K, V, C, A>>
{
    static constexpr bool kValue = true;
    typedef K Key;
    typedef V Value;
};

template<class T> struct PairKind { static constexpr bool kValue = false; };
template<class A, class B> struct PairKind<std::pair<A, B>> { static constexpr bool kValue = true; };
}

template<class T> concept IsTransferNumber = std::is_arithmetic_v<T>;
template<class T> concept IsTransferString = TransferDetail::StringKind<T>::kValue;
template<class T> concept IsTransferArray = TransferDetail::ArrayKind<T>::kValue;
template<class T> concept IsTransferMap = TransferDetail::MapKind<T>::kValue;
template<class T> concept IsTransferPair = TransferDetail::PairKind<T>::kValue;

// A reference to another engine object (PPtr<T>, LazyObjectPtr<T>) is recognised by
//   static const char* GetTypeString();          // "PPtr<GameObject>"
//   int GetInstanceID() const;                   // without resolving; 0 when empty
// and has
//   void SetInstanceIDUnresolved(int id);        // or SetInstanceID(int id); 0 empties it
//   template<class TransferFunction> void Transfer(TransferFunction& transfer);
// Its Transfer serves the binary backends and the type tree (m_FileID, m_PathID); the
// remapping backend works through the instance-ID calls alone.
template<class T> concept IsTransferReference = requires(const T& reference) {
    { T::GetTypeString() } -> std::convertible_to<const char*>;
    { reference.GetInstanceID() } -> std::convertible_to<int>;
};

// A structure: its own field list and the type name its type-tree node gets.
template<class T> concept IsTransferStructure = !IsTransferReference<T> && requires {
    { T::GetTypeString() } -> std::convertible_to<const char*>;
};

// Elements an array moves as one block of count x sizeof bytes: numbers other than bool
// (whose bytes from a file must be normalised), and plain structures that declare
// "static constexpr bool kTransferAsBlock = true;" because their field list is exactly
// their memory layout (no padding, no alignment calls).
template<class T> concept IsTransferBlockElement =
    (IsTransferNumber<T> && !std::is_same_v<T, bool>) ||
    (std::is_trivially_copyable_v<T> && requires { requires T::kTransferAsBlock; });

// The fewest stream bytes one field of the kind takes: a count read from a file is checked
// against the bytes left before a container is sized for it.
template<class T> constexpr size_t MinimumStreamBytes()
{
    if constexpr (IsTransferNumber<T>)
        return sizeof(T);
    else if constexpr (IsTransferString<T> || IsTransferArray<T> || IsTransferMap<T>)
        return 4;
    else if constexpr (IsTransferPair<T>)
        return MinimumStreamBytes<typename T::first_type>() + MinimumStreamBytes<typename T::second_type>();
    else if constexpr (IsTransferBlockElement<T>)
        return sizeof(T) == 0 ? 1 : sizeof(T);
    else
        return 1;
}

// Whether a field of the kind can hold references (the remapping backend skips the rest).
template<class T> constexpr bool CanHoldReferences()
{
    if constexpr (IsTransferNumber<T> || IsTransferString<T> || IsTransferBlockElement<T>)
        return false;
    else if constexpr (IsTransferArray<T>)
        return CanHoldReferences<typename TransferDetail::ArrayKind<T>::Element>();
    else if constexpr (IsTransferMap<T>)
        return CanHoldReferences<typename TransferDetail::MapKind<T>::Key>() ||
               CanHoldReferences<typename TransferDetail::MapKind<T>::Value>();
    else if constexpr (IsTransferPair<T>)
        return CanHoldReferences<typename T::first_type>() || CanHoldReferences<typename T::second_type>();
    else
        return true;
}

// The per-kind dispatch of the binary backends: numbers, strings (then alignment), arrays and
// maps go to the backend's TransferNumber, TransferString, TransferArray and TransferMap; a
// pair is its two fields; a reference or a structure transfers its own field list.
template<class Backend, class T>
void TransferByKind(Backend& backend, T& data)
{
    if constexpr (IsTransferNumber<T>)
    {
        backend.TransferNumber(data);
    }
    else if constexpr (IsTransferString<T>)
    {
        backend.TransferString(data);
        backend.Align();
    }
    else if constexpr (IsTransferArray<T>)
    {
        backend.TransferArray(data);
    }
    else if constexpr (IsTransferMap<T>)
    {
        backend.TransferMap(data);
    }
    else if constexpr (IsTransferPair<T>)
    {
        backend.Transfer(data.first, "first");
        backend.Transfer(data.second, "second");
    }
    else
    {
        static_assert(IsTransferReference<T> || IsTransferStructure<T>,
                      "a field type needs static GetTypeString() and a Transfer template");
        data.Transfer(backend);
    }
}

// Type-tree names of the numbers.
template<class T> constexpr const char* NumberTypeName()
{
    if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, char>)
        return "char";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? "SInt8" : "UInt8";
    else if constexpr (sizeof(T) == 2)
        return std::is_signed_v<T> ? "SInt16" : "UInt16";
    else if constexpr (sizeof(T) == 4)
        return std::is_signed_v<T> ? "int" : "unsigned int";
    else
    {
        static_assert(sizeof(T) == 8, "numbers of the field stream are 1, 2, 4 or 8 bytes wide");
        return std::is_signed_v<T> ? "SInt64" : "UInt64";
    }
}

// Adds the member's name to the field: TRANSFER(m_Name) is transfer.Transfer(m_Name, "m_Name").
#define TRANSFER(x) transfer.Transfer(x, #x)

#pragma once
// What the generic collections share: the default equality and hash of an element type
// (EqualityComparer<T>.Default), the default order (Comparer<T>.Default), and the
// messages of their argument checks.
#include <cmath>
#include <cstring>
#include <type_traits>
#include "talvex/TalvexChecked.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/Object.h"
#include "talvex/corlib/String.h"

template<typename T>
struct TalvexEquality
{
    static bool Equals(const T& a, const T& b)
    {
        if constexpr (std::is_same_v<T, TalvexString*>)
            return TalvexString_Equals(a, b);
        else if constexpr (TalvexIsRef<T>::value)
            return TalvexEquality<typename T::Pointee*>::Equals(a.Get(), b.Get());
        else if constexpr (std::is_pointer_v<T>)
            return TalvexObject_EqualsStatic(a, b);
        else if constexpr (std::is_floating_point_v<T>)
            return a == b || (std::isnan(a) && std::isnan(b));
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return a == b;
        else
            return memcmp(&a, &b, sizeof(T)) == 0;  // a value type compares field by field
    }

    static int32_t Hash(const T& value)
    {
        if constexpr (std::is_same_v<T, TalvexString*>)
            return value != nullptr ? TalvexStringHash(TalvexStringView(value)) : 0;
        else if constexpr (TalvexIsRef<T>::value)
            return TalvexEquality<typename T::Pointee*>::Hash(value.Get());
        else if constexpr (std::is_pointer_v<T>)
            return value != nullptr ? TalvexObject_GetHashCode(value) : 0;
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        {
            if (value == 0)
                return 0;
            if constexpr (sizeof(T) == 4)
            {
                int32_t bits;
                memcpy(&bits, &value, 4);
                return bits;
            }
            else
            {
                int64_t bits;
                memcpy(&bits, &value, 8);
                return static_cast<int32_t>(bits) ^ static_cast<int32_t>(bits >> 32);
            }
        }
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        {
            int64_t wide = static_cast<int64_t>(value);
            return static_cast<int32_t>(wide) ^ static_cast<int32_t>(wide >> 32);
        }
        else
        {
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
            uint32_t hash = 2166136261u;
            for (size_t i = 0; i < sizeof(T); ++i)
                hash = (hash ^ bytes[i]) * 16777619u;
            return static_cast<int32_t>(hash);
        }
    }

    static bool IsNull(const T& value)
    {
        if constexpr (TalvexIsRef<T>::value)
            return value.Get() == nullptr;
        else if constexpr (std::is_pointer_v<T>)
            return value == nullptr;
        else
            return false;
    }
};

// Comparer<T>.Default: numbers by value, strings as String.Compare, null first. Other
// element types have no default order and raise System.InvalidOperationException.
template<typename T>
int32_t TalvexDefaultCompare(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, TalvexString*>)
        return TalvexString_Compare(a, b);
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            // NaN sorts before every other value.
            if (std::isnan(a))
                return std::isnan(b) ? 0 : -1;
            if (std::isnan(b))
                return 1;
        }
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    else
    {
        TalvexRaiseInvalidOperation("Failed to compare two elements in the array.");
    }
}

// Out-of-range index messages of the collections.
[[noreturn]] void TalvexRaiseIndexArgument(const char* param);
[[noreturn]] void TalvexRaiseNegativeArgument(const char* param);
// An enumerator used before MoveNext or after its end.
[[noreturn]] void TalvexRaiseEnumerationNotActive();

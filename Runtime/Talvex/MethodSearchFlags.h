#pragma once
// The filter the script bridge applies when it searches a managed class for a method by name.
#include <cstdint>

enum MethodSearchFlags : int32_t
{
    kMethodSearchInstanceOnly = 1 << 0, // static methods are rejected
    kMethodSearchStaticOnly = 1 << 1,   // instance methods are rejected
    kMethodSearchNoParameters = 1 << 2, // methods with parameters are rejected
};

inline bool MethodMatchesSearchFlags(int32_t flags, bool isInstance, int parameterCount)
{
    if (isInstance && (flags & kMethodSearchStaticOnly))
        return false;
    if (!isInstance && (flags & kMethodSearchInstanceOnly))
        return false;
    if (parameterCount > 0 && (flags & kMethodSearchNoParameters))
        return false;
    return true;
}

inline bool MethodSearchHasFilter(int32_t flags)
{
    return (flags & (kMethodSearchInstanceOnly | kMethodSearchStaticOnly | kMethodSearchNoParameters)) != 0;
}

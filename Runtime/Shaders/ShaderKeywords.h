#pragma once
// Shader keywords: one process-wide table of at most 64 keyword names, each with a small
// index, and the 64-bit sets of them that select program variants. The first 19 indices
// belong to the built-in keywords and never change.
#include <cstdint>

enum
{
    kMaxShaderKeywords = 64,
    // What ShaderKeywordMap::Create answers for a keyword the full table refuses.
    kInvalidShaderKeyword = kMaxShaderKeywords,
    kBuiltinShaderKeywordCount = 19,
};

namespace ShaderKeywordMap
{
    // The keyword's index; a new name gets the next index. With 64 keywords stored a new name
    // is not stored and 64 (kInvalidShaderKeyword) comes back. The first call of the process
    // (and the first after Cleanup) creates the table with the built-in keywords.
    int Create(const char* keyword);
    // Destroys the table (shader system shut-down).
    void Cleanup();
    // The number of keywords stored (0 before the table exists).
    int GetCount();
}

// A set of keywords: bit i is keyword index i.
class ShaderKeywordSet
{
public:
    ShaderKeywordSet() : m_Mask(0) {}
    explicit ShaderKeywordSet(uint64_t mask) : m_Mask(mask) {}

    // An index outside 0-63 (the refused keyword 64 among them) is never a bit of the set:
    // enabling it does nothing and it is never enabled.
    void Enable(int index)
    {
        if (IsValidIndex(index))
            m_Mask |= uint64_t(1) << index;
    }
    void Disable(int index)
    {
        if (IsValidIndex(index))
            m_Mask &= ~(uint64_t(1) << index);
    }
    bool IsEnabled(int index) const { return IsValidIndex(index) && (m_Mask & (uint64_t(1) << index)) != 0; }
    void Reset() { m_Mask = 0; }
    void Add(const ShaderKeywordSet& other) { m_Mask |= other.m_Mask; }
    uint64_t GetMask() const { return m_Mask; }
    bool operator==(const ShaderKeywordSet& other) const { return m_Mask == other.m_Mask; }

    static bool IsValidIndex(int index) { return index >= 0 && index < kMaxShaderKeywords; }

private:
    uint64_t m_Mask;
};

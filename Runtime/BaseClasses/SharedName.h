#pragma once
// An object name in one word. It points either at one of a few built-in common texts (the
// empty name, "TextMesh"), which cost nothing, or at a reference-counted heap copy of the text
// that copies of the name share. The heap block remembers the memory label it was allocated
// under, so it is freed under the label of the object that first owned the text.
//
// Word layout: bit 0 clear - the address of a common text, or 0 (no text, reads as "");
// bit 0 set - the text's address + 1; the text follows a 32-bit header whose low 16 bits
// count the holders and whose high 16 bits hold the memory label.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class SharedName
{
public:
    enum { kMaxShareCount = 0xFFFF };

    // Holds no text (reads as ""); needs no start-up, so names may be static objects.
    SharedName() : m_Word(0) {}
    // Shares the other's text (Assign).
    SharedName(const SharedName& other);
    SharedName& operator=(const SharedName& other);
    ~SharedName() { Release(); }

    // Releases the text and points at the empty common text.
    void Clear();
    // Points at a common text equal to the text, else at a new heap copy under the label.
    // A null text is the empty text.
    void SetText(const char* text, MemLabel label);
    // Shares the other's text. A text that already has the most holders the count can
    // record is copied instead, so the count never reaches the label bits.
    void Assign(const SharedName& other);
    void AssignFrom(const SharedName& other) { Assign(other); }
    // Gives up the text (freeing it with its last holder); the word becomes 0.
    void Release();

    // Never null.
    const char* GetText() const
    {
        const uintptr_t address = m_Word & ~uintptr_t(1);
        return address != 0 ? reinterpret_cast<const char*>(address) : "";
    }
    const char* c_str() const { return GetText(); }

    // True for a heap text; false for a common text or no text.
    bool IsHeapText() const { return (m_Word & 1) != 0; }
    // Holders of a heap text; 0 otherwise.
    int GetShareCount() const;
    // The label a heap text was allocated under; kMemDefault otherwise.
    MemLabel GetHeapLabel() const;
    uintptr_t GetWord() const { return m_Word; }

private:
    int32_t* GetHeader() const { return reinterpret_cast<int32_t*>((m_Word & ~uintptr_t(1)) - sizeof(int32_t)); }

    uintptr_t m_Word;
};

// Byte comparison of the texts.
bool operator==(const SharedName& a, const SharedName& b);
inline bool operator!=(const SharedName& a, const SharedName& b) { return !(a == b); }

// The common texts, in table order ("" first); null before start-up and after clean-up.
int GetSharedNameCommonTextCount();
const char* GetSharedNameCommonText(int index);

/*
 * Stores names as tagged words that refer either to a small table of common texts or to
 * reference-counted heap blocks. SetText looks in the table first and allocates only when nothing
 * matches, while Assign shares an existing block by raising its count, and Release lowers the
 * count and frees the block at zero. The table lives between the start-up and clean-up callbacks;
 * names set outside that time use heap text or the word 0. Counts change atomically, but a name's
 * own word is a plain field.
 */
#include "Runtime/BaseClasses/SharedName.h"
#include <cstring>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Threads/Atomics.h"

namespace
{
typedef DynamicArray<const char*> CommonTextTable;

// Names equal to these cost nothing; entry 0 is the text of a cleared name.
const char* const kCommonTexts[] = { "", "TextMesh" };

CommonTextTable* s_CommonTexts = nullptr;

void CreateCommonTexts()
{
    s_CommonTexts = KYREL_NEW(CommonTextTable, kMemString)(kMemDynamicArray);
    for (const char* text : kCommonTexts)
    {
        // The size includes the terminator, so the memcpy below brings it along.
        const size_t size = strlen(text) + 1;
        char* copy = static_cast<char*>(KYREL_MALLOC(kMemStaticString, size));
        memcpy(copy, text, size);
        s_CommonTexts->push_back(copy);
    }
}

void DestroyCommonTexts()
{
    if (s_CommonTexts == nullptr)
        return;
    for (const char* text : *s_CommonTexts)
        KYREL_FREE(kMemStaticString, const_cast<char*>(text));
    KYREL_DELETE(s_CommonTexts, kMemString);
}

InitCleanupToken s_CommonTextCallbacks(CreateCommonTexts, DestroyCommonTexts, 0);

enum : uint32_t
{
    kCountMask = 0xFFFFu,
    kLabelShift = 16,
};

const char* FindCommonText(const char* text)
{
    if (s_CommonTexts == nullptr)
        return nullptr;
    for (const char* common : *s_CommonTexts)
    {
        // The table's own address is returned, not the caller's, so equal common texts yield
        // identical words.
        if (strcmp(common, text) == 0)
            return common;
    }
    return nullptr;
}

// A new block holding the text with one holder; returns the name word.
uintptr_t MakeHeapText(const char* text, MemLabel label)
{
    const size_t length = strlen(text);
    // The 5 extra bytes are the 4-byte header and the terminator: "abc" takes 8 bytes, with the
    // text at offset 4.
    char* block = static_cast<char*>(KYREL_MALLOC(label, length + 5));
    const uint32_t header = (uint32_t(label) << kLabelShift) | 1u;
    memcpy(block, &header, sizeof(header));
    memcpy(block + 4, text, length + 1);
    // The tag in bit 0 works only if the text address is even, which holds while the allocator
    // returns even addresses.
    return reinterpret_cast<uintptr_t>(block + 4) | 1u;
}

// The word for a text: a common text's address, else a new heap copy.
uintptr_t MakeWordForText(const char* text, MemLabel label)
{
    if (text == nullptr)
        text = "";
    if (const char* common = FindCommonText(text))
        return reinterpret_cast<uintptr_t>(common);
    return MakeHeapText(text, label);
}
} // namespace

SharedName::SharedName(const SharedName& other)
    : m_Word(0)
{
    Assign(other);
}

SharedName& SharedName::operator=(const SharedName& other)
{
    Assign(other);
    return *this;
}

void SharedName::Clear()
{
    Release();
    // Before start-up there is no table; the word stays 0, which also reads as "".
    if (s_CommonTexts != nullptr && !s_CommonTexts->empty())
        m_Word = reinterpret_cast<uintptr_t>((*s_CommonTexts)[0]);
}

void SharedName::SetText(const char* text, MemLabel label)
{
    // The new word first: the text may be this name's own.
    const uintptr_t word = MakeWordForText(text, label);
    Release();
    m_Word = word;
}

void SharedName::Assign(const SharedName& other)
{
    if (&other == this)
        return;
    uintptr_t word = other.m_Word;
    if ((word & 1) != 0)
    {
        int32_t* header = other.GetHeader();
        int32_t current = AtomicLoad(header);
        for (;;)
        {
            // One more holder would carry into the label: 0x0003FFFF + 1 is 0x00040000, which
            // reads as label 4 with no holders.
            if ((uint32_t(current) & kCountMask) == kCountMask)
            {
                // The count is full: a private copy keeps it from running into the label.
                word = MakeHeapText(other.GetText(), MemLabel(uint32_t(current) >> kLabelShift));
                break;
            }
            // The check for a full count and the increment must act on the same value, hence
            // compare-and-exchange instead of a plain add. If another thread changed the header in
            // between, the loop reloads it and tests again.
            if (AtomicCompareExchange(header, current + 1, current))
                break;
            current = AtomicLoad(header);
        }
    }
    Release();
    m_Word = word;
}

void SharedName::Release()
{
    if ((m_Word & 1) != 0)
    {
        int32_t* header = GetHeader();
        const uint32_t remaining = uint32_t(AtomicAdd(header, -1));
        // The decremented value still carries the label, so the block is not read again after this
        // holder has let go. For example, 0x00030001 becomes 0x00030000: count 0, free under label
        // 3.
        if ((remaining & kCountMask) == 0)
            KYREL_FREE(MemLabel(remaining >> kLabelShift), header);
    }
    m_Word = 0;
}

int SharedName::GetShareCount() const
{
    if ((m_Word & 1) == 0)
        return 0;
    return int(uint32_t(AtomicLoad(GetHeader())) & kCountMask);
}

MemLabel SharedName::GetHeapLabel() const
{
    if ((m_Word & 1) == 0)
        return kMemDefault;
    return MemLabel(uint32_t(AtomicLoad(GetHeader())) >> kLabelShift);
}

bool operator==(const SharedName& a, const SharedName& b)
{
    // Equal words settle most cheaply, but different words can still hold equal text, such as two
    // separate heap copies, or the word 0 and the empty common text.
    return a.GetWord() == b.GetWord() || strcmp(a.GetText(), b.GetText()) == 0;
}

int GetSharedNameCommonTextCount()
{
    return s_CommonTexts != nullptr ? int(s_CommonTexts->size()) : 0;
}

const char* GetSharedNameCommonText(int index)
{
    if (s_CommonTexts == nullptr || index < 0 || size_t(index) >= s_CommonTexts->size())
        return nullptr;
    return (*s_CommonTexts)[index];
}

/*
 * Builds, copies and frees the character buffer behind the GUI's UTF-16 string. The owns flag
 * decides everything: Release frees only a buffer this object allocated, and a borrowed one is
 * just forgotten. A copy is an owned one even when its source only borrows.
 */
#include "Runtime/IMGUI/UTF16String.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/UnicodeConversion.h"

namespace
{
uint16_t* AllocateUTF16Units(int count)
{
    return static_cast<uint16_t*>(AllocateWithLabel(size_t(count) * 2, 16, kMemUTF16String, 0, "", __LINE__));
}
} // namespace

UTF16String::UTF16String(const char* utf8)
{
    const int bytes = utf8 != nullptr ? int(std::strlen(utf8)) : 0;
    if (bytes == 0)
        return;
    // One unit per UTF-8 byte is enough room: two bytes give one unit, four bytes give a surrogate
    // pair. The true length comes back in units.
    text = AllocateUTF16Units(bytes);
    owns = true;
    int units = 0;
    ConvertUtf8ToUtf16(utf8, bytes, text, &units);
    length = units;
}

UTF16String::UTF16String(const UTF16String& other)
{
    // Relies on the member defaults, so that CopyFrom's Release finds nothing to free.
    CopyFrom(other.text, other.length);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
        CopyFrom(other.text, other.length);
    return *this;
}

void UTF16String::Release()
{
    if (owns && text != nullptr)
        FreeWithLabel(text, kMemUTF16String);
    text = nullptr;
    length = 0;
    owns = false;
}

void UTF16String::Borrow(const uint16_t* characters, int count)
{
    Release();
    if (characters == nullptr || count <= 0)
        return;
    text = const_cast<uint16_t*>(characters);
    length = count;
}

void UTF16String::CopyFrom(const uint16_t* characters, int count)
{
    if (characters == nullptr || count <= 0)
    {
        Release();
        return;
    }
    // The source may be this string's own buffer: copy before releasing.
    uint16_t* copy = AllocateUTF16Units(count);
    std::memcpy(copy, characters, size_t(count) * 2);
    Release();
    text = copy;
    length = count;
    owns = true;
}

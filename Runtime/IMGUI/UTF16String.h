#pragma once
// The GUI's UTF-16 string: owns its buffer, or borrows one (a managed string's characters,
// for the length of one internal call).
#include <cstdint>

struct UTF16String
{
    uint16_t* text = nullptr; // no terminator; null when empty
    int length = 0;
    bool owns = false;

    UTF16String() = default;
    explicit UTF16String(const char* utf8);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String() { Release(); }

    // Points at characters the caller keeps alive; null or empty gives the empty string.
    void Borrow(const uint16_t* characters, int count);
    void CopyFrom(const uint16_t* characters, int count);

private:
    void Release();
};

struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    int image = 0; // instance ID of the image texture, 0 for none
};

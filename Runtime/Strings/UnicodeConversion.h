#pragma once
// Conversion between UTF-8 (the engine's text) and UTF-16 (managed strings and the engine's
// wide strings). Both directions are lenient: they convert what they can and stop at the
// first problem, reporting why.
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

enum UnicodeConversionStatus
{
    kUnicodeConversionDone = 0,         // all input consumed
    kUnicodeConversionSourceCut = 1,    // the input ends inside a multi-byte sequence
    kUnicodeConversionTargetFull = 2,   // the output cannot hold the next character
    kUnicodeConversionMalformed = 3,    // malformed input
};

// The raw conversions: write at most outCapacity units or bytes, report how many in *written.
UnicodeConversionStatus Utf8ToUtf16(const char* utf8, int byteCount, uint16_t* out, int outCapacity, int* written);
UnicodeConversionStatus Utf16ToUtf8(const uint16_t* utf16, int unitCount, char* out, int outCapacity, int* written);

// `out` holds byteCount units. False with *unitCount 0 only for malformed input; a sequence
// cut at the end of the input is dropped and the rest converts.
bool ConvertUtf8ToUtf16(const char* utf8, int byteCount, uint16_t* out, int* unitCount);
// Sizes `out` to the byte count, converts, then sizes it to the units written.
bool ConvertUtf8StringToUtf16(const EngineString& utf8, DynamicArray<uint16_t>& out);
// `out` holds 4 bytes per unit. A lone surrogate is encoded by its own value.
bool ConvertUtf16ToUtf8(const uint16_t* utf16, int unitCount, char* out, int* byteCount);

#pragma once
// Small text routines shared by the whole engine: printf-style formatting, C-string
// comparison, number conversion, hexadecimal encoding and engine version numbers.
// All work on 8-bit characters; ignoring case folds ASCII A-Z only. A null C string is
// read as the empty text. Nothing here reports through the log.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/STLAllocator.h"

// Results longer than this many characters are cut by FormatString and VFormatString.
enum { kMaxFormattedStringLength = 10239 };

EngineString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats on the stack and allocates only the resulting text.
EngineString VFormatString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// The C library's bounded formatting into the caller's buffer; returns vsnprintf's result.
int VFormatIntoBuffer(char* buffer, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// True when text starts with prefix; an empty prefix always matches.
bool BeginsWith(const char* text, const char* prefix);

// At the first difference: (a byte) - (b byte), both as signed 8-bit values; 0 when equal.
// StrICmp folds A-Z to a-z first.
int StrICmp(const char* a, const char* b);
int StrCmp(const char* a, const char* b);

// ASCII only: A-Z become a-z, every other byte is returned unchanged.
char ToLower(char c);

// Decimal: leading blanks and a sign accepted, stops at the first non-digit, 0 when none.
long StringToInt(const char* text);
EngineString IntToString(int value);

// Optional sign, digits, optionally "." and fraction digits; no blanks, no exponent.
// consumed (may be null) receives the number of characters used.
float SimpleStringToFloat(const char* text, int* consumed = nullptr);

// Reads 2 * count hexadecimal digits (high nibble first, either letter case) into count
// bytes, without validating the digits. Reading stops at the end of the text: every byte
// that does not get both of its digits is set to 0, so output always receives count bytes.
void HexStringToBytes(const char* text, size_t count, void* output);
// 2 * count lowercase hexadecimal digits, high nibble first.
EngineString BytesToHexString(const void* data, size_t count);
// The same into the caller's buffer: writes exactly 2 * count characters, no terminator.
void BytesToHexString(const void* data, size_t count, char* output);

EngineString ConcatCStrings(const char* a, const char* b);
EngineString AppendCString(const EngineString& text, const char* s);

// Packs a version text "major.minor.fix<type letter><build>" ("4.6.7r1") into one number
// that compares greater for newer versions: one decimal digit per nibble, from the top
// major (two digits), minor, fix, type code, build (three digits). Type codes: d 2, a 4,
// b 6, f 8, r 8, p 10, other letters 0; a text without a letter counts as r.
uint32_t GetNumericVersion(const char* version);

#pragma once
// System.Char: classification and the invariant culture's simple case mapping (Latin,
// Greek, Cyrillic and full-width Latin letters).
#include <cstdint>

bool TalvexChar_IsWhiteSpace(char16_t c);
bool TalvexChar_IsDigit(char16_t c);
bool TalvexChar_IsLetter(char16_t c);
bool TalvexChar_IsLetterOrDigit(char16_t c);
bool TalvexChar_IsUpper(char16_t c);
bool TalvexChar_IsLower(char16_t c);
char16_t TalvexChar_ToUpper(char16_t c);
char16_t TalvexChar_ToLower(char16_t c);

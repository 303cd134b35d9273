#pragma once
// The platform's built-in table of system font faces: family, style and FreeType flags for
// every face of the font files each system version ships, so the font module's start-up scan
// opens no file the table knows. Also the folders to scan and the platform fallback fonts.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct SystemFontFace
{
    const char* familyName = nullptr; // constant text, not owned
    const char* styleName = nullptr;  // constant text, not owned
    int32_t styleFlags = 0;           // 1 italic, 2 bold
    int32_t faceFlags = 0;            // FreeType face flags; 1 is the scalable bit
};

// File key (file name without folder and extension, byte-wise ordered) -> face index -> face.
using SystemFontTable = std::map<std::string, std::map<int32_t, SystemFontFace>, std::less<>>;

// Fills an empty table with the variant of the running system (from OSVersionFlags); does
// nothing when the table already holds a key.
void BuildSystemFontTable(SystemFontTable& table);

// Stores one record, creating the key and face entries when missing; overwrites an existing one.
void AddSystemFontFace(SystemFontTable& table, const char* fileKey, int32_t faceIndex, const char* familyName, const char* styleName,
                       int32_t styleFlags, int32_t faceFlags);

// Null-terminated: the four system font folders in scan order.
const char* const* GetSystemFontDirectories();
// Null-terminated: the six platform fallback font names in order.
const char* const* GetPlatformFallbackFontNames();

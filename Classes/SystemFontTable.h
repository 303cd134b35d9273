#pragma once
// The platform's built-in table of system font faces: family, style and FreeType flags for
// every face of the font files each system version ships, so the font module's start-up scan
// opens no file the table knows. Also the folders to scan and the platform fallback fonts;
// and the same for the machine the host runs on, which is what the font engine is given.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include "Runtime/IMGUI/FontEngine.h"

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

// This machine's fonts: the folder fonts-dejavu-core installs into, null-terminated.
const char* const* GetHostFontDirectories();
// Fills an empty table with the faces of that folder's files (as FreeType reports them);
// does nothing when the table already holds a key.
void BuildHostFontTable(SystemFontTable& table);
// What the host hands the font engine at start-up: the host folders, "DejaVu Sans" as the
// fallback family and the host table.
FontEnginePlatform GetHostFontEnginePlatform();

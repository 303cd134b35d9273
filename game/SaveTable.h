#pragma once
// The save kit's storage table and its file: named byte-array properties of one root object, in
// the kit's table layout (version 2), behind a plain header (mark, version, compression and
// password flags) and, compressed and maybe encrypted, a ZIP archive of one entry.
//
// Reading takes the file as outside data: only byte-array properties are accepted, every count,
// length and string is bounded by the bytes left, the entry by kSaveTableMaxEntry. A file of
// another kind, one that needs a password when none is set, a later version or damaged data
// raises System.IO.InvalidDataException.
#include <cstdint>
#include <string>
#include <vector>
#include "talvex/Talvex.h"

// The layout version this kit writes and the highest it reads.
constexpr int32_t kSaveTableVersion = 2;
// The largest table the reader inflates.
constexpr size_t kSaveTableMaxEntry = 16u << 20;
// The largest file the reader takes in.
constexpr int32_t kSaveTableMaxFile = int32_t(kSaveTableMaxEntry + (64u << 10));

struct SaveTableProperty
{
    std::string name;
    bool hasValue;
    std::vector<uint8_t> bytes;
};

// The file of a root object holding the properties. An empty password writes the archive
// unencrypted (password flag 0).
std::vector<uint8_t> SaveTable_Encode(const std::vector<SaveTableProperty>& properties, const std::string& password);
// The root object's properties.
std::vector<SaveTableProperty> SaveTable_Decode(const uint8_t* file, size_t size, const std::string& password);
// The value of the property named `key`: null when it has none; a missing property raises
// System.IO.InvalidDataException.
TalvexArrayOf<uint8_t>* SaveTable_Load(const std::vector<SaveTableProperty>& properties, const std::string& key);

#pragma once
// Shader property names as 32-bit IDs. A name is interned once (Init) and from then on only
// its ID is used. The two top bits of an ID tell where the value lives:
//   00  an ordinary property, numbered 0, 1, 2, ... in the order names are first interned
//   01  built-in vector    (0x40000000 | row of the built-in vector table)
//   10  built-in matrix    (0x80000000 | row of the built-in matrix table)
//   11  built-in texture   (0xC0000000 | row of the built-in texture table)
// and -1 is "no name". Main thread only: the name map has no lock.
#include <cstdint>

enum
{
    kPropertyNameNone = -1,
    kPropertyNameBuiltinVector = 0x40000000,
    kPropertyNameBuiltinMatrix = int32_t(0x80000000u),
    kPropertyNameBuiltinTexEnv = int32_t(0xC0000000u),
    kPropertyNameBuiltinMask = int32_t(0xC0000000u),
    kPropertyNameIndexMask = 0x3FFFFFFF,
};

// The text GetName gives for an ID that no name has.
extern const char* const kUnknownPropertyNameText; // "<noninit>"

struct FastPropertyName
{
    int32_t index = kPropertyNameNone;

    FastPropertyName() = default;
    explicit FastPropertyName(int32_t id) : index(id) {}

    // Interns the text (the empty text is a name like any other), stores and returns its ID.
    int32_t Init(const char* name);
    // The text of this ID (see the static form).
    const char* GetName() const { return GetName(index); }

    bool IsValid() const { return index != kPropertyNameNone; }
    bool IsBuiltin() const { return index != kPropertyNameNone && (index & kPropertyNameBuiltinMask) != 0; }
    bool IsBuiltinVector() const { return (index & kPropertyNameBuiltinMask) == kPropertyNameBuiltinVector; }
    bool IsBuiltinMatrix() const { return (index & kPropertyNameBuiltinMask) == kPropertyNameBuiltinMatrix; }
    bool IsBuiltinTexEnv() const { return index != kPropertyNameNone && (index & kPropertyNameBuiltinMask) == kPropertyNameBuiltinTexEnv; }
    // The table row of a built-in ID.
    int BuiltinIndex() const { return index & kPropertyNameIndexMask; }

    bool operator==(const FastPropertyName& o) const { return index == o.index; }
    bool operator!=(const FastPropertyName& o) const { return index != o.index; }
    bool operator<(const FastPropertyName& o) const { return index < o.index; }

    // The text of an ID: a built-in ID gives its table's canonical row, an ordinary one the
    // interned text; -1, an ID never handed out and a built-in row past its table give
    // kUnknownPropertyNameText.
    static const char* GetName(int32_t id);
    // Frees the name map and the built-in lookup tables. The next Init starts a new map; the
    // counter of ordinary names goes on, so IDs issued before are never issued again.
    static void Cleanup();
};

// The low 28 bits of the CRC-32 (zlib's) of the text's bytes.
uint32_t HashPropertyName(const char* name);
// The ID of the last interned name (in byte-wise text order) whose hash is the given one;
// -1 when none is.
int32_t FindPropertyNameByHash(uint32_t hash);
// How many names the map holds (0 before the first Init and after Cleanup).
int GetPropertyNameCount();

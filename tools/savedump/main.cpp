// kyrel-savedump: prints the record of a game's save file as JSON, its members in the file's
// order (a list as the array of its items), after reading it as the game does (the configured
// save password, the bounded reader); the game's own checks of the values are left out, so a
// record the game would refuse is shown too.
//
//   kyrel-savedump <file>
//
// A file that cannot be read gives one line on standard error and exit status 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "Runtime/Player/PlayerStartup.h"
#include "game/ObjectPacker.h"
#include "game/SaveTable.h"
#include "game/UserData.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/List.h"

namespace
{
using Json = nlohmann::ordered_json;

// ValueJson and ObjectJson call each other, so one has to be declared ahead.
Json ObjectJson(TalvexObject* object, int depth);

// value is the address of the storage, a field's or an array element's, not the value itself. For
// a reference that storage holds a pointer, read once more before ObjectJson gets it. Only this
// step raises depth: a list in the record is at depth 1 and an object in that list at depth 2.
Json ValueJson(const TalvexType* type, const void* value, int depth)
{
    switch (TalvexTypeGetCode(type))
    {
    case kTalvexTypeBoolean: return *static_cast<const bool*>(value);
    case kTalvexTypeI1: return *static_cast<const int8_t*>(value);
    case kTalvexTypeU1: return *static_cast<const uint8_t*>(value);
    case kTalvexTypeI2: return *static_cast<const int16_t*>(value);
    // A character prints as its UTF-16 code, so 'A' gives 65.
    case kTalvexTypeU2:
    case kTalvexTypeChar: return *static_cast<const uint16_t*>(value);
    case kTalvexTypeI4: return *static_cast<const int32_t*>(value);
    case kTalvexTypeU4: return *static_cast<const uint32_t*>(value);
    case kTalvexTypeI8: return *static_cast<const int64_t*>(value);
    case kTalvexTypeU8: return *static_cast<const uint64_t*>(value);
    case kTalvexTypeR4: return *static_cast<const float*>(value);
    case kTalvexTypeR8: return *static_cast<const double*>(value);
    case kTalvexTypeValueType: return *static_cast<const int32_t*>(value);   // enumerations
    default: return ObjectJson(*static_cast<TalvexObject* const*>(value), depth + 1);
    }
}

// count is separate from the array's length because a list's backing array can have spare slots: 3
// items in an array of 4 print as three. The loop stops at the smaller of the two, so a count that
// is too large cannot read past the array.
Json ArrayJson(TalvexArray* array, uintptr_t count, int depth)
{
    TalvexClass* klass = TalvexObjectGetClass(array);
    const TalvexType* elementType = TalvexClassGetType(TalvexClassGetElementClass(klass));
    const uint32_t size = TalvexClassGetArrayElementSize(klass);
    Json items = Json::array();
    for (uintptr_t i = 0; i < count && i < array->length; ++i)
        items.push_back(ValueJson(elementType, array->Elements() + i * size, depth));
    return items;
}

Json ObjectJson(TalvexObject* object, int depth)
{
    // Depth equal to the limit is still printed; anything deeper becomes null, just like a null
    // reference. This also ends the recursion if objects refer to each other in a circle.
    if (object == nullptr || depth > kObjectPackerMaxDepth)
        return nullptr;
    TalvexClass* klass = TalvexObjectGetClass(object);
    if (klass == TalvexGetStringClass())
        return TalvexStringToUtf8(static_cast<TalvexString*>(object));
    if (TalvexClassGetRank(klass) == 1)
        return ArrayJson(static_cast<TalvexArray*>(object), static_cast<TalvexArray*>(object)->length, depth);
    // Without this case a list would print as an object showing its internal fields. "List`1" is
    // the metadata name of the generic list whatever its item type.
    TalvexField* items = TalvexClassGetFieldFromName(klass, "_items");
    TalvexField* size = TalvexClassGetFieldFromName(klass, "_size");
    if (std::strcmp(TalvexClassGetName(klass), "List`1") == 0 && items != nullptr && size != nullptr)
    {
        TalvexArray* array = nullptr;
        int32_t count = 0;
        TalvexFieldGetValue(object, items, &array);
        TalvexFieldGetValue(object, size, &count);
        return array != nullptr ? ArrayJson(array, uintptr_t(count), depth) : Json::array();
    }
    // The ordered JSON type keeps members as inserted, where the library's default type would sort
    // them by name.
    Json members = Json::object();
    const uint32_t count = TalvexClassGetFieldCount(klass);
    for (uint32_t i = 0; i < count; ++i)
    {
        TalvexField* field = TalvexClassGetField(klass, i);
        // A static field has no storage inside the object, so its offset must not be added to the
        // object's address.
        if ((TalvexFieldGetFlags(field) & kTalvexFieldStatic) != 0)
            continue;
        const char* storage = reinterpret_cast<const char*>(object) + TalvexFieldGetOffset(field);
        members[TalvexFieldGetName(field)] = ValueJson(TalvexFieldGetType(field), storage, depth);
    }
    return members;
}

std::string ExceptionText(const TalvexExceptionWrapper& error)
{
    auto* exception = static_cast<TalvexException*>(error.GetException());
    return exception->message != nullptr ? TalvexStringToUtf8(exception->message) : TalvexClassGetName(TalvexObjectGetClass(exception));
}

int Dump(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        fprintf(stderr, "kyrel-savedump: cannot open %s\n", path);
        return 1;
    }
    std::vector<uint8_t> file;
    char chunk[65536];
    // The last, short read fails but still delivers bytes, hence the gcount test: 70000 bytes
    // arrive as 65536, then 4464, then 0, which ends the loop.
    while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0)
    {
        file.insert(file.end(), chunk, chunk + in.gcount());
        // Tested after each chunk, so an oversized file is dropped without being read whole.
        if (file.size() > size_t(kSaveTableMaxFile))
        {
            fprintf(stderr, "kyrel-savedump: %s is larger than a save may be\n", path);
            return 1;
        }
    }
    try
    {
        const std::vector<SaveTableProperty> table = SaveTable_Decode(file.data(), file.size(), TalvexStringToUtf8(UserData::savePassword()));
        TalvexArrayOf<uint8_t>* packed = SaveTable_Load(table, kUserDataTableKey);
        // A table without the record's key leaves record null, which prints as "null" with status
        // 0.
        TalvexObject* record = packed != nullptr ? ObjectPacker_Unpack(packed, TalvexClassOf<StoredData>()) : nullptr;
        printf("%s\n", ObjectJson(record, 0).dump(2).c_str());
        return 0;
    }
    catch (const TalvexExceptionWrapper& error)
    {
        fprintf(stderr, "kyrel-savedump: %s: %s\n", path, ExceptionText(error).c_str());
        return 1;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: kyrel-savedump <file>\n");
        return 2;
    }
    const char* const arguments[] = {"kyrel-savedump"};
    // Dump needs managed classes and strings, so the runtime has to start first.
    InitializeScriptingRuntime(".", ".", 1, arguments);
    return Dump(argv[1]);
}

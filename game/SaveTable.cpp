/*
 * Turns a list of named byte arrays into a save file and back. Encoding lays the properties out as
 * the single root object of a flat table, puts a 10 byte header in front and adds the table as a
 * ZIP entry. Decoding checks the header, gets the table directly or from the ZIP entry, and walks
 * it with a bounds-checked reader. Both directions must agree on the order of the fields, since
 * the table holds no markers between them.
 */
#include "game/SaveTable.h"
#include "game/BoundedBytes.h"
#include <cstring>
#include "game/ZipEntry.h"
#include "scripting/engine/ScriptMembers.h"

namespace
{
// The file's mark, the entry's name and the byte array's type names are the kit's own texts:
// files keep them for good.
const char kSaveTableMark[4] = {'K', 'S', 'T', 'B'};
const char* const kSaveTableEntryName = "table";
// Encode writes the three names in this order ahead of an array's bytes. The reader steps over the
// declared name and checks the other two up to their comma.
const char* const kByteArrayDeclaredType = "System.Byte[], mscorlib, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
const char* const kByteArrayStoredType = "System.Byte[], mscorlib";
const char* const kByteStoredType = "System.Byte, mscorlib";
// Type names longer than this are refused unread.
constexpr uint32_t kMaxTypeName = 1024;

[[noreturn]] void TableError(const std::string& what)
{
    TalvexRaise<TalvexInvalidDataException>(what.c_str());
}

// Given to BoundedBytes as its failure handler, so that running out of bytes raises the same
// exception as the other checks.
void TableFailure(const char*)
{
    TableError("The save table ends early.");
}

// Low byte first: 300 is written as 2C 01 00 00.
void Put32(std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    // The length goes ahead in groups of seven bits, lowest first, with the high bit set on all
    // but the last byte: 300 becomes AC 02. An empty text is a single zero byte.
    uint32_t length = uint32_t(text.size());
    while (length >= 0x80)
    {
        out.push_back(uint8_t(length | 0x80));
        length >>= 7;
    }
    out.push_back(uint8_t(length));
    out.insert(out.end(), text.begin(), text.end());
}

class TableReader : public BoundedBytes
{
public:
    TableReader(const uint8_t* data, size_t size) : BoundedBytes(data, size, &TableFailure) {}
    int32_t Int32() { return int32_t(uint32_t(LittleEndian(4))); }
    bool Bool() { return Byte() != 0; }
    // A count that is not negative and leaves `perItem` bytes for each item.
    int32_t Count(size_t perItem)
    {
        const int32_t count = Int32();
        // Dividing the bytes left avoids the overflow that multiplying the count could cause: with
        // 20 bytes left and 9 per item, 2 passes and 3 is refused. `perItem` must not be zero.
        if (count < 0 || size_t(count) > Left() / perItem)
            TableError("The save table holds a count beyond its size.");
        return count;
    }
    std::string String(uint32_t maxLength)
    {
        uint32_t length = 0;
        for (int shift = 0;; shift += 7)
        {
            // Shifts 0 to 28 allow five length bytes; a sixth raises instead of shifting past 32
            // bits.
            if (shift > 28)
                TableError("The save table holds a malformed string length.");
            const uint8_t byte = Byte();
            length |= uint32_t(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0)
                break;
        }
        if (length > maxLength)
            TableError("The save table holds a string beyond its bound.");
        const uint8_t* text = Take(length);
        return std::string(reinterpret_cast<const char*>(text), length);
    }
};

// "System.Byte[]" and "System.Byte[], <assembly>" are the byte array, whatever the assembly.
bool NamesType(const std::string& name, const char* type)
{
    const size_t length = std::strlen(type);
    // The character after the match tells the types apart: "System.Byte[]" is not taken for
    // "System.Byte", because '[' stands where the end or a comma must be.
    return name.compare(0, length, type) == 0 && (name.size() == length || name[length] == ',');
}

std::vector<SaveTableProperty> DecodeTable(const uint8_t* data, size_t size)
{
    TableReader in(data, size);
    std::vector<SaveTableProperty> root;
    bool rootSeen = false;
    // An object takes 9 bytes at least (id, empty type name, property count).
    const int32_t objects = in.Count(9);
    for (int32_t o = 0; o < objects; ++o)
    {
        const int32_t id = in.Int32();
        in.String(kMaxTypeName);
        // A property takes 2 bytes at least (empty name, no value).
        const int32_t properties = in.Count(2);
        std::vector<SaveTableProperty> read;
        for (int32_t p = 0; p < properties; ++p)
        {
            SaveTableProperty property;
            property.name = in.String(uint32_t(in.Left()));
            property.hasValue = in.Bool();
            if (property.hasValue)
            {
                in.String(kMaxTypeName);
                const std::string stored = in.String(kMaxTypeName);
                if (!NamesType(stored, "System.Byte[]"))
                    TableError("The save table holds a value of type \"" + stored + "\"; only byte arrays are read.");
                const std::string element = in.String(kMaxTypeName);
                // The number after the element name is the count of dimensions, 1 as Encode writes
                // it.
                if (!NamesType(element, "System.Byte") || in.Int32() != 1)
                    TableError("The save table's byte array is not one-dimensional bytes.");
                const int32_t length = in.Count(1);
                const uint8_t* bytes = in.Take(size_t(length));
                property.bytes.assign(bytes, bytes + length);
            }
            read.push_back(std::move(property));
        }
        // The first object with id 0 is the root. Other objects, a second id 0 included, are still
        // parsed in full to reach what follows, then dropped.
        if (id == 0 && !rootSeen)
        {
            root = std::move(read);
            rootSeen = true;
        }
    }
    if (!rootSeen)
        TableError("The save table has no root object.");
    return root;
}
} // namespace

std::vector<uint8_t> SaveTable_Encode(const std::vector<SaveTableProperty>& properties, const std::string& password)
{
    std::vector<uint8_t> table;
    Put32(table, 1);
    Put32(table, 0);
    PutString(table, "");
    Put32(table, int32_t(properties.size()));
    for (const SaveTableProperty& property : properties)
    {
        PutString(table, property.name);
        table.push_back(property.hasValue ? 1 : 0);
        if (!property.hasValue)
            continue;
        PutString(table, kByteArrayDeclaredType);
        PutString(table, kByteArrayStoredType);
        PutString(table, kByteStoredType);
        Put32(table, 1);
        Put32(table, int32_t(property.bytes.size()));
        table.insert(table.end(), property.bytes.begin(), property.bytes.end());
    }
    std::vector<uint8_t> file(kSaveTableMark, kSaveTableMark + 4);
    Put32(file, kSaveTableVersion);
    file.push_back(1);                          // compressed
    file.push_back(password.empty() ? 0 : 1);   // encrypted
    ZipEntry_Write(file, kSaveTableEntryName, table.data(), table.size(), password, ZipEntry_Now());
    return file;
}

std::vector<SaveTableProperty> SaveTable_Decode(const uint8_t* file, size_t size, const std::string& password)
{
    // Ten bytes are the whole header: four of mark, four of version and two flags. The size test
    // comes first, so the reads up to file[9] stay inside the buffer.
    if (size < 10 || std::memcmp(file, kSaveTableMark, 4) != 0)
        TableError("The file is not a save table.");
    const int32_t version = int32_t(uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 | uint32_t(file[7]) << 24);
    const bool compressed = file[8] != 0;
    const bool needsPassword = file[9] != 0;
    if (needsPassword && password.empty())
        TableError("The save table needs a password and none is set.");
    if (version > kSaveTableVersion)
        TableError("The save table's version " + std::to_string(version) + " is not supported.");
    // The rest is a bare table only when the file is not compressed and no password is set;
    // otherwise it is read as a ZIP archive.
    if (!compressed && password.empty())
        return DecodeTable(file + 10, size - 10);
    const std::vector<uint8_t> table = ZipEntry_ReadFirst(file + 10, size - 10, password, kSaveTableMaxEntry);
    return DecodeTable(table.data(), table.size());
}

// The first match wins on duplicate names. A property holding zero bytes gives an empty array, not
// null, and skips the copy, since an empty vector may hand memcpy a null pointer.
TalvexArrayOf<uint8_t>* SaveTable_Load(const std::vector<SaveTableProperty>& properties, const std::string& key)
{
    for (const SaveTableProperty& property : properties)
    {
        if (property.name != key)
            continue;
        if (!property.hasValue)
            return nullptr;
        TalvexArrayOf<uint8_t>* bytes = TalvexArrayNewOf<uint8_t>(intptr_t(property.bytes.size()));
        if (!property.bytes.empty())
            std::memcpy(bytes->Elements(), property.bytes.data(), property.bytes.size());
        return bytes;
    }
    TableError("The save table has no property \"" + key + "\".");
}

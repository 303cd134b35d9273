/*
 * Converts objects to and from MessagePack bytes by walking the runtime's class records.
 * PackObject and PackValue call each other to write, and UnpackObject, UnpackArray and UnpackValue
 * do so to read, passing the nesting depth along. An object becomes a map keyed by the names from
 * PackerMembersOf, which both directions share. The document carries no class names: the class
 * given to ObjectPacker_Unpack, and below it the declared member and element types, decide what is
 * created. A document that does not fit raises, and no partly read object is returned.
 */
#include "game/ObjectPacker.h"
#include "game/BoundedBytes.h"
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "talvex/corlib/Exceptions.h"

namespace
{
// A class's instance members, bases first, as the packer keys them.
struct PackerMember
{
    std::string key;
    const TalvexField* field;
};

// Gathers the members once per class and returns the cached list. References into a std::map
// outlive later insertions, so a caller can go on using its list while nested objects add their
// own classes.
const std::vector<PackerMember>& PackerMembersOf(TalvexClass* klass)
{
    // Class records live for the process: the cache holds no managed object.
    static std::map<TalvexClass*, std::vector<PackerMember>> s_Members;
    auto found = s_Members.find(klass);
    if (found != s_Members.end())
        return found->second;
    std::vector<TalvexClass*> chain;
    // Each parent goes in front, so a class C derived from B gives B, C. The walk stops before
    // System.Object, whose own fields would not be packed.
    for (TalvexClass* at = klass; at != nullptr && at != TalvexGetObjectClass(); at = TalvexClassGetParent(at))
        chain.insert(chain.begin(), at);
    std::vector<PackerMember> members;
    for (TalvexClass* at : chain)
    {
        const uint32_t count = TalvexClassGetFieldCount(at);
        for (uint32_t i = 0; i < count; ++i)
        {
            TalvexField* field = TalvexClassGetField(at, i);
            if ((TalvexFieldGetFlags(field) & kTalvexFieldStatic) != 0)
                continue;
            std::string key = TalvexFieldGetName(field);
            // "<Name>k__BackingField" is keyed "Name".
            if (key.size() > 2 && key[0] == '<')
            {
                // "<heart>k__BackingField" has its '>' at 6, so substr(1, 5) gives "heart".
                const size_t close = key.find('>');
                if (close != std::string::npos)
                    key = key.substr(1, close - 1);
            }
            members.push_back({key, field});
        }
    }
    return s_Members.emplace(klass, std::move(members)).first->second;
}

bool IsListClass(TalvexClass* klass)
{
    return std::strcmp(TalvexClassGetName(klass), "List`1") == 0 &&
           std::strcmp(TalvexClassGetNamespace(klass), "System.Collections.Generic") == 0;
}

// ---- Writing ------------------------------------------------------------------------------------
class PackWriter
{
public:
    std::vector<uint8_t> bytes;

    void Byte(uint8_t value) { bytes.push_back(value); }
    void BigEndian(uint64_t value, int size)
    {
        // Most significant byte first: with size 2 the shifts are 8 and 0, so 200 gives 0x00 0xc8.
        // Each cast keeps the low eight bits, so a negative value goes out in two's complement.
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(value >> shift));
    }
    // Picks the shortest signed form; the unsigned ones are not written, though PackReader takes
    // them. 100 is the single byte 0x64, -1 is 0xff, -33 is 0xd0 0xdf, and 200, too big for a
    // signed byte, is 0xd1 0x00 0xc8.
    void Integer(int64_t value)
    {
        if (value >= 0 && value <= 127)
            Byte(uint8_t(value));
        else if (value >= -32 && value < 0)
            Byte(uint8_t(value));
        else if (value >= -128 && value <= 127)
        {
            Byte(0xd0);
            BigEndian(uint64_t(value), 1);
        }
        else if (value >= -32768 && value <= 32767)
        {
            Byte(0xd1);
            BigEndian(uint64_t(value), 2);
        }
        else if (value >= INT32_MIN && value <= INT32_MAX)
        {
            Byte(0xd2);
            BigEndian(uint64_t(value), 4);
        }
        else
        {
            Byte(0xd3);
            BigEndian(uint64_t(value), 8);
        }
    }
    // Header of a string, array or map: the fixed form, then the 16- and 32-bit forms.
    void Header(uint32_t count, uint8_t fixBase, uint32_t fixLimit, uint8_t form16)
    {
        // The low bits of fixBase are free for the count. An array of 3 gets 0x93; one of 20 is
        // past the limit of 16 and gets 0xdc 0x00 0x14. In all three kinds the 32-bit mark
        // directly follows form16.
        if (count < fixLimit)
            Byte(uint8_t(fixBase | count));
        else if (count < 65536)
        {
            Byte(form16);
            BigEndian(count, 2);
        }
        else
        {
            Byte(uint8_t(form16 + 1));
            BigEndian(count, 4);
        }
    }
    void Raw(const std::string& text)
    {
        // The size counts UTF-8 bytes, not characters.
        Header(uint32_t(text.size()), 0xa0, 32, 0xda);
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
};

void PackObject(PackWriter& out, TalvexObject* object, int depth);

// The value at `value` (a field's or an array cell's storage) of the type.
void PackValue(PackWriter& out, const TalvexType* type, const void* value, int depth)
{
    switch (TalvexTypeGetCode(type))
    {
    case kTalvexTypeBoolean: out.Byte(*static_cast<const bool*>(value) ? 0xc3 : 0xc2); return;
    case kTalvexTypeI1: out.Integer(*static_cast<const int8_t*>(value)); return;
    case kTalvexTypeU1: out.Integer(*static_cast<const uint8_t*>(value)); return;
    case kTalvexTypeI2: out.Integer(*static_cast<const int16_t*>(value)); return;
    case kTalvexTypeU2:
    case kTalvexTypeChar: out.Integer(*static_cast<const uint16_t*>(value)); return;
    case kTalvexTypeI4: out.Integer(*static_cast<const int32_t*>(value)); return;
    case kTalvexTypeU4: out.Integer(*static_cast<const uint32_t*>(value)); return;
    case kTalvexTypeI8: out.Integer(*static_cast<const int64_t*>(value)); return;
    // A value above INT64_MAX goes out as a negative number and comes back through
    // StoreInteger<int64_t> with the same bits: UINT64_MAX is written as -1, the byte 0xff, and
    // read as eight bytes of 0xff.
    case kTalvexTypeU8: out.Integer(int64_t(*static_cast<const uint64_t*>(value))); return;
    case kTalvexTypeR4:
    {
        // Copying the bits to an integer lets BigEndian order them whatever the machine's own byte
        // order: 1.0f gives 0xca 0x3f 0x80 0x00 0x00.
        uint32_t bits;
        std::memcpy(&bits, value, 4);
        out.Byte(0xca);
        out.BigEndian(bits, 4);
        return;
    }
    case kTalvexTypeR8:
    {
        uint64_t bits;
        std::memcpy(&bits, value, 8);
        out.Byte(0xcb);
        out.BigEndian(bits, 8);
        return;
    }
    case kTalvexTypeValueType:
        if (TalvexClassIsEnum(TalvexTypeGetClass(type)))
        {
            out.Integer(*static_cast<const int32_t*>(value));
            return;
        }
        TalvexRaise<TalvexNotSupportedException>("A structure member cannot be packed.");
    default:
        break;
    }
    // The types left are taken as references, so the storage holds an object pointer. The
    // interface test looks at the declared type, so such a member is refused even when it is null.
    if (TalvexClassIsInterface(TalvexTypeGetClass(type)))
        TalvexRaise<TalvexNotSupportedException>("An interface-typed member cannot be packed.");
    PackObject(out, *static_cast<TalvexObject* const*>(value), depth);
}

void PackObject(PackWriter& out, TalvexObject* object, int depth)
{
    if (object == nullptr)
    {
        out.Byte(0xc0);
        return;
    }
    // Each member or cell adds a level, so an object that reaches itself through its members ends
    // here instead of recursing without end. Null is handled before this and passes at any depth.
    if (depth >= kObjectPackerMaxDepth)
        TalvexRaise<TalvexNotSupportedException>("The object nests too deeply to be packed.");
    TalvexClass* klass = TalvexObjectGetClass(object);
    if (klass == TalvexGetStringClass())
    {
        out.Raw(TalvexStringToUtf8(static_cast<TalvexString*>(object)));
        return;
    }
    if (TalvexClassGetRank(klass) == 1)
    {
        auto* array = static_cast<TalvexArray*>(object);
        TalvexClass* elementClass = TalvexClassGetElementClass(klass);
        const TalvexType* elementType = TalvexClassGetType(elementClass);
        const uint32_t size = TalvexClassGetArrayElementSize(klass);
        // A byte array has no form of its own and goes out as integers: {1, 200} becomes 0x92 0x01
        // 0xd1 0x00 0xc8.
        out.Header(uint32_t(array->length), 0x90, 16, 0xdc);
        for (uintptr_t i = 0; i < array->length; ++i)
            PackValue(out, elementType, array->Elements() + i * size, depth + 1);
        return;
    }
    if (TalvexClassGetRank(klass) > 1 || TalvexClassIsValueType(klass))
        TalvexRaise<TalvexNotSupportedException>("Only objects, strings and one-dimensional arrays can be packed.");
    // A generic list comes through here too, as a map of its own fields, so its backing array is
    // packed whole, spare cells included.
    const std::vector<PackerMember>& members = PackerMembersOf(klass);
    out.Header(uint32_t(members.size()), 0x80, 16, 0xde);
    for (const PackerMember& member : members)
    {
        out.Raw(member.key);
        const char* storage = reinterpret_cast<const char*>(object) + TalvexFieldGetOffset(member.field);
        PackValue(out, TalvexFieldGetType(member.field), storage, depth + 1);
    }
}

// ---- Reading ------------------------------------------------------------------------------------
[[noreturn]] void PackFormatError(const std::string& what)
{
    TalvexRaiseFormat(("Invalid MessagePack document: " + what).c_str());
}

// Gives BoundedBytes a plain function to call, so its failures raise the same format error as the
// reader's own.
void PackFormatFailure(const char* what)
{
    PackFormatError(what);
}

class PackReader : public BoundedBytes
{
public:
    PackReader(const uint8_t* data, size_t size) : BoundedBytes(data, size, &PackFormatFailure) {}

    // A signed value of any integer form.
    int64_t Integer()
    {
        // Marks up to 0x7f and from 0xe0 are the number itself: as a signed byte, 0x05 is 5 and
        // 0xff is -1.
        const uint8_t mark = Byte();
        if (mark <= 0x7f || mark >= 0xe0)
            return int8_t(mark);
        switch (mark)
        {
        case 0xcc: return int64_t(BigEndian(1));
        case 0xcd: return int64_t(BigEndian(2));
        case 0xce: return int64_t(BigEndian(4));
        case 0xcf:
        {
            const uint64_t value = BigEndian(8);
            if (value > uint64_t(INT64_MAX))
                PackFormatError("an integer is out of range");
            return int64_t(value);
        }
        // The cast to the form's own width brings the sign back: 0xdf, 223 as read, becomes -33.
        case 0xd0: return int8_t(BigEndian(1));
        case 0xd1: return int16_t(BigEndian(2));
        case 0xd2: return int32_t(BigEndian(4));
        case 0xd3: return int64_t(BigEndian(8));
        default: PackFormatError("an integer was expected");
        }
    }
    double Number()
    {
        // Only peeked at, so any mark but the two floating ones is left for Integer. A floating
        // member thus takes a whole number in integer form: 0x05 gives 5.0.
        const uint8_t mark = Peek();
        if (mark == 0xca)
        {
            Byte();
            const uint32_t bits = uint32_t(BigEndian(4));
            float value;
            std::memcpy(&value, &bits, 4);
            return value;
        }
        if (mark == 0xcb)
        {
            Byte();
            const uint64_t bits = BigEndian(8);
            double value;
            std::memcpy(&value, &bits, 8);
            return value;
        }
        return double(Integer());
    }
    // The count of a string, array or map header whose fixed form is fixBase with `fixBits`.
    bool Header(uint8_t fixBase, uint8_t fixMask, uint8_t form16, uint32_t& count)
    {
        // The mark is consumed only if it matches, so a false result leaves the position alone.
        // With fixMask 0x1f, 0xa5 masked by 0xe0 gives 0xa0, and its low bits give the count 5.
        const uint8_t mark = Peek();
        if ((mark & uint8_t(~fixMask)) == fixBase)
            count = Byte() & fixMask;
        else if (mark == form16)
        {
            Byte();
            count = uint32_t(BigEndian(2));
        }
        else if (mark == form16 + 1)
        {
            Byte();
            count = uint32_t(BigEndian(4));
        }
        else
            return false;
        return true;
    }
    std::string Raw()
    {
        uint32_t length = 0;
        if (!Header(0xa0, 0x1f, 0xda, length))
            PackFormatError("a raw string was expected");
        const uint8_t* text = Take(length);
        return std::string(reinterpret_cast<const char*>(text), length);
    }
};

TalvexObject* UnpackObject(PackReader& in, TalvexClass* klass, int depth);

// Takes any integer form and refuses a number outside the limits instead of cutting it: 300 for a
// one-byte unsigned member raises, where the cast alone would store 44.
template<typename T>
void StoreInteger(PackReader& in, void* value, int64_t low, int64_t high)
{
    const int64_t number = in.Integer();
    if (number < low || number > high)
        PackFormatError("an integer is out of its member's range");
    const T typed = T(number);
    std::memcpy(value, &typed, sizeof(T));
}

// Reads one value of the type into `value` (a field's or an array cell's storage).
void UnpackValue(PackReader& in, const TalvexType* type, void* value, int depth)
{
    switch (TalvexTypeGetCode(type))
    {
    case kTalvexTypeBoolean:
    {
        const uint8_t mark = in.Byte();
        if (mark != 0xc2 && mark != 0xc3)
            PackFormatError("a boolean was expected");
        *static_cast<bool*>(value) = mark == 0xc3;
        return;
    }
    case kTalvexTypeI1: StoreInteger<int8_t>(in, value, INT8_MIN, INT8_MAX); return;
    case kTalvexTypeU1: StoreInteger<uint8_t>(in, value, 0, UINT8_MAX); return;
    case kTalvexTypeI2: StoreInteger<int16_t>(in, value, INT16_MIN, INT16_MAX); return;
    case kTalvexTypeU2:
    case kTalvexTypeChar: StoreInteger<uint16_t>(in, value, 0, UINT16_MAX); return;
    case kTalvexTypeI4: StoreInteger<int32_t>(in, value, INT32_MIN, INT32_MAX); return;
    case kTalvexTypeU4: StoreInteger<uint32_t>(in, value, 0, UINT32_MAX); return;
    case kTalvexTypeI8:
    case kTalvexTypeU8: StoreInteger<int64_t>(in, value, INT64_MIN, INT64_MAX); return;
    case kTalvexTypeR4: *static_cast<float*>(value) = float(in.Number()); return;
    case kTalvexTypeR8: *static_cast<double*>(value) = in.Number(); return;
    case kTalvexTypeValueType:
        if (TalvexClassIsEnum(TalvexTypeGetClass(type)))
        {
            StoreInteger<int32_t>(in, value, INT32_MIN, INT32_MAX);
            return;
        }
        PackFormatError("a structure member cannot be read");
    default:
        break;
    }
    TalvexObject* object = UnpackObject(in, TalvexTypeGetClass(type), depth);
    std::memcpy(value, &object, sizeof(object));
}

TalvexObject* UnpackArray(PackReader& in, TalvexClass* klass, int depth)
{
    uint32_t count = 0;
    if (!in.Header(0x90, 0x0f, 0xdc, count))
        PackFormatError("an array was expected");
    // Every element takes a byte at least.
    if (count > in.Left())
        PackFormatError("an array is longer than the document");
    TalvexClass* elementClass = TalvexClassGetElementClass(klass);
    const TalvexType* elementType = TalvexClassGetType(elementClass);
    const uint32_t size = TalvexClassGetArrayElementSize(klass);
    // Allocated only after the count was held against the bytes left, so a short document that
    // claims four billion cells raises before memory is asked for.
    TalvexArray* array = TalvexArrayNew(elementClass, intptr_t(count));
    for (uint32_t i = 0; i < count; ++i)
        UnpackValue(in, elementType, array->Elements() + uintptr_t(i) * size, depth + 1);
    return array;
}

// A list's count must lie within its array; a list without one gets an empty array.
void CheckList(TalvexObject* list, TalvexClass* klass)
{
    TalvexField* items = TalvexClassGetFieldFromName(klass, "_items");
    TalvexField* size = TalvexClassGetFieldFromName(klass, "_size");
    if (items == nullptr || size == nullptr)
        return;
    TalvexArray* array = nullptr;
    int32_t count = 0;
    TalvexFieldGetValue(list, items, &array);
    TalvexFieldGetValue(list, size, &count);
    if (array == nullptr)
    {
        // With no array to ask, the element class comes from the declared type of the _items
        // field.
        array = TalvexArrayNew(TalvexClassGetElementClass(TalvexTypeGetClass(TalvexFieldGetType(items))), 0);
        TalvexFieldSetValue(list, items, &array);
    }
    // A count equal to the length is a full list and passes; with 4 cells, 5 or -1 raises. Without
    // this the list would count cells its array does not have.
    if (count < 0 || uintptr_t(count) > array->length)
        PackFormatError("a list's count lies outside its array");
}

TalvexObject* UnpackObject(PackReader& in, TalvexClass* klass, int depth)
{
    // Looked at before anything else, so null is accepted at any depth and also for the classes
    // refused below.
    if (in.Peek() == 0xc0)
    {
        in.Byte();
        return nullptr;
    }
    if (depth >= kObjectPackerMaxDepth)
        PackFormatError("it nests too deeply");
    if (klass == TalvexGetStringClass() || (klass == TalvexGetObjectClass() && (in.Peek() & 0xe0) == 0xa0))
    {
        const std::string text = in.Raw();
        return TalvexStringNewLength(text.data(), uint32_t(text.size()));
    }
    if (TalvexClassGetRank(klass) == 1)
        return UnpackArray(in, klass, depth);
    if (TalvexClassGetRank(klass) > 1 || TalvexClassIsValueType(klass) || TalvexClassIsInterface(klass) ||
        (TalvexClassGetFlags(klass) & kTalvexTypeAttrAbstract) != 0 || klass == TalvexGetObjectClass())
        PackFormatError(std::string("a value of type ") + TalvexClassGetName(klass) + " cannot be read");
    uint32_t count = 0;
    if (!in.Header(0x80, 0x0f, 0xde, count))
        PackFormatError(std::string("a map was expected for ") + TalvexClassGetName(klass));
    // Every entry takes two bytes at least.
    if (count > in.Left() / 2)
        PackFormatError("a map is longer than the document");
    // Entries may come in any order. A member without an entry keeps the value it had on creation,
    // and for a repeated key the last value stays.
    TalvexObject* object = TalvexObjectNewOrRaise(klass);
    const std::vector<PackerMember>& members = PackerMembersOf(klass);
    for (uint32_t i = 0; i < count; ++i)
    {
        const std::string key = in.Raw();
        const PackerMember* member = nullptr;
        for (const PackerMember& candidate : members)
        {
            if (candidate.key == key)
            {
                member = &candidate;
                break;
            }
        }
        // Unknown keys are not skipped, so a document written before a field was renamed or
        // removed is refused whole, while one written before a field was added still reads.
        if (member == nullptr)
            PackFormatError("\"" + key + "\" is no member of " + TalvexClassGetName(klass));
        char* storage = reinterpret_cast<char*>(object) + TalvexFieldGetOffset(member->field);
        UnpackValue(in, TalvexFieldGetType(member->field), storage, depth + 1);
    }
    // Done after the loop, because the array and the count are separate entries and either may
    // come first.
    if (IsListClass(klass))
        CheckList(object, klass);
    return object;
}
} // namespace

TalvexArrayOf<uint8_t>* ObjectPacker_Pack(TalvexObject* object)
{
    // Arrays pass this test, and null is packed as the single byte 0xc0.
    if (object != nullptr)
    {
        TalvexClass* klass = TalvexObjectGetClass(object);
        if (TalvexClassIsValueType(klass) || klass == TalvexGetStringClass())
            TalvexRaise<TalvexNotSupportedException>("A primitive value cannot be packed at the top.");
    }
    PackWriter out;
    PackObject(out, object, 0);
    TalvexArrayOf<uint8_t>* bytes = TalvexArrayNewOf<uint8_t>(intptr_t(out.bytes.size()));
    if (!out.bytes.empty())
        std::memcpy(bytes->Elements(), out.bytes.data(), out.bytes.size());
    return bytes;
}

TalvexObject* ObjectPacker_Unpack(const uint8_t* bytes, size_t size, TalvexClass* klass)
{
    if (klass == nullptr)
        TalvexRaiseArgumentNull("type");
    PackReader in(bytes, size);
    TalvexObject* object = UnpackObject(in, klass, 0);
    // The document must use up the buffer: 0xc0 alone gives null, but 0xc0 0x00 raises.
    if (in.Left() != 0)
        PackFormatError("bytes follow the document");
    return object;
}

TalvexObject* ObjectPacker_Unpack(TalvexArrayOf<uint8_t>* bytes, TalvexClass* klass)
{
    if (bytes == nullptr)
        TalvexRaiseArgumentNull("bytes");
    return ObjectPacker_Unpack(reinterpret_cast<const uint8_t*>(bytes->Elements()), size_t(bytes->length), klass);
}

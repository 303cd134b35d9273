// System.Convert.
#include "talvex/corlib/Convert.h"

#include <cmath>
#include <cstring>
#include <string>
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/Object.h"
#include "talvex/corlib/String.h"

namespace CorlibConvert
{
    const char* const kInt32Range = "Value was either too large or too small for an Int32.";
    const char* const kInt64Range = "Value was either too large or too small for an Int64.";
    // The position of a character is its six-bit value, 'A' being 0 and '/' 63. Encoding indexes
    // the string and decoding searches it, so its order must not change.
    const char* const kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // What an object holds as a number, for the object overloads.
    enum ValueKind { kNumber, kText, kNull };
    // The kind decides which fields count: text only for kText, and the numeric fields only for
    // kNumber. There number is filled in either case, but integer only when isInteger is true.
    struct Value
    {
        ValueKind kind;
        double number;
        // Kept beside the double because a double can't hold each 64-bit integer exactly above
        // 2^53.
        int64_t integer;
        bool isInteger;
        TalvexString* text;
    };

    // Sorts an object into null, text or number once, so that the object overloads differ only in
    // their last step. The targetName is used only in the message of the cast exception.
    Value Inspect(TalvexObject* object, const char* targetName)
    {
        Value value = { kNull, 0, 0, false, nullptr };
        if (object == nullptr)
            return value;
        // Strings must be picked out before the unboxing below, since a string is a reference
        // object and not a boxed value.
        if (object->klass == TalvexGetStringClass())
        {
            value.kind = kText;
            value.text = static_cast<TalvexString*>(object);
            return value;
        }
        // An enum is read through its element class, so the switch sees the integer type that
        // gives the width to read.
        TalvexClass* klass = TalvexClassIsEnum(object->klass) ? TalvexClassGetElementClass(object->klass) : object->klass;
        const void* data = TalvexObjectUnbox(object);
        value.kind = kNumber;
        value.isInteger = true;
        // A class that is no value type is given kTalvexTypeEnd, which has no case, and so ends in
        // the default branch that raises the cast exception.
        switch (TalvexClassIsValueType(klass) ? TalvexTypeGetCode(TalvexClassGetType(klass)) : kTalvexTypeEnd)
        {
        case kTalvexTypeBoolean: value.integer = *static_cast<const bool*>(data) ? 1 : 0; break;
        case kTalvexTypeChar: value.integer = *static_cast<const char16_t*>(data); break;
        case kTalvexTypeI1: value.integer = *static_cast<const int8_t*>(data); break;
        case kTalvexTypeU1: value.integer = *static_cast<const uint8_t*>(data); break;
        case kTalvexTypeI2: value.integer = *static_cast<const int16_t*>(data); break;
        case kTalvexTypeU2: value.integer = *static_cast<const uint16_t*>(data); break;
        case kTalvexTypeI4: value.integer = *static_cast<const int32_t*>(data); break;
        case kTalvexTypeU4: value.integer = *static_cast<const uint32_t*>(data); break;
        case kTalvexTypeI8: value.integer = *static_cast<const int64_t*>(data); break;
        case kTalvexTypeR4: value.isInteger = false; value.number = *static_cast<const float*>(data); break;
        case kTalvexTypeR8: value.isInteger = false; value.number = *static_cast<const double*>(data); break;
        default:
        {
            std::string message = "Unable to cast object of type '" + TalvexClassGetFullName(object->klass) + "' to type '" + targetName + "'.";
            TalvexRaiseClass(TalvexClassOf<TalvexInvalidCastException>(), message.c_str());
        }
        }
        if (value.isInteger)
            value.number = static_cast<double>(value.integer);
        return value;
    }

    // Rounds halves to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5
    // gives 4. The low bound is included and the high one excluded. The check has to come first,
    // as casting a double that doesn't fit is undefined in C++.
    int64_t RoundToEven(double value, double low, double high, const char* message)
    {
        // Written as a negated test because each comparison with NaN is false; the form value <
        // low || value >= high would let NaN through.
        if (!(value >= low && value < high))   // NaN fails too
            TalvexRaiseOverflow(message);
        return static_cast<int64_t>(std::nearbyint(value));
    }
}

int32_t TalvexConvert_ToInt32(int32_t value)
{
    return value;
}

int32_t TalvexConvert_ToInt32(double value)
{
    // The half-way bounds follow from rounding to even. 2147483647.5 would round up to 2147483648
    // and is excluded, while -2147483648.5 rounds to -2147483648, which still fits.
    return static_cast<int32_t>(CorlibConvert::RoundToEven(value, -2147483648.5, 2147483647.5, CorlibConvert::kInt32Range));
}

int32_t TalvexConvert_ToInt32(float value)
{
    return TalvexConvert_ToInt32(static_cast<double>(value));
}

int32_t TalvexConvert_ToInt32(int64_t value)
{
    // The comparison happens in 64 bits, before the narrowing cast could drop the high half.
    if (value < INT32_MIN || value > INT32_MAX)
        TalvexRaiseOverflow(CorlibConvert::kInt32Range);
    return static_cast<int32_t>(value);
}

int32_t TalvexConvert_ToInt32(bool value)
{
    return value ? 1 : 0;
}

int32_t TalvexConvert_ToInt32(TalvexString* value)
{
    return value == nullptr ? 0 : TalvexInt32_Parse(value);
}

// Null gives 0, text is parsed, and numbers take the overload that fits them. A boxed true gives
// 1, a boxed 2.5 is rounded to 2, and a boxed uint32_t of 3000000000 raises the overflow.
int32_t TalvexConvert_ToInt32(TalvexObject* value)
{
    CorlibConvert::Value inspected = CorlibConvert::Inspect(value, "System.IConvertible");
    if (inspected.kind == CorlibConvert::kNull)
        return 0;
    if (inspected.kind == CorlibConvert::kText)
        return TalvexInt32_Parse(inspected.text);
    if (inspected.isInteger)
        return TalvexConvert_ToInt32(inspected.integer);
    return TalvexConvert_ToInt32(inspected.number);
}

int64_t TalvexConvert_ToInt64(double value)
{
    // Both bounds are powers of two that a double holds exactly. 2^63 itself doesn't fit an
    // int64_t, hence the excluded high end; doubles of this size have no fraction, so no half is
    // needed.
    return CorlibConvert::RoundToEven(value, -9223372036854775808.0, 9223372036854775808.0, CorlibConvert::kInt64Range);
}

int64_t TalvexConvert_ToInt64(TalvexString* value)
{
    return value == nullptr ? 0 : TalvexInt64_Parse(value);
}

int64_t TalvexConvert_ToInt64(TalvexObject* value)
{
    CorlibConvert::Value inspected = CorlibConvert::Inspect(value, "System.IConvertible");
    if (inspected.kind == CorlibConvert::kNull)
        return 0;
    if (inspected.kind == CorlibConvert::kText)
        return TalvexInt64_Parse(inspected.text);
    // Integers are returned directly, as a detour through the double would change large values.
    return inspected.isInteger ? inspected.integer : TalvexConvert_ToInt64(inspected.number);
}

float TalvexConvert_ToSingle(TalvexString* value)
{
    return value == nullptr ? 0.0f : TalvexSingle_Parse(value);
}

float TalvexConvert_ToSingle(TalvexObject* value)
{
    CorlibConvert::Value inspected = CorlibConvert::Inspect(value, "System.IConvertible");
    if (inspected.kind == CorlibConvert::kNull)
        return 0.0f;
    if (inspected.kind == CorlibConvert::kText)
        return TalvexSingle_Parse(inspected.text);
    return static_cast<float>(inspected.number);
}

double TalvexConvert_ToDouble(TalvexString* value)
{
    return value == nullptr ? 0.0 : TalvexDouble_Parse(value);
}

double TalvexConvert_ToDouble(TalvexObject* value)
{
    CorlibConvert::Value inspected = CorlibConvert::Inspect(value, "System.IConvertible");
    if (inspected.kind == CorlibConvert::kNull)
        return 0.0;
    if (inspected.kind == CorlibConvert::kText)
        return TalvexDouble_Parse(inspected.text);
    return inspected.number;
}

bool TalvexConvert_ToBoolean(TalvexString* value)
{
    // The null test must stay on the left, so that null answers false without reaching the parser.
    return value != nullptr && TalvexBoolean_Parse(value);
}

bool TalvexConvert_ToBoolean(TalvexObject* value)
{
    CorlibConvert::Value inspected = CorlibConvert::Inspect(value, "System.IConvertible");
    if (inspected.kind == CorlibConvert::kNull)
        return false;
    if (inspected.kind == CorlibConvert::kText)
        return TalvexBoolean_Parse(inspected.text);
    // Any number other than zero is true, including NaN, which compares unequal to 0.0.
    return inspected.number != 0.0;
}

TalvexString* TalvexConvert_ToString(TalvexObject* value)
{
    if (value == nullptr)
        return TalvexStringNewUtf16(u"", 0);
    return TalvexObject_ToString(value);
}

// Only base 10 writes a sign. Bases 2, 8 and 16 show the two's complement bits, so -1 in base 16
// becomes "ffffffff".
TalvexString* TalvexConvert_ToString(int32_t value, int32_t toBase)
{
    if (toBase == 10)
        return TalvexInt32_ToString(value);
    // The shift is the number of bits per digit; 0 marks a base that isn't supported.
    int shift = toBase == 2 ? 1 : (toBase == 8 ? 3 : (toBase == 16 ? 4 : 0));
    if (shift == 0)
        TalvexRaiseArgument("Invalid Base.", nullptr);
    // Unsigned, so that the right shift brings in zeros and the loop ends. A negative signed value
    // would keep its sign bit and never reach 0.
    uint32_t bits = static_cast<uint32_t>(value);
    std::u16string text;
    // Running the body before the test makes 0 come out as "0". Digits arrive lowest first and are
    // put in front: 10 in base 8 gives 2, then 1, so "12".
    do
    {
        text.insert(text.begin(), static_cast<char16_t>(u"0123456789abcdef"[bits & ((1u << shift) - 1)]));
        bits >>= shift;
    } while (bits != 0);
    return TalvexStringFromUtf16(text);
}

TalvexString* TalvexConvert_ToBase64String(TalvexArrayOf<uint8_t>* bytes)
{
    if (bytes == nullptr)
        TalvexRaiseArgumentNull("inArray");
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes->Elements());
    size_t length = bytes->length;
    std::u16string text;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    text.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3)
    {
        // Three bytes are packed into 24 bits, first byte on top. Bytes past the end are not read
        // and leave zero bits.
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < length)
            group |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < length)
            group |= data[i + 2];
        text += static_cast<char16_t>(CorlibConvert::kBase64Alphabet[(group >> 18) & 63]);
        text += static_cast<char16_t>(CorlibConvert::kBase64Alphabet[(group >> 12) & 63]);
        // The last two characters turn into '=' when their byte is absent. The single byte 0x4D
        // makes group 0x4D0000, with indices 19 and 16, and so "TQ==".
        text += i + 1 < length ? static_cast<char16_t>(CorlibConvert::kBase64Alphabet[(group >> 6) & 63]) : u'=';
        text += i + 2 < length ? static_cast<char16_t>(CorlibConvert::kBase64Alphabet[group & 63]) : u'=';
    }
    return TalvexStringFromUtf16(text);
}

TalvexArrayOf<uint8_t>* TalvexConvert_FromBase64String(TalvexString* text)
{
    if (text == nullptr)
        TalvexRaiseArgumentNull("s");
    const char* const kBadCharacter = "The input is not a valid Base-64 string as it contains a non-base 64 character, more than two padding characters, or an illegal character among the padding characters.";
    std::u16string symbols;
    for (char16_t c : TalvexStringView(text))
    {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        symbols += c;
    }
    // Counted after white space is dropped. A multiple of four also guarantees that the loop below
    // finishes its last group; empty input passes and yields an empty array.
    if (symbols.size() % 4 != 0)
        TalvexRaiseFormat("Invalid length for a Base-64 char array or string.");
    size_t padding = 0;
    // Counts only the '=' at the end. One further forward isn't in the alphabet and is rejected in
    // the loop.
    while (padding < symbols.size() && symbols[symbols.size() - 1 - padding] == u'=')
        ++padding;
    if (padding > 2)
        TalvexRaiseFormat(kBadCharacter);
    std::string bytes;
    uint32_t group = 0;
    for (size_t i = 0; i < symbols.size(); ++i)
    {
        char16_t c = symbols[i];
        uint32_t sextet;
        // Padding adds zero bits to keep the group whole. For the other symbols, the range test
        // prevents a wide character from being cut down to a valid one, and the test for 0 is
        // needed because strchr also finds the terminator.
        if (i >= symbols.size() - padding)
            sextet = 0;
        else if (c < 128 && c != 0 && strchr(CorlibConvert::kBase64Alphabet, static_cast<char>(c)) != nullptr)
            sextet = static_cast<uint32_t>(strchr(CorlibConvert::kBase64Alphabet, static_cast<char>(c)) - CorlibConvert::kBase64Alphabet);
        else
            TalvexRaiseFormat(kBadCharacter);
        group = (group << 6) | sextet;
        if (i % 4 == 3)
        {
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>((group >> 8) & 0xFF);
            bytes += static_cast<char>(group & 0xFF);
            group = 0;
        }
    }
    // Each '=' stands for one byte too many: "TQ==" decodes to 0x4D, 0, 0 and is cut to one byte.
    // With padding at most 2, the size can't go below zero.
    bytes.resize(bytes.size() - padding);
    TalvexArrayOf<uint8_t>* array = TalvexArrayNewOf<uint8_t>(static_cast<intptr_t>(bytes.size()));
    if (!bytes.empty())
        memcpy(array->Elements(), bytes.data(), bytes.size());
    return array;
}

namespace CorlibConvert
{
    // Each of these names exactly one overload, the one taking an object, since the bare name of
    // an overloaded function is ambiguous when passed on.
    int32_t ToInt32Object(TalvexObject* value) { return TalvexConvert_ToInt32(value); }
    float ToSingleObject(TalvexObject* value) { return TalvexConvert_ToSingle(value); }
    double ToDoubleObject(TalvexObject* value) { return TalvexConvert_ToDouble(value); }
    bool ToBooleanObject(TalvexObject* value) { return TalvexConvert_ToBoolean(value); }
    TalvexString* ToStringObject(TalvexObject* value) { return TalvexConvert_ToString(value); }
}

// Sealed and abstract together are how .NET metadata marks a static class. The two Base64
// functions have a single overload and are registered directly, the rest through the object
// versions above.
TALVEX_CLASS(TalvexConvert, TalvexObject, "mscorlib", "System", "Convert", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrAbstract)
{
    TALVEX_STATIC_METHOD("ToInt32", CorlibConvert::ToInt32Object, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ToSingle", CorlibConvert::ToSingleObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ToDouble", CorlibConvert::ToDoubleObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ToBoolean", CorlibConvert::ToBooleanObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ToString", CorlibConvert::ToStringObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ToBase64String", TalvexConvert_ToBase64String, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FromBase64String", TalvexConvert_FromBase64String, kTalvexMethodPublic);
}

/*
 * Reads a JSON array of objects into an array of records of a given class, matching keys to the
 * class's field names at run time. JsonRecords_Read lists the non-static fields with the kind of
 * value each takes, then nlohmann's SAX parser drives RecordReader, which fills one record at a
 * time. The depth count tells table, record and array value apart. Unknown keys are passed over
 * with all they hold, while a value of the wrong kind stops the parse, and a failed parse raises
 * instead of returning a partial table.
 */
#include "game/JsonRecords.h"
#include <limits>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/List.h"

namespace
{
constexpr int kMaxJsonDepth = 64;

// The order matters: null() treats the kinds from kInt32Array on as arrays, so a new scalar kind
// belongs before it and a new array kind after it.
enum FieldKind
{
    kSkip,
    kInt32,
    kInt64,
    kDouble,
    kFloat,
    kBool,
    kString,
    kInt32Array,
    kDoubleArray,
    kStringArray,
};

struct RecordField
{
    const char* name;
    const TalvexField* field;
    FieldKind kind;
};

FieldKind KindOfCode(int code)
{
    switch (code)
    {
    case kTalvexTypeI4: return kInt32;
    case kTalvexTypeI8: return kInt64;
    case kTalvexTypeR8: return kDouble;
    case kTalvexTypeR4: return kFloat;
    case kTalvexTypeBoolean: return kBool;
    case kTalvexTypeString: return kString;
    default: return kSkip;
    }
}

// Arrays are judged by their element type. Only int32, double and string elements are read; a
// field that is, say, an int64 array gets kSkip, and its key is then treated like an unknown one.
FieldKind KindOfField(const TalvexField* field)
{
    const TalvexType* type = TalvexFieldGetType(field);
    const int code = TalvexTypeGetCode(type);
    if (code != kTalvexTypeSzArray)
        return KindOfCode(code);
    switch (KindOfCode(TalvexTypeGetCode(TalvexClassGetType(TalvexClassGetElementClass(TalvexTypeGetClass(type))))))
    {
    case kInt32: return kInt32Array;
    case kDouble: return kDoubleArray;
    case kString: return kStringArray;
    default: return kSkip;
    }
}

// The events of one parse, turned into records as they come. Lives on the stack, so the
// collector sees the list and the record it is filling.
struct RecordReader
{
    TalvexClass* recordClass;
    // current points into this vector, so it must not grow once parsing has begun.
    std::vector<RecordField> fields;
    TalvexList<TalvexObject*>* records;
    TalvexObject* record;
    size_t lastField;           // keys usually come in declaration order: tried first
    const RecordField* current; // the field the last key named; null: its value is skipped
    // 0 outside the table, 1 in the table, 2 in a record, 3 in an array value; deeper only inside
    // a skipped value.
    int depth;
    int skipFrom;               // depth at which a skipped nested value began, or -1
    std::vector<int32_t> ints;  // the elements of an array value being read
    std::vector<double> doubles;
    // Set only while a string array is being read, else null.
    TalvexList<TalvexString*>* strings;
    std::string error;

    // Keeps the first problem only and returns false, which makes the parser stop. Inside a record
    // the text names it by its index from 0, and the key if one is current.
    bool Fail(const char* what)
    {
        if (error.empty())
        {
            error = "master table: ";
            if (depth >= 2)
                error += "record " + std::to_string(records->Count() - 1) + ": ";
            error += current != nullptr ? std::string("key \"") + current->name + "\" " : std::string();
            error += what;
        }
        return false;
    }
    bool Skipping() const { return skipFrom >= 0; }
    // A value at the record level goes to the current field; inside an array value to its elements.
    bool InArray() const { return depth == 3; }

    // Only the value's address goes to the setter, so callers convert to the field's own type
    // first.
    template<typename T>
    void Set(T value) { TalvexFieldSetValue(record, current->field, &value); }

    // Handles the start of an object or array by depth. The depth rises only when the value is
    // accepted, and Close lowers it again.
    bool Open(bool object)
    {
        if (depth >= kMaxJsonDepth)
            return Fail("is nested too deeply");
        // Within a skipped value the nesting is only counted, so that Close can find its end.
        if (Skipping())
            return ++depth, true;
        if (depth == 0)
        {
            if (object)
                return Fail("the table is not an array");
            return ++depth, true;
        }
        if (depth == 1)
        {
            if (!object)
                return Fail("is not an object");
            record = TalvexNew<TalvexObject>(recordClass);
            // Listed before it is filled, so Fail can work out its index as the count less one.
            records->Add(record);
            current = nullptr;
            return ++depth, true;
        }
        if (depth == 2 && current == nullptr)
        {
            // For an unknown key with the value {"a":[1]} skipFrom becomes 2 and the depth goes 3,
            // 4, 3, 2; the return to 2 ends the skipping in Close.
            skipFrom = depth;
            return ++depth, true;
        }
        if (depth == 2 && !object && (current->kind == kInt32Array || current->kind == kDoubleArray || current->kind == kStringArray))
        {
            // The buffers are shared by all array fields, so elements of an earlier array must go
            // first.
            ints.clear();
            doubles.clear();
            strings = current->kind == kStringArray ? TalvexList_New<TalvexString*>() : nullptr;
            return ++depth, true;
        }
        return Fail(object ? "does not take an object" : "does not take an array");
    }

    bool Close()
    {
        --depth;
        if (Skipping())
        {
            if (depth == skipFrom)
                skipFrom = -1;
            return true;
        }
        // Depth 2 after the decrement means an array value has just ended, since objects at that
        // level are either skipped or refused. The collected elements now become an array of the
        // exact length, and [] gives an empty array, not null.
        if (depth == 2)
        {
            if (current->kind == kInt32Array)
            {
                TalvexArrayOf<int32_t>* array = TalvexArrayNewOf<int32_t>(intptr_t(ints.size()));
                for (size_t i = 0; i < ints.size(); ++i)
                    TalvexArrayAt(array, intptr_t(i)) = ints[i];
                Set(array);
            }
            else if (current->kind == kDoubleArray)
            {
                TalvexArrayOf<double>* array = TalvexArrayNewOf<double>(intptr_t(doubles.size()));
                for (size_t i = 0; i < doubles.size(); ++i)
                    TalvexArrayAt(array, intptr_t(i)) = doubles[i];
                Set(array);
            }
            else
            {
                Set(strings->ToArray());
                strings = nullptr;
            }
        }
        return true;
    }

    // A value nobody reads: inside a skipped value, or of a key the record lacks.
    bool Ignored() const { return Skipping() || (depth == 2 && current == nullptr); }
    // A scalar where a record or the table must stand.
    bool Misplaced() { return Fail(depth == 0 ? "the table is not an array" : "is not an object"); }

    bool null()
    {
        if (Ignored())
            return true;
        if (depth < 2)
            return Misplaced();
        if (InArray())
        {
            // Only strings are references here, so int32 and double arrays cannot hold a null.
            if (current->kind != kStringArray)
                return Fail("holds a null element");
            strings->Add(static_cast<TalvexString*>(nullptr));
            return true;
        }
        // Strings and whole arrays may be null; numbers and booleans may not.
        if (current->kind != kString && current->kind < kInt32Array)
            return Fail("cannot be null");
        Set(static_cast<TalvexObject*>(nullptr));
        return true;
    }

    bool boolean(bool value)
    {
        if (Ignored())
            return true;
        if (depth < 2)
            return Misplaced();
        if (InArray() || current->kind != kBool)
            return Fail("does not take true or false");
        Set(value);
        return true;
    }

    // The kind an element or the field's value must have.
    FieldKind Expected() const
    {
        if (!InArray())
            return current->kind;
        return current->kind == kInt32Array ? kInt32 : current->kind == kDoubleArray ? kDouble : kString;
    }

    // Shared by the signed and unsigned callbacks. The range is checked before the cast, so
    // 2147483648 is refused for an int32 field but fits an int64 one.
    bool Integer(long double value)
    {
        if (Ignored())
            return true;
        if (depth < 2)
            return Misplaced();
        switch (Expected())
        {
        case kInt32:
            if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
                return Fail("holds a number out of the int32 range");
            if (InArray())
                ints.push_back(int32_t(value));
            else
                Set(int32_t(value));
            return true;
        // No array case is needed, because Expected never gives kInt64 for an element.
        case kInt64:
            if (value < std::numeric_limits<int64_t>::min() || value > std::numeric_limits<int64_t>::max())
                return Fail("holds a number out of the int64 range");
            Set(int64_t(value));
            return true;
        // A double written without a fraction, such as 3, arrives as an integer, so it must be
        // taken here as well.
        case kDouble:
            if (InArray())
                doubles.push_back(double(value));
            else
                Set(double(value));
            return true;
        case kFloat: Set(float(value)); return true;
        default: return Fail("does not take a number");
        }
    }

    bool number_integer(int64_t value) { return Integer(value); }
    bool number_unsigned(uint64_t value) { return Integer(value); }
    // Called for numbers written with a fraction or an exponent. An integer field refuses them
    // even when the value is whole, as with 1.0.
    bool number_float(double value, const std::string&)
    {
        if (Ignored())
            return true;
        if (depth < 2)
            return Misplaced();
        const FieldKind kind = Expected();
        if (kind == kDouble)
        {
            if (InArray())
                doubles.push_back(value);
            else
                Set(value);
            return true;
        }
        if (kind == kFloat)
            return Set(float(value)), true;
        return Fail("does not take a fraction");
    }

    bool string(std::string& value)
    {
        if (Ignored())
            return true;
        if (depth < 2)
            return Misplaced();
        // The length is passed along, so the text does not depend on a closing zero.
        TalvexString* text = TalvexStringNewLength(value.data(), uint32_t(value.size()));
        if (InArray())
        {
            if (current->kind != kStringArray)
                return Fail("does not take a string element");
            strings->Add(text);
            return true;
        }
        if (current->kind != kString)
            return Fail("does not take a string");
        Set(text);
        return true;
    }

    // Part of the interface the parser asks for; JSON text has no binary values.
    bool binary(std::vector<uint8_t>&) { return Fail("holds binary data"); }

    bool start_object(size_t) { return Open(true); }
    bool end_object() { return Close(); }
    bool start_array(size_t) { return Open(false); }
    bool end_array() { return Close(); }

    bool key(std::string& name)
    {
        if (Skipping())
            return true;
        // Cleared first, so a key that matches no field leaves null and its value is skipped.
        current = nullptr;
        for (size_t tried = 0; tried < fields.size(); ++tried)
        {
            // The search starts after the last match and wraps round. With 3 fields, a match on
            // the last one sets lastField to 3, and the next record's first key is tried at 3 % 3
            // = 0. Keys in another order are still found, only with more compares. With no fields
            // the loop never runs, so there is no division by zero.
            const size_t index = (lastField + tried) % fields.size();
            if (name == fields[index].name)
            {
                lastField = index + 1;
                current = fields[index].kind != kSkip ? &fields[index] : nullptr;
                break;
            }
        }
        return true;
    }

    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& problem)
    {
        // A syntax error belongs to no field, so the key is left out of the message.
        current = nullptr;
        return Fail(problem.what());
    }
};
} // namespace

// The text is taken by length and need not end in a zero. An empty table gives an array of length
// 0.
TalvexArray* JsonRecords_Read(TalvexClass* recordClass, const char* text, size_t length)
{
    RecordReader reader {};
    reader.recordClass = recordClass;
    // The zero set above would count as skipping from depth 0, so nothing would be read without
    // this.
    reader.skipFrom = -1;
    const uint32_t count = TalvexClassGetFieldCount(recordClass);
    for (uint32_t i = 0; i < count; ++i)
    {
        const TalvexField* field = TalvexClassGetField(recordClass, i);
        if ((TalvexFieldGetFlags(field) & kTalvexFieldStatic) == 0)
            reader.fields.push_back(RecordField {TalvexFieldGetName(field), field, KindOfField(field)});
    }
    reader.records = TalvexList_New<TalvexObject*>();
    const bool read = nlohmann::json::sax_parse(text, text + length, &reader) && reader.error.empty();
    if (!read)
        TalvexRaiseFormat(reader.error.empty() ? "master table: unreadable" : reader.error.c_str());
    // Made only after the parse, when the number of records is known.
    TalvexArray* records = TalvexArrayNew(recordClass, reader.records->Count());
    for (int32_t i = 0; i < reader.records->Count(); ++i)
        *reinterpret_cast<TalvexObject**>(TalvexArrayAddress(records, sizeof(TalvexObject*), uintptr_t(i))) = reader.records->Item(i);
    return records;
}

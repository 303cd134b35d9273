#pragma once
// JsonRecords: reads a JSON array of objects into new instances of a record class, each key
// filling the instance field of that name (the way the master tables are read). Keys the class
// does not declare are skipped with their values, however nested. A field takes: int32 an
// integer in range; double or float any number; bool true or false; string a string or null;
// int[], double[] and string[] an array of such values or null. Anything else (text that is not
// an array of objects, a value of the wrong kind, nesting deeper than 64) raises
// System.FormatException naming the record and the key; nothing is returned half-read.
#include <cstddef>
#include <cstdint>
#include "talvex/Talvex.h"

TalvexArray* JsonRecords_Read(TalvexClass* recordClass, const char* text, size_t length);

template<typename X>
TalvexArrayOf<X*>* JsonRecords_Read(TalvexArrayOf<uint8_t>* utf8)
{
    TalvexRef<TalvexArrayOf<uint8_t>> bytes(utf8);
    return static_cast<TalvexArrayOf<X*>*>(
        JsonRecords_Read(TalvexClassOf<X>(), reinterpret_cast<const char*>(bytes->Elements()), bytes->length));
}

#pragma once
// ObjectPacker: MessagePack (its first form: raw strings only, no str8 and no bin) of managed
// objects, over their class records. An object is a map of its instance members, in declaration
// order, keyed by name (a compiler-made backing member by the name between its brackets), so a
// list is the map of its backing array, its count and its change counter. Signed integers take
// the smallest form that holds them; no unsigned form is written.
//
// Reading takes the bytes as outside data: every count and length is bounded by the bytes left,
// nesting by kObjectPackerMaxDepth, a list's count by its array; a key the class does not declare,
// a value of the wrong kind or anything malformed raises System.FormatException.
#include "talvex/Talvex.h"

constexpr int kObjectPackerMaxDepth = 32;

// The object's document. A primitive value or a string at the top raises
// System.NotSupportedException, as does an interface-typed member.
TalvexArrayOf<uint8_t>* ObjectPacker_Pack(TalvexObject* object);
// The object of class `klass` the document describes, made without running its constructor;
// members the document lacks keep zero, false or null. Null for a nil document.
TalvexObject* ObjectPacker_Unpack(TalvexArrayOf<uint8_t>* bytes, TalvexClass* klass);
TalvexObject* ObjectPacker_Unpack(const uint8_t* bytes, size_t size, TalvexClass* klass);

#pragma once
// System.Object members as compiled code calls them. Equals, GetHashCode and ToString
// dispatch to the object's override; boxed primitives and strings compare, hash and print
// by value, as their own overrides would.
#include <cstdint>
#include <string>
#include <string_view>
#include "talvex/TalvexObject.h"

bool TalvexObject_ReferenceEquals(TalvexObject* a, TalvexObject* b);
// static Object.Equals(a, b): same reference, or both non-null and a.Equals(b).
bool TalvexObject_EqualsStatic(TalvexObject* a, TalvexObject* b);
// self.Equals(other); a null self raises System.NullReferenceException, as do the others.
bool TalvexObject_Equals(TalvexObject* self, TalvexObject* other);
int32_t TalvexObject_GetHashCode(TalvexObject* self);
TalvexString* TalvexObject_ToString(TalvexObject* self);
TalvexTypeObject* TalvexObject_GetType(TalvexObject* self);
// The identity hash Object.GetHashCode gives when a class does not override it.
int32_t TalvexObjectIdentityHash(const TalvexObject* object);

// Appends the text of a value: IFormattable values (boxed numbers, DateTime, TimeSpan)
// with the format, others through ToString. Null appends nothing.
void TalvexAppendObject(std::u16string& out, TalvexObject* value, std::u16string_view format);

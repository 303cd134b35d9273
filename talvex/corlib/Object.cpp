// System.Object's members for compiled code, and what the core library adds to the
// System.Object class.
#include "talvex/corlib/Object.h"

#include <cmath>
#include <cstring>
#include "talvex/TalvexInternal.h"
#include "talvex/corlib/DateTime.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"
#include "talvex/corlib/TimeSpan.h"

namespace CorlibObject
{
    // The primitive type code of a boxed primitive or enum (an enum by its underlying
    // type); kTalvexTypeEnd for anything else.
    TalvexTypeCode BoxedPrimitiveCode(const TalvexClass* klass)
    {
        // An enum is replaced by its element class first, so the tests below see the underlying
        // type. A boxed enum over a 32-bit integer therefore yields the same code as that integer
        // would.
        if (klass->kind == kTalvexKindEnum)
            klass = klass->elementClass;
        // Reference types leave here. Other structs pass this test but fail the range test below,
        // so DateTime or a user struct also ends as kTalvexTypeEnd.
        if (klass->kind != kTalvexKindValueType)
            return kTalvexTypeEnd;
        TalvexTypeCode code = static_cast<TalvexTypeCode>(klass->byvalType.typeCode);
        // The two native-sized integer codes are tested apart from the Boolean to R8 range.
        if ((code >= kTalvexTypeBoolean && code <= kTalvexTypeR8) || code == kTalvexTypeI || code == kTalvexTypeU)
            return code;
        return kTalvexTypeEnd;
    }

    // The object's method for one of Object's virtual methods, or null when it keeps Object's.
    const TalvexMethod* Override(TalvexObject* object, const char* name, int parameterCount)
    {
        // Looks up Object's own slot by name and parameter count, then resolves it against the
        // object's class. Getting the same method back means nothing overrides it, and callers use
        // the null to pick their default behaviour.
        const TalvexMethod* base = TalvexClassGetMethodFromName(TalvexGetObjectClass(), name, parameterCount);
        const TalvexMethod* method = TalvexObjectGetVirtualMethod(object, base);
        return method != base ? method : nullptr;
    }

    // Runs a managed method and raises again whatever exception it hands back through the out
    // parameter, so a throwing override of Equals, GetHashCode or ToString reaches the caller of
    // these functions as an exception.
    TalvexObject* InvokeOrRaise(const TalvexMethod* method, TalvexObject* target, void** args)
    {
        TalvexObject* exception = nullptr;
        TalvexObject* result = TalvexRuntimeInvoke(method, target, args, &exception);
        if (exception != nullptr)
            TalvexRaiseException(exception);
        return result;
    }

    // Widens a non-floating primitive to 64 bits so that equality, hashing and formatting can
    // share one path. R4 and R8 would fall to the default and read as 0, so callers must deal with
    // them first.
    int64_t SignedValue(const void* data, TalvexTypeCode code)
    {
        switch (code)
        {
        case kTalvexTypeBoolean: return *static_cast<const bool*>(data) ? 1 : 0;
        case kTalvexTypeChar: return *static_cast<const char16_t*>(data);
        case kTalvexTypeI1: return *static_cast<const int8_t*>(data);
        case kTalvexTypeU1: return *static_cast<const uint8_t*>(data);
        case kTalvexTypeI2: return *static_cast<const int16_t*>(data);
        case kTalvexTypeU2: return *static_cast<const uint16_t*>(data);
        case kTalvexTypeI4: return *static_cast<const int32_t*>(data);
        case kTalvexTypeU4: return *static_cast<const uint32_t*>(data);
        case kTalvexTypeI8: return *static_cast<const int64_t*>(data);
        // Values above the signed maximum wrap to negative ones. Distinct inputs stay distinct,
        // which is enough for equality, and AppendPrimitive casts back to unsigned before
        // formatting.
        case kTalvexTypeU8: return static_cast<int64_t>(*static_cast<const uint64_t*>(data));
        case kTalvexTypeI: return static_cast<int64_t>(*static_cast<const intptr_t*>(data));
        case kTalvexTypeU: return static_cast<int64_t>(*static_cast<const uintptr_t*>(data));
        default: return 0;
        }
    }

    // Both boxes must hold the type that the code describes, since each is read through it.
    // TalvexObject_Equals ensures this by comparing the classes first.
    bool PrimitiveEquals(TalvexObject* a, TalvexObject* b, TalvexTypeCode code)
    {
        const void* x = TalvexObjectUnbox(a);
        const void* y = TalvexObjectUnbox(b);
        // NaN equals NaN and 0 equals -0, as Single.Equals and Double.Equals have it.
        if (code == kTalvexTypeR4)
        {
            float p = *static_cast<const float*>(x), q = *static_cast<const float*>(y);
            return p == q || (std::isnan(p) && std::isnan(q));
        }
        if (code == kTalvexTypeR8)
        {
            double p = *static_cast<const double*>(x), q = *static_cast<const double*>(y);
            return p == q || (std::isnan(p) && std::isnan(q));
        }
        return SignedValue(x, code) == SignedValue(y, code);
    }

    // Must agree with PrimitiveEquals: values that compare equal there need the same hash here.
    int32_t PrimitiveHash(TalvexObject* object, TalvexTypeCode code)
    {
        const void* data = TalvexObjectUnbox(object);
        if (code == kTalvexTypeR4)
        {
            float value = *static_cast<const float*>(data);
            // True for -0 as well, whose bit pattern differs from that of 0. Without this test the
            // two would be equal yet hash differently.
            if (value == 0.0f)
                return 0;
            int32_t bits;
            memcpy(&bits, &value, sizeof(bits));
            return bits;
        }
        if (code == kTalvexTypeR8)
        {
            double value = *static_cast<const double*>(data);
            if (value == 0.0)
                return 0;
            int64_t bits;
            memcpy(&bits, &value, sizeof(bits));
            // Folds the upper half into the lower, so both halves of the double affect the result.
            return static_cast<int32_t>(bits) ^ static_cast<int32_t>(bits >> 32);
        }
        if (code == kTalvexTypeChar)
        {
            uint32_t c = *static_cast<const char16_t*>(data);
            // Repeats the 16-bit character in both halves: 'A' (0x41) gives 0x00410041.
            return static_cast<int32_t>(c | (c << 16));
        }
        int64_t value = SignedValue(data, code);
        // Same fold as for a double: 0x0000000200000005 gives 5 ^ 2 = 7. A non-negative value that
        // fits 32 bits has a zero upper half and hashes to itself.
        return static_cast<int32_t>(value) ^ static_cast<int32_t>(value >> 32);
    }

    // Appends the text of a boxed primitive or enum, an enum as its underlying number. The format
    // has no effect on Boolean and Char.
    void AppendPrimitive(std::u16string& out, TalvexObject* object, TalvexTypeCode code, std::u16string_view format)
    {
        const void* data = TalvexObjectUnbox(object);
        switch (code)
        {
        case kTalvexTypeBoolean:
            out += *static_cast<const bool*>(data) ? u"True" : u"False";
            return;
        case kTalvexTypeChar:
            out += *static_cast<const char16_t*>(data);
            return;
        case kTalvexTypeR4:
            TalvexFormatDouble(out, *static_cast<const float*>(data), format, true);
            return;
        case kTalvexTypeR8:
            TalvexFormatDouble(out, *static_cast<const double*>(data), format, false);
            return;
        case kTalvexTypeU8:
        case kTalvexTypeU:
            // Takes the unsigned formatter because a value above the signed maximum would
            // otherwise print as negative.
            TalvexFormatUInt64(out, static_cast<uint64_t>(SignedValue(data, code)), format);
            return;
        case kTalvexTypeI1:
        case kTalvexTypeU1:
            // The width matters only to the X format of a negative value: a signed byte of -1
            // shows as two's complement in 8 bits, FF, and not as sixteen digits. An unsigned byte
            // arrives here already non-negative.
            TalvexFormatInt64(out, SignedValue(data, code), format, 8);
            return;
        case kTalvexTypeI2:
        case kTalvexTypeU2:
            TalvexFormatInt64(out, SignedValue(data, code), format, 16);
            return;
        case kTalvexTypeI8:
        case kTalvexTypeI:
            TalvexFormatInt64(out, SignedValue(data, code), format, 64);
            return;
        default:
            // Left for the 32-bit integers. An unsigned one was widened without a sign, so
            // 4294967295 stays positive.
            TalvexFormatInt64(out, SignedValue(data, code), format, 32);
            return;
        }
    }

    bool IsString(const TalvexObject* object)
    {
        return object->klass == TalvexGetStringClass();
    }

    // Reference classes with no override compare by identity; value types with none by value.
    bool DefaultEquals(TalvexObject* self, TalvexObject* other)
    {
        if (self == other)
            return true;
        if (other == nullptr || self->klass != other->klass || !TalvexClassIsValueType(self->klass))
            return false;
        // The instance size includes the object header, which the unboxed data does not. The
        // classes are known to be equal here, so one size fits both operands.
        size_t size = self->klass->instanceSize - sizeof(TalvexObject);
        return memcmp(TalvexObjectUnbox(self), TalvexObjectUnbox(other), size) == 0;
    }
}

// Compares references alone: two separate boxes of 5 differ here but are equal through
// TalvexObject_EqualsStatic.
bool TalvexObject_ReferenceEquals(TalvexObject* a, TalvexObject* b)
{
    return a == b;
}

// Two nulls are equal and a single null equals nothing. With both settled here, the instance
// method gets two real objects, and the override of the first one decides.
bool TalvexObject_EqualsStatic(TalvexObject* a, TalvexObject* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return TalvexObject_Equals(a, b);
}

bool TalvexObject_Equals(TalvexObject* self, TalvexObject* other)
{
    using namespace CorlibObject;
    TalvexSelf(self);
    // Strings and primitives are settled before the override lookup, so they never cost a runtime
    // invoke.
    if (IsString(self))
        return other != nullptr && IsString(other) && TalvexStringView(static_cast<TalvexString*>(self)) == TalvexStringView(static_cast<TalvexString*>(other));
    TalvexTypeCode code = BoxedPrimitiveCode(self->klass);
    // The exact class must match, not just the code: a boxed Int32 of 1 differs from a boxed Int64
    // of 1, and from an enum whose underlying value is 1.
    if (code != kTalvexTypeEnd)
        return other != nullptr && other->klass == self->klass && PrimitiveEquals(self, other, code);
    if (const TalvexMethod* method = Override(self, "Equals", 1))
    {
        void* args[] = { other };
        // The override returns its result boxed, hence the unboxing.
        return *static_cast<bool*>(TalvexObjectUnbox(InvokeOrRaise(method, self, args)));
    }
    return DefaultEquals(self, other);
}

int32_t TalvexObjectIdentityHash(const TalvexObject* object)
{
    // Objects never move, so the address is a stable identity.
    uintptr_t address = reinterpret_cast<uintptr_t>(object) >> 4;
    // The address has lost its low four bits, so addresses that differ only there share a hash.
    return static_cast<int32_t>(address ^ (address >> 32));
}

// Follows the same order of cases as TalvexObject_Equals, so that each kind of object is hashed by
// what it is compared by: string content, primitive value, override, value bytes, then identity.
int32_t TalvexObject_GetHashCode(TalvexObject* self)
{
    using namespace CorlibObject;
    TalvexSelf(self);
    if (IsString(self))
        return TalvexStringHash(TalvexStringView(static_cast<TalvexString*>(self)));
    TalvexTypeCode code = BoxedPrimitiveCode(self->klass);
    if (code != kTalvexTypeEnd)
        return PrimitiveHash(self, code);
    if (const TalvexMethod* method = Override(self, "GetHashCode", 0))
        return *static_cast<int32_t*>(TalvexObjectUnbox(InvokeOrRaise(method, self, nullptr)));
    if (TalvexClassIsValueType(self->klass))
    {
        // Fields by value: a hash over the value's bytes.
        const unsigned char* bytes = static_cast<const unsigned char*>(TalvexObjectUnbox(self));
        // FNV-1a over the same bytes that DefaultEquals compares, so equal values hash alike. The
        // arithmetic is unsigned because the multiplication is meant to wrap.
        uint32_t hash = 2166136261u;
        for (size_t i = 0, n = self->klass->instanceSize - sizeof(TalvexObject); i < n; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        return static_cast<int32_t>(hash);
    }
    return TalvexObjectIdentityHash(self);
}

TalvexString* TalvexObject_ToString(TalvexObject* self)
{
    TalvexSelf(self);
    // A string is its own text and is returned as is, without a new object.
    if (CorlibObject::IsString(self))
        return static_cast<TalvexString*>(self);
    std::u16string out;
    TalvexAppendObject(out, self, std::u16string_view());
    return TalvexStringFromUtf16(out);
}

TalvexTypeObject* TalvexObject_GetType(TalvexObject* self)
{
    return static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(TalvexSelf(self)->klass));
}

// Appends the object's text to what is already in the buffer. The format reaches only numbers,
// enums and DateTime; the other branches ignore it.
void TalvexAppendObject(std::u16string& out, TalvexObject* value, std::u16string_view format)
{
    using namespace CorlibObject;
    // Null adds nothing and raises nothing.
    if (value == nullptr)
        return;
    if (IsString(value))
    {
        out += TalvexStringView(static_cast<TalvexString*>(value));
        return;
    }
    TalvexTypeCode code = BoxedPrimitiveCode(value->klass);
    if (code != kTalvexTypeEnd)
    {
        AppendPrimitive(out, value, code, format);
        return;
    }
    // DateTime and TimeSpan are value types without a primitive code, so they get past the test
    // above and are matched by class, ahead of the override lookup.
    if (value->klass == TalvexClassOf<TalvexDateTime>())
    {
        TalvexAppendDateTime(out, *static_cast<TalvexDateTime*>(TalvexObjectUnbox(value)), format);
        return;
    }
    if (value->klass == TalvexClassOf<TalvexTimeSpan>())
    {
        TalvexAppendTimeSpan(out, static_cast<TalvexTimeSpan*>(TalvexObjectUnbox(value))->_ticks);
        return;
    }
    if (const TalvexMethod* method = Override(value, "ToString", 0))
    {
        out += TalvexStringView(static_cast<TalvexString*>(InvokeOrRaise(method, value, nullptr)));
        return;
    }
    // Without an override the text is the full name of the class.
    std::string name = TalvexClassGetFullName(value->klass);
    out.append(name.begin(), name.end());
}

// Static members the core library adds to System.Object.
TALVEX_CLASS_EXTENSION(TalvexObject, CorlibMembers)
{
    // The managed two-argument Equals maps to the version that accepts nulls.
    TALVEX_STATIC_METHOD("Equals", TalvexObject_EqualsStatic, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReferenceEquals", TalvexObject_ReferenceEquals, kTalvexMethodPublic);
}

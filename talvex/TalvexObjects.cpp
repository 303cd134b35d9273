// Objects on the collected heap: instances, boxes, strings, arrays, System.Type objects
// and string literals; type tests and virtual dispatch.
#include "talvex/TalvexInternal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    const char* const kOverflowMessage = "Arithmetic operation resulted in an overflow.";

    // Tells the classes whose instances are boxes, with the raw value after the header, from those
    // handled by reference. The class is dereferenced unchecked, so callers rule out null first.
    bool IsValueClass(const TalvexClass* klass)
    {
        return klass->kind == kTalvexKindValueType || klass->kind == kTalvexKindEnum;
    }
}

// ---- Instances ---------------------------------------------------------------------------

namespace
{
    // Runs on an object the collector has found unreachable. The method to call is read again from
    // the object's class, so only classes with a finalizer may be registered for it.
    void RunManagedFinalizer(void* object, void*)
    {
        TalvexObject* managed = static_cast<TalvexObject*>(object);
        const TalvexMethod* finalize = managed->klass->finalizer;
        TalvexObject* exception = nullptr;
        TalvexRuntimeInvoke(finalize, managed, nullptr, &exception);
        // An exception from a finalizer has no managed caller to go to, so it is written to the
        // log and dropped here. It must not travel on into the collector that called this
        // function.
        if (exception != nullptr)
        {
            std::string message = "Talvex: Finalize of '" + TalvexClassGetFullName(managed->klass) + "' raised: " + TalvexExceptionGetMessage(exception);
            ErrorString(message.c_str());
        }
    }
}

namespace
{
    std::atomic<uint64_t> s_StressInterval { 0 };
    // Counts allocations across threads, and advances only while an interval is set. Relaxed order
    // is enough because no other data is published through it.
    std::atomic<uint64_t> s_StressCount { 0 };
}

// An interval of 0 turns the stress mode off, and 1 collects at each stress point reached on an
// attached thread.
void TalvexSetGCStressInterval(uint64_t allocations)
{
    s_StressInterval.store(allocations, std::memory_order_relaxed);
}

void TalvexGCStressPoint()
{
    // Stress mode: a full collection every N allocations makes a managed pointer kept where
    // the collector does not look fail at once rather than once in a while.
    uint64_t interval = s_StressInterval.load(std::memory_order_relaxed);
    // With an interval of 3 the counter values 0, 1, 2 give remainders 0, 1, 2, so the third
    // allocation collects, then the sixth. The interval is tested against 0 first, which also
    // keeps the modulo from dividing by zero. A thread not attached to the runtime still advances
    // the count but does not collect.
    if (interval != 0 && s_StressCount.fetch_add(1, std::memory_order_relaxed) % interval == interval - 1 && TalvexThreadCurrent() != nullptr)
        GC_gcollect();
}

// The size is passed apart from the class because strings and arrays need more than a fixed
// instance size. A failed allocation comes back as null, and the caller decides whether to raise
// or to report it.
TalvexObject* TalvexAllocateInstance(TalvexClass* klass, size_t size)
{
    // Comes before the allocation, so a forced collection cannot meet a half-built object.
    TalvexGCStressPoint();

    // The collector does not scan atomic blocks, so a class may be marked pointer-free only if its
    // instances hold no managed reference. A reference in such a block would not keep its target
    // alive.
    void* memory = klass->pointerFree ? GC_MALLOC_ATOMIC(size) : GC_MALLOC(size);
    if (memory == nullptr)
        return nullptr;
    if (klass->pointerFree)
        memset(memory, 0, size);  // atomic blocks come uncleared
    TalvexObject* object = static_cast<TalvexObject*>(memory);
    // The class must be set before the finalizer is registered, since RunManagedFinalizer finds
    // the method through it.
    object->klass = klass;
    // The no-order form lets objects that refer to each other in a cycle still be finalized. In
    // return, a finalizer cannot count on the objects it refers to being not yet finalized.
    if (klass->finalizer != nullptr)
        GC_register_finalizer_no_order(object, &RunManagedFinalizer, nullptr, nullptr, nullptr);
    return object;
}

namespace
{
    // Why an instance of the class cannot be made, or null.
    const char* RefuseInstance(const TalvexClass* klass)
    {
        if (klass->kind == kTalvexKindInterface)
            return "is an interface";
        if ((klass->flags & kTalvexTypeAttrAbstract) != 0)
            return "is abstract";
        // The texts returned here are continuations: both callers put them after "it ", so a new
        // reason has to read as the rest of that sentence.
        if (klass->layoutError)
            return "failed its registration";
        // Strings and arrays get their size from a length, while the callers here allocate just
        // instanceSize, which would leave no room for the characters or elements.
        if (klass->rank != 0 || klass->byvalType.typeCode == kTalvexTypeString)
            return "has variable size";
        return nullptr;
    }
}

// The form for native callers: a refusal is logged and answered with null. A failed allocation
// also gives null, but without a log line. TalvexObjectNewOrRaise makes the same checks and raises
// managed exceptions instead.
TalvexObject* TalvexObjectNew(TalvexClass* klass)
{
    if (klass == nullptr)
    {
        ErrorString("Talvex: cannot create an object of a null class");
        return nullptr;
    }
    if (const char* reason = RefuseInstance(klass))
    {
        std::string message = "Talvex: cannot create an object of class '" + TalvexClassGetFullName(klass) + "': it " + reason;
        ErrorString(message.c_str());
        return nullptr;
    }
    if (TalvexThreadCurrent() == nullptr)
    {
        ErrorString("Talvex: managed objects can only be created on threads attached to the runtime");
        return nullptr;
    }
    return TalvexAllocateInstance(klass, klass->instanceSize);
}

// Never returns null: each failure leaves through a raise, so the caller can use the result
// without a test.
TalvexObject* TalvexObjectNewOrRaise(TalvexClass* klass)
{
    // The reason decides the exception: only a failed allocation is a lack of memory.
    if (klass == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexArgumentNullException>(), "Value cannot be null.\nParameter name: type");
    if (const char* reason = RefuseInstance(klass))
    {
        std::string message = "Cannot create an instance of '" + TalvexClassGetFullName(klass) + "': it " + reason + ".";
        TalvexRaiseNew(TalvexClassOf<TalvexMemberAccessException>(), message.c_str());
    }
    if (TalvexThreadCurrent() == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexInvalidOperationException>(),
                       "Managed objects can only be created on threads attached to the runtime.");
    TalvexObject* object = TalvexAllocateInstance(klass, klass->instanceSize);
    if (object == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "Out of memory.");
    return object;
}

TalvexClass* TalvexObjectGetClass(const TalvexObject* object)
{
    return object != nullptr ? object->klass : nullptr;
}

// For a value class the bytes at value are copied into a new object, so later changes to the
// source do not reach the box. For a reference class, value is the address of a reference, not the
// object itself. Null is returned for a null class or address, while lack of memory raises.
TalvexObject* TalvexValueBox(TalvexClass* klass, const void* value)
{
    if (klass == nullptr || value == nullptr)
        return nullptr;
    // A reference type "boxes" to the reference itself.
    if (!IsValueClass(klass))
        return *static_cast<TalvexObject* const*>(value);
    TalvexObject* box = TalvexAllocateInstance(klass, klass->instanceSize);
    if (box == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "Out of memory.");
    // instanceSize counts the header, so the payload is what remains. With a 16-byte header and an
    // instanceSize of 24, 8 bytes are copied, and value must have that many readable.
    memcpy(reinterpret_cast<char*>(box) + sizeof(TalvexObject), value, klass->instanceSize - sizeof(TalvexObject));
    return box;
}

// Returns an address inside the box, not a copy, so a write through it changes the boxed value. It
// does not check that the object is a box; TalvexObjectUnboxChecked does that before coming here.
void* TalvexObjectUnbox(TalvexObject* object)
{
    return object != nullptr ? reinterpret_cast<char*>(object) + sizeof(TalvexObject) : nullptr;
}

void* TalvexObjectUnboxChecked(TalvexObject* object, TalvexClass* klass)
{
    if (object == nullptr)
        TalvexRaiseNullReference();
    TalvexClass* actual = object->klass;
    // An exact class match settles the usual case. Otherwise both classes must be value classes
    // and at least one an enum, so two different plain structs do not match, while two enums with
    // the same elementClass do. A null klass never matches and ends in the cast exception.
    bool matches = actual == klass;
    // An enum and its underlying type share one representation.
    if (!matches && klass != nullptr && IsValueClass(actual) && IsValueClass(klass) &&
        (actual->kind == kTalvexKindEnum || klass->kind == kTalvexKindEnum))
        matches = actual->elementClass == klass->elementClass;
    if (!matches)
        TalvexRaiseInvalidCast(actual, klass);
    return TalvexObjectUnbox(object);
}

// ---- Strings -----------------------------------------------------------------------------

namespace
{
    const char16_t kReplacementCharacter = 0xFFFD;

    // Decodes one code point at `text`; returns its byte length, or 0 for an invalid
    // sequence (the caller then substitutes U+FFFD for one byte).
    uint32_t DecodeUtf8(const unsigned char* text, uint32_t available, uint32_t& codePoint)
    {
        // At least one byte must be available, as the lead byte is read before any length test.
        // When the result is 0 the code point may hold a partial value, which the caller has to
        // overwrite.
        unsigned char lead = text[0];
        if (lead < 0x80)
        {
            codePoint = lead;
            return 1;
        }
        uint32_t length;
        uint32_t minimum;
        // The lead byte's high bits give the sequence length and its low bits the top of the code
        // point. The minimum is the smallest value that needs this length. A stray continuation
        // byte such as 0x82 fits none of the patterns and is invalid.
        if ((lead & 0xE0) == 0xC0) { length = 2; codePoint = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; codePoint = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; codePoint = lead & 0x07; minimum = 0x10000; }
        else return 0;
        // Checked before the loop, so a sequence cut off at the end of the input is rejected
        // without reading past it.
        if (length > available)
            return 0;
        for (uint32_t i = 1; i < length; ++i)
        {
            if ((text[i] & 0xC0) != 0x80)
                return 0;
            // Each continuation byte adds six bits. For C3 A9 the lead gives 3, and 3 << 6 | 0x29
            // is 0xE9.
            codePoint = (codePoint << 6) | (text[i] & 0x3F);
        }
        // Rejects overlong forms, values past the Unicode range and encoded surrogates. C0 80, for
        // example, decodes to 0, which is below the two-byte minimum of 0x80.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return 0;
        return length;
    }

    // Converts UTF-8 to UTF-16; with `out` null only counts the units.
    uint64_t Utf8ToUtf16(const char* utf8, uint32_t byteCount, char16_t* out)
    {
        const unsigned char* text = reinterpret_cast<const unsigned char*>(utf8);
        uint64_t units = 0;
        uint32_t position = 0;
        while (position < byteCount)
        {
            uint32_t codePoint = 0;
            uint32_t length = DecodeUtf8(text + position, byteCount - position, codePoint);
            if (length == 0)
            {
                codePoint = kReplacementCharacter;
                // Stepping over a single byte keeps the loop moving and lets decoding resume at
                // the next one. The truncated input E2 82 therefore gives two replacement
                // characters, one for each byte.
                length = 1;
            }
            position += length;
            if (codePoint >= 0x10000)
            {
                if (out != nullptr)
                {
                    // Code points above 0xFFFF become a surrogate pair. For U+1F600 the offset is
                    // 0xF600, whose top bits 0x3D give 0xD83D and whose low ten bits 0x200 give
                    // 0xDE00.
                    out[units] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
                    out[units + 1] = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
                }
                units += 2;
            }
            else
            {
                if (out != nullptr)
                    out[units] = static_cast<char16_t>(codePoint);
                units += 1;
            }
        }
        return units;
    }

    // Gives a string whose characters are still zero, for the caller to fill. Length must not be
    // negative. The terminating 0 is not written anywhere else: it is there because
    // TalvexAllocateInstance hands out cleared memory.
    TalvexString* AllocateString(int32_t length)
    {
        TalvexClass* stringClass = TalvexGetStringClass();
        // Length is widened before the 1 for the terminator is added, so INT32_MAX does not
        // overflow. With a 16-byte header, 5 characters take 20 + 6 * 2 = 32 bytes.
        size_t size = kTalvexStringCharsOffset + (static_cast<size_t>(length) + 1) * sizeof(char16_t);
        TalvexString* string = static_cast<TalvexString*>(TalvexAllocateInstance(stringClass, size));
        if (string == nullptr)
            TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "Out of memory.");
        string->length = length;
        return string;
    }
}

TalvexString* TalvexStringNew(const char* utf8)
{
    if (utf8 == nullptr)
        return nullptr;
    return TalvexStringNewLength(utf8, static_cast<uint32_t>(strlen(utf8)));
}

// The byte count rules, not a terminator, so zero bytes inside the text are kept as characters. A
// null pointer with a count of 0 gives an empty string, and with any other count gives null.
TalvexString* TalvexStringNewLength(const char* utf8, uint32_t byteCount)
{
    if (utf8 == nullptr && byteCount != 0)
        return nullptr;
    // Plain ASCII, the common case, widens byte by byte.
    uint32_t ascii = 0;
    // The scan covers the whole text before anything is allocated. A single byte of 0x80 or more
    // sends the text, from its start, to the general two-pass conversion below.
    while (ascii < byteCount && static_cast<unsigned char>(utf8[ascii]) < 0x80)
        ++ascii;
    if (ascii == byteCount)
    {
        // The count is unsigned and may exceed what the string's signed length can hold, so it has
        // to be tested before the cast.
        if (byteCount > INT32_MAX)
            TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "String too long.");
        TalvexString* string = AllocateString(static_cast<int32_t>(byteCount));
        char16_t* out = string->Chars();
        for (uint32_t i = 0; i < byteCount; ++i)
            out[i] = static_cast<unsigned char>(utf8[i]);
        return string;
    }
    uint64_t units = Utf8ToUtf16(utf8, byteCount, nullptr);
    if (units > INT32_MAX)
        TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "String too long.");
    TalvexString* string = AllocateString(static_cast<int32_t>(units));
    Utf8ToUtf16(utf8, byteCount, string->Chars());
    return string;
}

// Units are copied as they are, unpaired surrogates included; nothing is validated or replaced. A
// negative length, or null characters with a nonzero length, gives null rather than an exception.
TalvexString* TalvexStringNewUtf16(const char16_t* characters, int32_t length)
{
    if (length < 0 || (characters == nullptr && length != 0))
        return nullptr;
    TalvexString* string = AllocateString(length);
    if (length > 0)
        memcpy(string->Chars(), characters, static_cast<size_t>(length) * sizeof(char16_t));
    return string;
}

int32_t TalvexStringLength(const TalvexString* string)
{
    return string != nullptr ? string->length : 0;
}

// The pointer leads into the string object itself, so it is good only while that string is kept
// alive.
const char16_t* TalvexStringChars(const TalvexString* string)
{
    return string != nullptr ? string->Chars() : nullptr;
}

// A null string and an empty one both give an empty result, so a caller that must tell them apart
// has to test first. Characters of value 0 are carried over as ordinary bytes.
std::string TalvexStringToUtf8(const TalvexString* string)
{
    std::string out;
    if (string == nullptr)
        return out;
    const char16_t* chars = string->Chars();
    int32_t length = string->length;
    // A lower bound on the output, as each unit yields at least one byte; text outside ASCII makes
    // the buffer grow.
    out.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
    {
        uint32_t codePoint = chars[i];
        // A high half counts as a pair only if a low half follows within the length. The index is
        // tested first, so the terminator is not taken for part of the text.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF)
        {
            // Puts ten bits from each half back together: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The low half is then skipped so that it is not seen again as unpaired.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        }
        else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            codePoint = kReplacementCharacter;  // an unpaired surrogate

        if (codePoint < 0x80)
            out += static_cast<char>(codePoint);
        else if (codePoint < 0x800)
        {
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else if (codePoint < 0x10000)
        {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC. The replacement
            // character for an unpaired surrogate is written this way too.
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (codePoint >> 18));
            out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return out;
}

// ---- String literals ---------------------------------------------------------------------

namespace
{
    // Literal texts may be registered by static initialisers, before the runtime starts.
    TalvexEngineHeapVector<const char*>& LiteralTexts()
    {
        // Made on first use, so a static initialiser in another file can register a literal
        // whatever the initialisation order. It is never deleted, so it also outlasts static
        // destruction.
        static TalvexEngineHeapVector<const char*>* s_Texts = KYREL_NEW(TalvexEngineHeapVector<const char*>, kMemTalvex)();
        return *s_Texts;
    }
    Mutex& LiteralLock()
    {
        static Mutex* s_Lock = KYREL_NEW(Mutex, kMemTalvex)();  // never destroyed: finalizers may run at exit
        return *s_Lock;
    }
    // Created strings, by index, in collector-visible blocks that never move once published,
    // so that a fetch of a literal made before reads it without the lock. Block b holds
    // kFirstLiteralBlock << b slots; 32 blocks cover every 32-bit index.
    constexpr uint32_t kFirstLiteralBlock = 64;
    constexpr int kLiteralBlocks = 32;
    // Static storage starts these as null, meaning that no literal of the block has been fetched
    // yet.
    std::atomic<std::atomic<TalvexString*>*> s_LiteralBlocks[kLiteralBlocks];

    // The block of an index and the slot within it.
    inline void LiteralSlotOf(uint32_t index, int& block, uint64_t& slot)
    {
        // Adding 1 makes the highest set bit the block number. Index 200 gives 200 / 64 + 1 = 4,
        // hence block 2; blocks 0 and 1 hold 64 + 128 = 192 slots, so the slot is 8. Index 63 is
        // the last slot of block 0 and index 64 the first of block 1.
        const uint64_t scaled = uint64_t(index) / kFirstLiteralBlock + 1;
        block = 63 - __builtin_clzll(scaled);
        slot = uint64_t(index) - (((uint64_t(1) << block) - 1) * kFirstLiteralBlock);
    }
}

// Stores the pointer, not a copy, so the text has to stay valid until its literal is first
// fetched. Registering equal texts twice gives two indexes and, later, two string objects.
uint32_t TalvexRegisterStringLiteral(const char* utf8)
{
    Mutex::AutoLock lock(LiteralLock());
    // Null is replaced because TalvexStringNew answers null with null, which would leave the slot
    // looking unfilled on each fetch.
    LiteralTexts().push_back(utf8 != nullptr ? utf8 : "");
    return static_cast<uint32_t>(LiteralTexts().size() - 1);
}

// The string is made on the first fetch and then shared, so fetches of one index return the same
// object. The fast path needs no range check: an index not registered finds either no block or an
// empty slot, and falls through to the locked path.
TalvexString* TalvexGetStringLiteral(uint32_t index)
{
    int block;
    uint64_t slot;
    LiteralSlotOf(index, block, slot);
    // A slot is filled only for a registered index, and a block or string once published stays.
    if (std::atomic<TalvexString*>* slots = s_LiteralBlocks[block].load(std::memory_order_acquire))
        if (TalvexString* made = slots[slot].load(std::memory_order_acquire))
            return made;

    Mutex::AutoLock lock(LiteralLock());
    TalvexEngineHeapVector<const char*>& texts = LiteralTexts();
    if (index >= texts.size())
    {
        std::string message = "Talvex: no string literal with index " + std::to_string(index);
        ErrorString(message.c_str());
        return nullptr;
    }
    // Another thread may have made the block or the string while this one waited for the lock, so
    // both are looked up again. Relaxed loads are enough here because the stores are made under
    // the same lock.
    std::atomic<TalvexString*>* slots = s_LiteralBlocks[block].load(std::memory_order_relaxed);
    if (slots == nullptr)
    {
        const size_t size = (size_t(kFirstLiteralBlock) << block) * sizeof(std::atomic<TalvexString*>);
        // Uncollectable memory is scanned by the collector but not freed by it, so the strings
        // stored in the block stay alive. An ordinary allocation would be lost, since the table of
        // blocks is not itself something to rely on for keeping it.
        void* memory = GC_MALLOC_UNCOLLECTABLE(size);
        if (memory == nullptr)
            TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "Out of memory.");
        memset(memory, 0, size);
        slots = static_cast<std::atomic<TalvexString*>*>(memory);
        // Published after clearing. The release pairs with the acquire load on the fast path, so a
        // reader that sees the block also sees its empty slots as null.
        s_LiteralBlocks[block].store(slots, std::memory_order_release);
    }
    TalvexString* made = slots[slot].load(std::memory_order_relaxed);
    if (made == nullptr)
    {
        made = TalvexStringNew(texts[index]);
        slots[slot].store(made, std::memory_order_release);
    }
    return made;
}

// ---- Arrays ------------------------------------------------------------------------------

namespace
{
    // The class and byte size of a new one-dimensional array, or the exception the length asks.
    TalvexClass* ArrayClassAndSize(TalvexClass* elementClass, intptr_t length, size_t& size)
    {
        if (elementClass == nullptr)
            TalvexRaiseNew(TalvexClassOf<TalvexArgumentNullException>(), "Value cannot be null.\nParameter name: elementType");
        if (length < 0)
            TalvexRaiseNew(TalvexClassOf<TalvexOverflowException>(), kOverflowMessage);
        // The element class caches its one-dimensional array class, so the lookup through
        // TalvexArrayClassGet is needed only while the cache is empty.
        TalvexClass* arrayClass = elementClass->vectorClass.load(std::memory_order_acquire);
        if (arrayClass == nullptr)
            arrayClass = TalvexArrayClassGet(elementClass, 1);
        size_t elementSize = arrayClass->arrayElementSize;
        // Sizes that cannot be represented are no memory to have (an overflow test, not a
        // division: this runs on every array allocation).
        const size_t maximum = (SIZE_MAX / 2 - sizeof(TalvexArray));
        size_t elementBytes = 0;
        // Both tests are needed: the first catches a product that wraps, the second one that fits
        // but leaves no room for the header. The sum below therefore cannot overflow.
        if (__builtin_mul_overflow(static_cast<size_t>(length), elementSize, &elementBytes) || elementBytes > maximum)
            TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "Array dimensions exceeded supported range.");
        size = sizeof(TalvexArray) + elementBytes;
        return arrayClass;
    }
}

// Elements start as zero or null, as TalvexAllocateInstance clears the block. Failures raise, so
// the result is never null.
TalvexArray* TalvexArrayNew(TalvexClass* elementClass, intptr_t length)
{
    size_t size = 0;
    TalvexClass* arrayClass = ArrayClassAndSize(elementClass, length, size);
    TalvexArray* array = static_cast<TalvexArray*>(TalvexAllocateInstance(arrayClass, size));
    if (array == nullptr)
        TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "Out of memory.");
    array->bounds = nullptr;
    array->length = static_cast<uintptr_t>(length);
    return array;
}

namespace
{
    // A script asking for a small value array every frame (Input.touches) would otherwise
    // make the collector hand out a fresh block every few arrays, and that refill costs more
    // than the array. Such arrays are carved by bump pointer from a per-thread chunk instead:
    // they hold no references, no finalizer and no weak link, and the collector keeps a chunk
    // as long as any pointer into it (interior pointers are on), so a chunk lives while one
    // of its arrays does; that retention is what bounds the chunk's size.
    const size_t kPlainCarveMaxBytes = 512;
    // Four collector blocks with room for the byte the collector adds after each object.
    const size_t kPlainChunkBytes = 16 * 1024 - 16;
    const size_t kPlainCarveAlign = 16;

    struct PlainArrayChunk
    {
        char* cursor = nullptr;
        char* end = nullptr;
        // The cell is what keeps the current chunk alive while no array in it is referenced.
        // Without it the collector could reclaim the chunk while the cursor still points into it.
        void** root = nullptr;   // uncollectable cell holding the current chunk: the collector need not scan thread-locals
    };
    thread_local PlainArrayChunk t_PlainArrayChunk;

    // Only with interior pointers does an array inside a chunk keep the chunk alive.
    bool PlainCarvingAllowed()
    {
        static const bool allowed = GC_get_all_interior_pointers() != 0;
        return allowed;
    }

    void* CarvePlainArray(size_t size)
    {
        PlainArrayChunk& chunk = t_PlainArrayChunk;
        // Rounds up to a multiple of 16, so that the next array starts aligned: 42 bytes become
        // 48.
        size = (size + kPlainCarveAlign - 1) & ~(kPlainCarveAlign - 1);
        // A new thread has both pointers null, so the space left is 0 and the first request comes
        // in here. The tail of a used-up chunk is simply abandoned.
        if (static_cast<size_t>(chunk.end - chunk.cursor) < size)
        {
            // Testing only on refill is enough. If carving is not allowed no chunk is ever set, so
            // each request arrives here and gets a block of its own.
            if (!PlainCarvingAllowed())
                return GC_MALLOC_ATOMIC(size);
            if (chunk.root == nullptr)
            {
                chunk.root = static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(sizeof(void*)));
                if (chunk.root == nullptr)
                    return nullptr;
            }
            char* memory = static_cast<char*>(GC_MALLOC_ATOMIC(kPlainChunkBytes));
            if (memory == nullptr)
                return nullptr;
            *chunk.root = memory;
            // The chunk is stored in the root cell before the cursor moves to it. The old chunk
            // loses its root at that point and lives on only through arrays that are still
            // referenced.
            chunk.cursor = memory;
            chunk.end = memory + kPlainChunkBytes;
        }
        void* memory = chunk.cursor;
        chunk.cursor += size;
        return memory;
    }
}

// Acts on the calling thread's chunk only. The cell is uncollectable and has to be freed by hand,
// whereas the chunk is left to the collector because arrays in it may still be in use. The reset
// lets a later carve on this thread start afresh.
void TalvexReleasePlainArrayChunk()
{
    PlainArrayChunk& chunk = t_PlainArrayChunk;
    if (chunk.root != nullptr)
        GC_FREE(chunk.root);
    chunk = PlainArrayChunk {};
}

// GC_base gives the start of the collector block that holds an address, so an array carved further
// along in a shared chunk answers false.
bool TalvexStartsOwnBlock(const TalvexObject* object)
{
    return GC_base(const_cast<TalvexObject*>(object)) == object;
}

namespace
{
    // The header of an array in an uncleared, unscanned block; its elements are the caller's.
    TalvexArray* StartUnclearedArray(void* memory, TalvexClass* arrayClass, intptr_t length)
    {
        if (memory == nullptr)
            TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "Out of memory.");
        // Clears only the header, which also sets monitor and bounds to null. What follows still
        // holds old bytes, so the caller must fill or clear the elements.
        memset(memory, 0, sizeof(TalvexArray));
        TalvexArray* array = static_cast<TalvexArray*>(memory);
        array->klass = arrayClass;
        array->length = static_cast<uintptr_t>(length);
        return array;
    }
}

TalvexArray* TalvexArrayNewPlainValues(TalvexClass* elementClass, intptr_t length)
{
    size_t size = 0;
    TalvexClass* arrayClass = ArrayClassAndSize(elementClass, length, size);
    if (!arrayClass->pointerFree)
        return TalvexArrayNew(elementClass, length);   // references need a scanned, cleared block, in a struct too
    // This path does not go through TalvexAllocateInstance, so it has to count itself for the
    // stress mode. The fallback above does not, as TalvexArrayNew gets there by itself.
    TalvexGCStressPoint();
    // Never scanned, and not cleared: the caller writes every element before anyone reads it.
    void* memory = size <= kPlainCarveMaxBytes && TalvexThreadCurrent() != nullptr ? CarvePlainArray(size) : GC_MALLOC_ATOMIC(size);
    return StartUnclearedArray(memory, arrayClass, length);
}

// Saves clearing elements that the caller is about to overwrite: the first filled elements are
// left unset and the rest are zeroed. The caller must write that first part before it is read.
TalvexArray* TalvexArrayNewTailCleared(TalvexClass* elementClass, intptr_t length, intptr_t filled)
{
    size_t size = 0;
    TalvexClass* arrayClass = ArrayClassAndSize(elementClass, length, size);
    // A block the collector scans comes cleared from it, so an element it reads before the
    // caller's copy is null rather than garbage; only unscanned blocks can skip the clearing.
    if (!arrayClass->pointerFree)
        return TalvexArrayNew(elementClass, length);
    TalvexGCStressPoint();
    TalvexArray* array = StartUnclearedArray(GC_MALLOC_ATOMIC(size), arrayClass, length);
    // Clamping keeps the byte count inside the array whatever filled holds. With length 10, filled
    // 4 and 4-byte elements, 16 bytes are kept and the remaining 24 are cleared.
    size_t kept = static_cast<size_t>(std::clamp<intptr_t>(filled, 0, length)) * arrayClass->arrayElementSize;
    memset(array->Elements() + kept, 0, size - sizeof(TalvexArray) - kept);
    return array;
}

uintptr_t TalvexArrayLength(const TalvexArray* array)
{
    return array != nullptr ? array->length : 0;
}

// Plain address arithmetic with no null or range check, so the caller must have tested both. The
// product is computed at the width of index, not in 32 bits.
char* TalvexArrayAddress(TalvexArray* array, uint32_t elementSize, uintptr_t index)
{
    return array->Elements() + elementSize * index;
}

// ---- Type tests --------------------------------------------------------------------------

TalvexObject* TalvexObjectIsInstance(TalvexObject* object, TalvexClass* klass)
{
    if (object == nullptr)
        return nullptr;
    // Answers null on a mismatch where TalvexObjectCastChecked raises. The caller cannot tell a
    // mismatch from a null object by the result.
    return TalvexClassIsAssignableFrom(klass, object->klass) ? object : nullptr;
}

TalvexObject* TalvexObjectCastChecked(TalvexObject* object, TalvexClass* klass)
{
    // Null passes a cast to any class, so the exception below always has an object whose class it
    // can name.
    if (object == nullptr || TalvexClassIsAssignableFrom(klass, object->klass))
        return object;
    TalvexRaiseInvalidCast(object->klass, klass);
}

void TalvexArrayStoreCheck(TalvexArray* array, TalvexObject* value)
{
    if (array == nullptr)
        TalvexRaiseNullReference();
    if (value == nullptr)
        return;
    // The element class comes from the array object, not from the type the caller sees. A string
    // array viewed as an object array therefore still refuses a boxed number.
    TalvexClass* elementClass = array->klass->elementClass;
    if (!TalvexClassIsAssignableFrom(elementClass, value->klass))
        TalvexRaiseNew(TalvexClassOf<TalvexArrayTypeMismatchException>(),
                       "Attempted to access an element as a type incompatible with the array.");
}

// ---- Dispatch ----------------------------------------------------------------------------

namespace
{
    // Shared end of the lookups: callers pass null for a slot out of range, so that case, an empty
    // slot and a method with no invoker raise the same exception.
    const TalvexMethod* CheckSlot(const TalvexMethod* method, const TalvexClass* klass)
    {
        if (method == nullptr || method->invoker == nullptr)
        {
            std::string message = "No implementation of a virtual method in '" + TalvexClassGetFullName(klass) + "'.";
            TalvexRaiseNew(TalvexClassOf<TalvexMissingMethodException>(), message.c_str());
        }
        return method;
    }
}

const TalvexMethod* TalvexGetVirtualMethod(TalvexObject* object, uint32_t slot)
{
    if (object == nullptr)
        TalvexRaiseNullReference();
    const TalvexClass* klass = object->klass;
    // Limited to classSlotCount rather than the size of the table, so a class slot number cannot
    // reach entries beyond the class's own slots.
    return CheckSlot(slot < klass->classSlotCount ? klass->vtable[slot] : nullptr, klass);
}

const TalvexMethod* TalvexGetInterfaceMethod(TalvexObject* object, TalvexClass* interfaceClass, uint32_t slot)
{
    if (object == nullptr)
        TalvexRaiseNullReference();
    const TalvexClass* klass = object->klass;
    for (const TalvexInterfaceOffset& entry : klass->interfaceOffsets)
    {
        if (entry.interface != interfaceClass)
            continue;
        size_t index = entry.offset + slot;
        // An interface's methods sit in one run of the table: offset 12 and slot 2 give entry 14.
        // The first test keeps the slot inside this interface's run, so it cannot land on
        // another's methods; the second keeps the index inside the table.
        bool inRange = slot < interfaceClass->vtable.size() && index < klass->vtable.size();
        return CheckSlot(inRange ? klass->vtable[index] : nullptr, klass);
    }
    TalvexRaiseInvalidCast(klass, interfaceClass);
}

// Returns the code pointer directly instead of the method record. The object must not be null, as
// there is no test here. The range test uses the size of vtable, so vtableCode must have at least
// as many entries.
void* TalvexInterfaceCode(const TalvexObject* object, const TalvexClass* interfaceClass, int32_t slot)
{
    const TalvexClass* klass = object->klass;
    for (const TalvexInterfaceOffset& entry : klass->interfaceOffsets)
    {
        if (entry.interface != interfaceClass)
            continue;
        size_t index = entry.offset + static_cast<uint32_t>(slot);
        void* code = index < klass->vtable.size() ? klass->vtableCode[index] : nullptr;
        // Called only to raise the missing-method exception; with a null method CheckSlot does not
        // return.
        if (code == nullptr)
            CheckSlot(nullptr, klass);
        return code;
    }
    TalvexRaiseInvalidCast(klass, interfaceClass);
}

// Unlike the lookups above, it does not raise: when no override is found it returns the method it
// was given. A null object, a null method or a negative slot, which marks a method outside the
// table, also gives the method back.
const TalvexMethod* TalvexObjectGetVirtualMethod(TalvexObject* object, const TalvexMethod* method)
{
    if (object == nullptr || method == nullptr || method->slot < 0)
        return method;
    const TalvexClass* klass = object->klass;
    if (method->klass->kind == kTalvexKindInterface)
    {
        for (const TalvexInterfaceOffset& entry : klass->interfaceOffsets)
        {
            size_t index = entry.offset + method->slot;
            if (entry.interface == method->klass && index < klass->vtable.size() && klass->vtable[index] != nullptr)
                return klass->vtable[index];
        }
        return method;
    }
    // A slot number means something only within one class hierarchy. The subclass test stops a
    // method of an unrelated class from picking whatever happens to stand at the same number.
    if (static_cast<uint32_t>(method->slot) < klass->classSlotCount && klass->vtable[method->slot] != nullptr &&
        TalvexClassIsSubclassOf(klass, method->klass, false))
        return klass->vtable[method->slot];
    return method;
}

// ---- System.Type objects -----------------------------------------------------------------

TalvexObject* TalvexTypeGetObject(const TalvexType* type)
{
    if (type == nullptr)
        return nullptr;
    TalvexClass* klass = type->klass;
    // Each class has separate cells for the type itself and its by-reference form, so the two get
    // different objects.
    void** cell = &klass->roots[type->byRef ? 1 : 0];
    // Test and creation happen under one lock, so two threads cannot each make an object for the
    // same type. Later calls get the cached object, which lets types be compared by reference.
    Mutex::AutoLock lock(TalvexMetadataLock());
    if (*cell == nullptr)
    {
        TalvexTypeObject* object = static_cast<TalvexTypeObject*>(TalvexAllocateInstance(TalvexClassOf<TalvexTypeObject>(), sizeof(TalvexTypeObject)));
        if (object == nullptr)
            return nullptr;
        object->type = type;
        *cell = object;
    }
    return static_cast<TalvexObject*>(*cell);
}

TalvexObject* TalvexClassGetTypeObject(TalvexClass* klass)
{
    return klass != nullptr ? TalvexTypeGetObject(&klass->byvalType) : nullptr;
}

TalvexClass* TalvexClassFromTypeObject(const TalvexObject* typeObject)
{
    // The subclass test must come before the cast below, since the argument may be an object of
    // any class. Anything else gives null, not an exception.
    if (typeObject == nullptr || !TalvexClassIsSubclassOf(typeObject->klass, TalvexClassOf<TalvexTypeObject>(), false))
        return nullptr;
    const TalvexType* type = static_cast<const TalvexTypeObject*>(typeObject)->type;
    // The class alone is returned, so the object of a by-reference type gives the same class as
    // that of the plain type.
    return type != nullptr ? type->klass : nullptr;
}

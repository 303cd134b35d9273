// System.Random: Knuth's subtractive generator over a table of 55 numbers.
#include "talvex/corlib/Random.h"

#include <chrono>
#include "talvex/corlib/Exceptions.h"

namespace CorlibRandom
{
    // The modulus of the generator: samples lie in [0, kBig).
    const int32_t kBig = INT32_MAX;
    const int32_t kSeed = 161803398;

    int32_t* Table(TalvexRandom* random)
    {
        return reinterpret_cast<int32_t*>(random->SeedArray->Elements());
    }

    void Seed(TalvexRandom* random, int32_t seed)
    {
        // Slots 1 to 55 are used, so indices wrap to 1 and slot 0 stays untouched.
        random->SeedArray = TalvexArrayNewOf<int32_t>(56);
        int32_t* table = Table(random);
        // The sign is dropped, so seeds 5 and -5 give the same sequence. INT32_MIN has no positive
        // counterpart and is mapped to INT32_MAX.
        int32_t subtraction = seed == INT32_MIN ? INT32_MAX : (seed < 0 ? -seed : seed);
        int32_t mj = kSeed - subtraction;
        table[55] = mj;
        int32_t mk = 1;
        for (int32_t i = 1; i < 55; ++i)
        {
            // 21 and 55 share no factor, so i from 1 to 54 reaches each of slots 1 to 54 once: 21,
            // 42, 8 and so on.
            int32_t ii = (21 * i) % 55;
            table[ii] = mk;
            mk = mj - mk;
            if (mk < 0)
                mk += kBig;
            mj = table[ii];
        }
        for (int32_t k = 1; k < 5; ++k)
        {
            for (int32_t i = 1; i < 56; ++i)
            {
                // The partner index stays within 1 to 55: i = 1 uses slot 32, and i = 25 wraps to
                // slot 1.
                table[i] -= table[1 + (i + 30) % 55];
                if (table[i] < 0)
                    table[i] += kBig;
            }
        }
        random->inext = 0;
        // The two cursors stay 21 slots apart around the ring; the first sample subtracts slot 22
        // from slot 1.
        random->inextp = 21;
    }

    int32_t InternalSample(TalvexRandom* random)
    {
        int32_t next = random->inext + 1;
        if (next >= 56)
            next = 1;
        int32_t nextp = random->inextp + 1;
        if (nextp >= 56)
            nextp = 1;
        int32_t* table = Table(random);
        int32_t result = table[next] - table[nextp];
        // Keeps Int32.MaxValue itself out of the results.
        if (result == kBig)
            result -= 1;
        if (result < 0)
            result += kBig;
        // The result replaces the number it came from, so each draw changes the table and later
        // samples depend on how many draws were made.
        table[next] = result;
        random->inext = next;
        random->inextp = nextp;
        return result;
    }

    double Sample(TalvexRandom* random)
    {
        return InternalSample(random) * (1.0 / kBig);
    }

    // A sample spread over the whole 32-bit range, for ranges wider than Int32.MaxValue.
    double SampleForLargeRange(TalvexRandom* random)
    {
        // Takes two draws: the first gives the size, the second the sign.
        int32_t result = InternalSample(random);
        if (InternalSample(random) % 2 == 0)
            result = -result;
        double d = result;
        // Shifts [-(MaxValue - 1), MaxValue - 1] to start at zero; the divisor is one more than
        // the largest shifted value, so the result stays below 1.
        d += INT32_MAX - 1;
        d /= 2.0 * static_cast<uint32_t>(INT32_MAX) - 1;
        return d;
    }

    int32_t ClockSeed()
    {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        // Only the low 32 bits of the millisecond count are kept. Two generators made within the
        // same millisecond get the same seed and sequence.
        return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
}

TalvexRandom* TalvexRandom_New(int32_t seed)
{
    TalvexRandom* random = TalvexNew<TalvexRandom>(TalvexClassOf<TalvexRandom>());
    CorlibRandom::Seed(random, seed);
    return random;
}

TalvexRandom* TalvexRandom_New()
{
    return TalvexRandom_New(CorlibRandom::ClockSeed());
}

int32_t TalvexRandom_Next(TalvexRandom* self)
{
    return CorlibRandom::InternalSample(TalvexSelf(self));
}

int32_t TalvexRandom_Next(TalvexRandom* self, int32_t maxValue)
{
    TalvexSelf(self);
    // Zero is accepted and gives 0.
    if (maxValue < 0)
        TalvexRaiseArgumentOutOfRange("maxValue", "'maxValue' must be greater than zero.");
    return static_cast<int32_t>(CorlibRandom::Sample(self) * maxValue);
}

int32_t TalvexRandom_Next(TalvexRandom* self, int32_t minValue, int32_t maxValue)
{
    TalvexSelf(self);
    if (minValue > maxValue)
        TalvexRaiseArgumentOutOfRange("minValue", "'minValue' cannot be greater than maxValue.");
    // Taken in 64 bits, since INT32_MIN to INT32_MAX spans 4294967295.
    int64_t range = static_cast<int64_t>(maxValue) - minValue;
    if (range <= INT32_MAX)
        return static_cast<int32_t>(CorlibRandom::Sample(self) * static_cast<double>(range)) + minValue;
    // The product can pass Int32.MaxValue, so minValue is added in 64 bits before narrowing: from
    // -2000000000 to 2000000000, a sample of 0.5 gives 2000000000 and then 0.
    return static_cast<int32_t>(static_cast<int64_t>(CorlibRandom::SampleForLargeRange(self) * static_cast<double>(range)) + minValue);
}

double TalvexRandom_NextDouble(TalvexRandom* self)
{
    return CorlibRandom::Sample(TalvexSelf(self));
}

void TalvexRandom_NextBytes(TalvexRandom* self, TalvexArrayOf<uint8_t>* buffer)
{
    TalvexSelf(self);
    if (buffer == nullptr)
        TalvexRaiseArgumentNull("buffer");
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer->Elements());
    // One draw per byte; samples are not negative, so the remainder is 0 to 255.
    for (uintptr_t i = 0; i < buffer->length; ++i)
        bytes[i] = static_cast<uint8_t>(CorlibRandom::InternalSample(self) % 256);
}

namespace CorlibRandom
{
    void Ctor(TalvexRandom* self) { Seed(TalvexSelf(self), ClockSeed()); }
    void CtorSeed(TalvexRandom* self, int32_t seed) { Seed(TalvexSelf(self), seed); }
    int32_t Next0(TalvexRandom* self) { return TalvexRandom_Next(self); }
    int32_t Next1(TalvexRandom* self, int32_t maxValue) { return TalvexRandom_Next(self, maxValue); }
    int32_t Next2(TalvexRandom* self, int32_t minValue, int32_t maxValue) { return TalvexRandom_Next(self, minValue, maxValue); }
}

TALVEX_CLASS(TalvexRandom, TalvexObject, "mscorlib", "System", "Random", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(inext, kTalvexFieldPrivate);
    TALVEX_FIELD(inextp, kTalvexFieldPrivate);
    TALVEX_FIELD(SeedArray, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(CorlibRandom::Ctor);
    TALVEX_CONSTRUCTOR(CorlibRandom::CtorSeed);
    TALVEX_VIRTUAL_METHOD("Next", CorlibRandom::Next0, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Next", CorlibRandom::Next1, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Next", CorlibRandom::Next2, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("NextDouble", TalvexRandom_NextDouble, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("NextBytes", TalvexRandom_NextBytes, kTalvexMethodPublic);
}

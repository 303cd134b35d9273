#pragma once
// System.Random: the subtractive generator; one seed gives one sequence.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <cstdint>
#include "talvex/TalvexChecked.h"

struct TalvexRandom : TalvexObject
{
    int32_t inext;
    int32_t inextp;
    TalvexArrayOf<int32_t>* SeedArray;
    TALVEX_MEMBERS_TalvexRandom TALVEX_OBJECT(TalvexRandom);
};

// Seeded from the clock.
TalvexRandom* TalvexRandom_New();
TalvexRandom* TalvexRandom_New(int32_t seed);
// [0, Int32.MaxValue)
int32_t TalvexRandom_Next(TalvexRandom* self);
// [0, maxValue); a negative maxValue raises System.ArgumentOutOfRangeException.
int32_t TalvexRandom_Next(TalvexRandom* self, int32_t maxValue);
// [minValue, maxValue); minValue > maxValue raises System.ArgumentOutOfRangeException.
int32_t TalvexRandom_Next(TalvexRandom* self, int32_t minValue, int32_t maxValue);
// [0, 1)
double TalvexRandom_NextDouble(TalvexRandom* self);
void TalvexRandom_NextBytes(TalvexRandom* self, TalvexArrayOf<uint8_t>* buffer);

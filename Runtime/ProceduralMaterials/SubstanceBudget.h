#pragma once
// The kit's memory and processor budget of one material.
#include <cstdint>
#include "substitutes/proceduralkit/ProceduralKit.h"

constexpr int kSubstanceRestingCacheLevel = 4;

// Bytes a material may use at a cache level: 0, 1, 2 give 64, 128, 256 MiB, 3 no limit (0),
// any other level 1 byte; while computing the 1-byte case is 64 MiB.
uint64_t SubstanceBudgetForCacheLevel(int level, bool computing);

// The 112-byte resource record: processor slot 0..31 gets 1 (do not use) when the usage is 1
// and the slot is not 0, or the usage is 2 and the slot is at least half the processor count
// (the half at least 1); otherwise 9. Any other usage uses all 32 slots.
SubstanceHardResources MakeSubstanceResources(unsigned processorUsage, int processorCount, int cacheLevel, bool computing);

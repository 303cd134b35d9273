/*
 * Fills the kit's resource record from a processor-usage setting and a cache level.
 */
#include "Runtime/ProceduralMaterials/SubstanceBudget.h"
#include <algorithm>

uint64_t SubstanceBudgetForCacheLevel(int level, bool computing)
{
    switch (level)
    {
    case 0: return 0x4000000ull;
    case 1: return 0x8000000ull;
    case 2: return 0x10000000ull;
    case 3: return 0;
    default: return computing ? 0x4000000ull : 1;
    }
}

SubstanceHardResources MakeSubstanceResources(unsigned processorUsage, int processorCount, int cacheLevel, bool computing)
{
    SubstanceHardResources record{};
    // With one processor the division gives 0, and the floor of 1 keeps slot 0 usable. With six,
    // usage 2 leaves slots 0 to 2 at 9 and gives 1 to the rest.
    const int half = std::max(processorCount / 2, 1);
    for (int slot = 0; slot < 32; slot++)
    {
        const bool unused = (processorUsage == 1 && slot != 0) || (processorUsage == 2 && slot >= half);
        record.cpusUse[slot] = unused ? 1 : 9;
    }
    record.systemMemoryBudget = SubstanceBudgetForCacheLevel(cacheLevel, computing);
    return record;
}

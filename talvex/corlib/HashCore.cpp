// Table sizes of the hash tables.
#include "talvex/corlib/HashCore.h"

namespace TalvexHashCore
{
    bool IsPrime(int32_t candidate)
    {
        if ((candidate & 1) == 0)
            return candidate == 2;
        for (int32_t divisor = 3; static_cast<int64_t>(divisor) * divisor <= candidate; divisor += 2)
        {
            if (candidate % divisor == 0)
                return false;
        }
        return true;
    }

    int32_t NextPrime(int32_t minimum)
    {
        // A prime size spreads hash codes that share factors with the size.
        int32_t candidate = minimum < 3 ? 3 : (minimum | 1);
        while (!IsPrime(candidate))
            candidate += 2;
        return candidate;
    }
}

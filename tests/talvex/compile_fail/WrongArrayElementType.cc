// Must not compile: an int[] read as double. Built with TALVEX_COMPILE_CONTROL it reads
// the element as what it is.
#include "talvex/Talvex.h"

double ReadFirst(TalvexArrayOf<int32_t>* numbers)
{
#ifdef TALVEX_COMPILE_CONTROL
    return TalvexArrayGet(numbers, 0);
#else
    return TalvexArrayGet<double>(numbers, 0);
#endif
}

// Messages the collections share.
#include "talvex/corlib/Collections.h"

// Declared [[noreturn]], so callers need no return value after it; param names the argument at
// fault.
void TalvexRaiseIndexArgument(const char* param)
{
    TalvexRaiseArgumentOutOfRange(param, "Index was out of range. Must be non-negative and less than the size of the collection.");
}

void TalvexRaiseNegativeArgument(const char* param)
{
    TalvexRaiseArgumentOutOfRange(param, "Non-negative number required.");
}

// Takes no parameter name, because the enumerator's state is at fault, not an argument; one
// message covers both ends.
void TalvexRaiseEnumerationNotActive()
{
    TalvexRaiseInvalidOperation("Enumeration has either not started or has already finished.");
}

#include "talvex/corlib/Queue.h"
#include "talvex/corlib/Stack.h"

void TalvexQueueDetail::RaiseEmpty()
{
    TalvexRaiseInvalidOperation("Queue empty.");
}

void TalvexStackDetail::RaiseEmpty()
{
    TalvexRaiseInvalidOperation("Stack empty.");
}

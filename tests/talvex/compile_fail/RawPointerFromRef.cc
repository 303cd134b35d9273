// Must not compile: a checked reference silently becoming a raw pointer. Built with
// TALVEX_COMPILE_CONTROL it is passed on as a checked reference.
#include "talvex/Talvex.h"

static int32_t Health(TalvexRef<TalvexString> text)
{
    return text->length;
}

int32_t PassOn(TalvexRef<TalvexString> text)
{
#ifdef TALVEX_COMPILE_CONTROL
    TalvexRef<TalvexString> same = text;
#else
    TalvexString* same = text;
#endif
    return Health(same);
}

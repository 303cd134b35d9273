// Must not compile: a method handed to a delegate whose Invoke takes other parameters. Built with
// TALVEX_COMPILE_CONTROL the delegate type matches and it compiles.
#include "talvex/TalvexMembers.h"

struct Counter : TalvexObject
{
    int32_t count;
    void Add(int32_t amount) { count += amount; }
    TALVEX_OBJECT(Counter);
};

void Subscribe(Counter* counter)
{
#ifdef TALVEX_COMPILE_CONTROL
    TalvexAction1<int32_t>* handler = TalvexHandler<&Counter::Add>(counter);
#else
    TalvexAction1<float>* handler = TalvexHandler<&Counter::Add>(counter);
#endif
    (void)handler;
}

#pragma once
// Managed IEnumerator methods written as C++20 coroutines:
//
//   static TalvexCoroutine Enemy_Blink(Enemy* self, int32_t times)
//   {
//       for (int32_t i = 0; i < times; ++i)
//           co_yield TalvexBox<int32_t>(i);
//   }
//
// Calling it makes the coroutine frame on the collected heap (so the collector sees the
// references it holds) and a managed IEnumerator object that owns it; nothing runs until
// the first MoveNext. The frame lives as long as the enumerator is reachable and is
// released as soon as the body finishes. Locals that live across a co_yield must not need
// C++ destructors: an enumerator dropped before the end is reclaimed without running them
// (a std::string there leaks its buffer). tools/managed-refs.sh, run by the layering check,
// refuses such a local.
// Started through its registered entry, a coroutine body has its method's frame pushed for
// each resume, so a raise inside it records where it happened.
#include <coroutine>
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"

// The managed enumerator of a coroutine (class TalvexInternal.CoroutineEnumerator,
// implementing System.Collections.IEnumerator).
struct TalvexCoroutineEnumerator : TalvexObject
{
    void* frame;               // the coroutine frame, null once the body has finished
    TalvexObject* current;
    const TalvexMethod* method; // the coroutine's method, for its frames (null when unknown)

    TALVEX_OBJECT(TalvexCoroutineEnumerator);
};

class TalvexCoroutine
{
public:
    struct promise_type
    {
        TalvexCoroutineEnumerator* enumerator;

        // The frame lives on the collected heap: it holds managed references.
        static void* operator new(size_t size) noexcept;
        static void operator delete(void* frame) noexcept;
        static TalvexCoroutine get_return_object_on_allocation_failure();

        TalvexCoroutine get_return_object();
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        // Inline: every resume of a waiting body ends here.
        std::suspend_always yield_value(TalvexObject* value)
        {
            enumerator->current = value;
            return {};
        }
        void return_void() {}
        // A raise inside the body leaves it through MoveNext.
        void unhandled_exception() { throw; }
    };

    explicit TalvexCoroutine(TalvexCoroutineEnumerator* enumerator) : m_Enumerator(enumerator) {}
    TalvexCoroutineEnumerator* GetEnumerator() const { return m_Enumerator; }

private:
    TalvexCoroutineEnumerator* m_Enumerator;
};

// Resumes the body up to its next co_yield: true with Current set, false once it finished.
// A raise inside the body finishes it and passes on to the caller.
bool TalvexCoroutineMoveNext(TalvexCoroutineEnumerator* enumerator);
// The same through MoveNext's registered entry, as the runtime calls it (the entry's frame
// under the body's), without the entry's own call: for resumes that know the enumerator is
// this runtime's.
bool TalvexCoroutineMoveNextEntry(TalvexCoroutineEnumerator* enumerator);
TalvexObject* TalvexCoroutineGetCurrent(TalvexCoroutineEnumerator* enumerator);

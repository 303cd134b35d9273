#include "Runtime/Threads/LightMutex.h"
#include <sched.h>

void LightMutex::WaitForHandOver()
{
    // We are counted as a waiter, so the holder's unlock owes us exactly one signal. A failed
    // wait has not taken it: wait again rather than enter the section unprotected.
    while (!m_Semaphore.WaitForSignal())
        sched_yield();
}

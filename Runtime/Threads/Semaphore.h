#pragma once
// Counting semaphore over POSIX unnamed semaphores, starting at 0. A signal given before
// anybody waits releases the next wait at once. Every failed call is reported through the
// log; a failed wait returns false and the caller must not act as if it had been signalled.
#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Blocks until signalled. Interrupted waits are resumed; true once a signal was taken,
    // false (after a report) when the wait failed.
    bool WaitForSignal();
    // Releases one waiter, or counts one signal for the next wait.
    void Signal();

    // Test hook: the next `count` waits in the process fail with `errorCode` without waiting.
    static void SimulateWaitFailuresForTests(int count, int errorCode);
    static int SimulatedWaitFailuresLeftForTests();

private:
    sem_t m_Semaphore;
    bool m_Created;
};

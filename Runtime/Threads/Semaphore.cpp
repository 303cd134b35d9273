/*
 * Lets one thread sleep until another posts to it, on top of a POSIX semaphore. The constructor
 * notes in m_Created whether the semaphore exists, and the destructor, the wait and the signal
 * test that flag before they touch it. A wait first draws on the process-wide test state, so a
 * simulated failure is returned before the real semaphore is used.
 */
#include "Runtime/Threads/Semaphore.h"
#include <atomic>
#include <cerrno>
#include <cstdio>
#include "Runtime/Log/LogAssert.h"

static std::atomic<int> s_SimulatedWaitFailures{0};
static std::atomic<int> s_SimulatedWaitError{0};

static void ReportSemaphoreFailure(const char* verb, int errorCode)
{
    // Formatted here: the string utilities lie above this area.
    char message[128];
    snprintf(message, sizeof(message), "Failed to %s a semaphore (errno:%d)\n", verb, errorCode);
    ErrorString(message);
}

// Consumes one simulated failure, if any are pending; gives its error code or 0.
static int TakeSimulatedWaitFailure()
{
    // A failed exchange reloads pending, so the loop tests the fresh count again: with one failure
    // left and two threads here, one takes it and the other sees 0.
    int pending = s_SimulatedWaitFailures.load(std::memory_order_relaxed);
    while (pending > 0)
    {
        if (s_SimulatedWaitFailures.compare_exchange_weak(pending, pending - 1))
            return s_SimulatedWaitError.load();
    }
    return 0;
}

void Semaphore::SimulateWaitFailuresForTests(int count, int errorCode)
{
    // The code is stored before the count, so a wait that sees the new count also finds its code.
    s_SimulatedWaitError.store(errorCode);
    s_SimulatedWaitFailures.store(count);
}

int Semaphore::SimulatedWaitFailuresLeftForTests()
{
    return s_SimulatedWaitFailures.load();
}

Semaphore::Semaphore()
{
    m_Created = sem_init(&m_Semaphore, 0, 0) == 0;
    if (!m_Created)
        ReportSemaphoreFailure("open", errno);
}

Semaphore::~Semaphore()
{
    if (m_Created && sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("close", errno);
}

bool Semaphore::WaitForSignal()
{
    int simulatedError = TakeSimulatedWaitFailure();
    if (simulatedError != 0)
    {
        ReportSemaphoreFailure("wait on", simulatedError);
        return false;
    }
    if (!m_Created)
    {
        ReportSemaphoreFailure("wait on", EINVAL);
        return false;
    }
    for (;;)
    {
        if (sem_wait(&m_Semaphore) == 0)
            return true;
        // Copied at once, before a later call can overwrite errno.
        int errorCode = errno;
        // A signal handler ran while we slept; nobody signalled us, so sleep again.
        if (errorCode == EINTR)
            continue;
        ReportSemaphoreFailure("wait on", errorCode);
        return false;
    }
}

void Semaphore::Signal()
{
    if (!m_Created)
    {
        ReportSemaphoreFailure("post to", EINVAL);
        return;
    }
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to", errno);
}

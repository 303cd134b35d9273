#include "Runtime/Startup/InitCleanup.h"
#include <cstdio>
#include "Runtime/Log/LogAssert.h"

// Constant-initialised: static initialisers of other files may register before this file's
// own initialisers have run.
static constinit InitCleanupRegistry s_Registry;

void InitCleanupRegistry::Register(InitCleanupFunc startup, InitCleanupFunc cleanup, int order)
{
    if (m_Count >= kCapacity)
    {
        ++m_Rejected;
        return;
    }
    InitCleanupEntry& entry = m_Entries[m_Count];
    entry.order = order;
    entry.startup = startup;
    entry.cleanup = cleanup;
    ++m_Count;
}

void InitCleanupRegistry::ReportOverflow() const
{
    char message[160];
    snprintf(message, sizeof(message),
             "Runtime start-up failed: %d start-up registrations exceed the capacity of %d",
             m_Count + m_Rejected, int(kCapacity));
    ErrorString(message);
}

bool InitCleanupRegistry::RunStartup()
{
    if (m_Rejected > 0)
    {
        ReportOverflow();
        return false;
    }

    // Insertion sort by order: at most 40 entries, and entries of equal order keep their
    // registration order.
    for (int i = 1; i < m_Count; ++i)
    {
        InitCleanupEntry entry = m_Entries[i];
        int j = i - 1;
        while (j >= 0 && m_Entries[j].order > entry.order)
        {
            m_Entries[j + 1] = m_Entries[j];
            --j;
        }
        m_Entries[j + 1] = entry;
    }

    // The count is read again after every call: a start-up function may register more.
    for (int i = 0; i < m_Count; ++i)
    {
        m_Started = i + 1;
        if (m_Entries[i].startup != nullptr)
            m_Entries[i].startup();
        if (m_Rejected > 0)
        {
            ReportOverflow();
            return false;
        }
    }
    return true;
}

void InitCleanupRegistry::RunCleanup()
{
    for (int i = m_Started - 1; i >= 0; --i)
    {
        if (m_Entries[i].cleanup != nullptr)
            m_Entries[i].cleanup();
    }
    m_Started = 0;
}

InitCleanupToken::InitCleanupToken(InitCleanupFunc startup, InitCleanupFunc cleanup, int order)
{
    RegisterInitCleanupCallbacks(*this, startup, cleanup, order);
}

InitCleanupToken& RegisterInitCleanupCallbacks(InitCleanupToken& token, InitCleanupFunc startup, InitCleanupFunc cleanup, int order)
{
    s_Registry.Register(startup, cleanup, order);
    return token;
}

bool RunStartupCallbacks()
{
    return s_Registry.RunStartup();
}

void RunCleanupCallbacks()
{
    s_Registry.RunCleanup();
}

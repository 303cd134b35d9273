#pragma once
// Start-up and clean-up registry. Modules that own process-wide structures register a pair of
// functions from a static initialiser; the runtime start-up runs every start-up function once
// (by ascending order value) and the runtime clean-up runs the clean-up functions in exactly
// the reverse order. The table is constant-initialised, so registrations made from static
// initialisers of any translation unit land safely before main.
//
//   static void CreateMyTables() { ... }
//   static void DestroyMyTables() { ... }
//   static InitCleanupToken s_MyTables(CreateMyTables, DestroyMyTables);

typedef void (*InitCleanupFunc)();

struct InitCleanupEntry
{
    int order;               // smaller runs earlier
    InitCleanupFunc startup; // may be null
    InitCleanupFunc cleanup; // may be null
};

// One table of registrations. The process has one (behind the free functions below); tests
// make their own.
class InitCleanupRegistry
{
public:
    enum { kCapacity = 40 };

    // Appends one entry. A registration past the capacity is not stored: it is counted, and the
    // next RunStartup fails (registration happens before the log can be used).
    void Register(InitCleanupFunc startup, InitCleanupFunc cleanup, int order);

    // Sorts the entries by order and calls every non-null start-up function; entries registered
    // by a start-up function run too, after the others. Returns false, with an error in the log,
    // when registrations were refused for lack of room; then only the entries already started
    // are cleaned up later.
    bool RunStartup();

    // Calls the clean-up functions of the started entries, last first, then forgets that they
    // were started.
    void RunCleanup();

    int GetCount() const { return m_Count; }
    int GetRejectedCount() const { return m_Rejected; }
    const InitCleanupEntry& GetEntry(int index) const { return m_Entries[index]; }

private:
    void ReportOverflow() const;

    InitCleanupEntry m_Entries[kCapacity] = {};
    int m_Count = 0;
    int m_Started = 0;  // entries whose start-up step has been walked
    int m_Rejected = 0; // registrations refused because the table was full
};

// The token a module keeps as a static object; constructing it registers the pair with the
// process registry.
class InitCleanupToken
{
public:
    InitCleanupToken(InitCleanupFunc startup, InitCleanupFunc cleanup, int order = 0);
};

// Registers with the process registry and hands the token back.
InitCleanupToken& RegisterInitCleanupCallbacks(InitCleanupToken& token, InitCleanupFunc startup, InitCleanupFunc cleanup, int order);

// Run by the runtime start-up and clean-up (RuntimeInitialize, RuntimeCleanup).
bool RunStartupCallbacks();
void RunCleanupCallbacks();

/*
 * Registers the bound lists of internal calls and logs where declarations and native bodies
 * disagree. Both sides are linked lists of records, joined in one map keyed by call name. The
 * check takes its lists as arguments, and the overload without arguments passes the program's own.
 * Problems are logged after registration and do not undo it.
 */
#include "Runtime/Talvex/Bindings/ProjectInternalCalls.h"
#include <map>
#include "Runtime/Log/LogAssert.h"
#include "talvex/calls/TalvexCallLists.h"

namespace
{
// Holds the records' own name pointers, not copies, so the records must outlive the map.
struct CallListUse
{
    std::vector<const char*> declaredIn;
    std::vector<const char*> boundIn;
};

std::string ListNames(const std::vector<const char*>& lists)
{
    std::string text;
    for (const char* list : lists)
        text += (text.empty() ? "" : ", ") + std::string(list);
    return text;
}
} // namespace

// The map is ordered, so problems come out sorted by call name whatever the order of the records.
std::vector<std::string> FindInternalCallListProblems(const TalvexCallListRecord* declared, const TalvexCallListRecord* bound)
{
    std::map<std::string, CallListUse> uses;
    for (const TalvexCallListRecord* record = declared; record != nullptr; record = record->next)
        for (size_t i = 0; i < record->count; ++i)
            uses[record->entries[i].name].declaredIn.push_back(record->list);
    for (const TalvexCallListRecord* record = bound; record != nullptr; record = record->next)
        for (size_t i = 0; i < record->count; ++i)
            uses[record->entries[i].name].boundIn.push_back(record->list);

    std::vector<std::string> problems;
    for (const auto& [name, use] : uses)
    {
        if (use.declaredIn.size() > 1)
            problems.push_back("internal call " + name + " is declared by more than one list: " + ListNames(use.declaredIn));
        // A name is in the map only because some list holds it, so with no declaration there is at
        // least one binding to print. A call declared twice and bound nowhere yields two messages.
        if (use.declaredIn.empty())
            problems.push_back("internal call " + name + " is bound but no definition list declares it (bound by " + ListNames(use.boundIn) + ")");
        else if (use.boundIn.empty())
            problems.push_back("internal call " + name + " is declared (" + ListNames(use.declaredIn) + ") but no area binds a native body");
        if (use.boundIn.size() > 1)
            problems.push_back("internal call " + name + " has more than one native body: " + ListNames(use.boundIn));
    }
    return problems;
}

std::vector<std::string> FindInternalCallListProblems()
{
    return FindInternalCallListProblems(TalvexDeclaredCallLists(), TalvexBoundCallLists());
}

void RegisterProjectInternalCalls()
{
    for (const TalvexCallListRecord* record = TalvexBoundCallLists(); record != nullptr; record = record->next)
        TalvexRegisterCallList(*record);
    for (const std::string& problem : FindInternalCallListProblems())
        ErrorString(problem);
}

#pragma once
// The start-up registration of the script-facing internal calls: every definition list an
// area binds (TALVEX_ICALL_BIND, talvex/calls/TalvexCallLists.h) is registered, and the bound
// lists are checked against the declared ones.
#include <string>
#include <vector>

struct TalvexCallListRecord;

// Registers every internal call the linked areas bind; runs before any managed code. Each
// problem the check finds is logged as an error naming the call.
void RegisterProjectInternalCalls();

// What does not match between the declared lists and the bound ones, one line per call, by
// name: a declared call no area binds, a call bound or declared by more than one list, a
// bound call no list declares. Empty when every declared call has exactly one engine body.
std::vector<std::string> FindInternalCallListProblems(const TalvexCallListRecord* declared, const TalvexCallListRecord* bound);
// The same for the lists of this program.
std::vector<std::string> FindInternalCallListProblems();

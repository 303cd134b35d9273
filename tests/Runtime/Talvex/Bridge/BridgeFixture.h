#pragma once
// A process with the engine's real class list, the managed runtime started and a scripting
// manager awake over the engine's managed assembly and this program's test assembly. Exception
// entries are recorded instead of printed.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Talvex/ScriptingManager.h"

namespace bridgetest
{
struct ExceptionEntry
{
    std::string message;
    std::string processedTrace;
    std::string trace;
    std::string file;
    int line;
    int mode;
    int instanceID;
};

class ScriptBridge : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes and awakes a scripting manager over these assembly names (it becomes slot 5).
    TalvexManager* MakeManager(const std::vector<const char*>& assemblyNames);

    std::vector<ExceptionEntry>& Entries();

    TalvexManager* manager = nullptr;
};
} // namespace bridgetest

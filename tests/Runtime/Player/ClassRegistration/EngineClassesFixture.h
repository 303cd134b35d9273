#pragma once
// Registers the engine's class list once per process the way engine initialisation does
// (RegisterCoreClasses, BuildClassTables, RunClassInitCallbacks), with recording init
// callbacks on three identifiers no engine class uses.
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace classreg
{
struct InitStep
{
    int classID;
    bool gameObjectListsExisted;
    bool behaviourManagersExisted;
};

// What the recorders saw when the init callbacks ran.
const std::vector<InitStep>& RecordedInitSteps();
// Everything printed while the classes were registered and their tables built.
const std::string& RegistrationConsoleText();

// Registers the engine's classes on first use; deletes the objects a test leaves behind.
class EngineClasses : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
} // namespace classreg

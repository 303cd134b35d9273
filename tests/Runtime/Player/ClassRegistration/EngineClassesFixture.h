#pragma once
// Registers the engine's class list once per process the way engine initialisation does
// (RegisterCoreClasses, BuildClassTables, RunClassInitCallbacks), with recording init
// callbacks on three identifiers no engine class uses.
#include <gtest/gtest.h>
#include <cstdint>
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

// The same with a persistent manager for the test's files.
class EngineClassesWithFiles : public EngineClasses
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh manager with nothing in memory, as after a restart of the player.
    void Restart();
};

// Memory blocks of a serialized file, as LoadFileFromMemory takes them.
struct MemoryFile
{
    explicit MemoryFile(std::vector<uint8_t> fileBytes);
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
};
} // namespace classreg

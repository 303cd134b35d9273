/*
 * Brings the engine's class registry up once per process and checks that each test starts with no
 * leftover objects. The first SetUp registers the classes and keeps the recorded init steps and
 * console text in file-level variables for later tests to read. TearDown deletes what remains; the
 * variant with files also creates and destroys a persistent manager around each test.
 */
#include "tests/Runtime/Player/ClassRegistration/EngineClassesFixture.h"
#include <utility>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tests/support/ConsoleCapture.h"

namespace classreg
{
namespace
{
std::vector<InitStep> s_InitSteps;
std::string s_RegistrationText;

// The callback takes no argument, so the identifier is a template parameter and each instantiation
// records its own.
template<int ClassID>
void RecordInit()
{
    s_InitSteps.push_back(InitStep{ClassID, GetActiveGameObjectLists() != nullptr, BehaviourManagersExist()});
}

void RegisterEngineClassesOnce()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    ConsoleCapture capture;
    SetClassCallbacks(14, nullptr, &RecordInit<14>, nullptr, nullptr);
    SetClassCallbacks(7, nullptr, &RecordInit<7>, nullptr, nullptr);
    SetClassCallbacks(10, nullptr, &RecordInit<10>, nullptr, nullptr);
    RegisterCoreClasses();
    BuildClassTables();
    // Taken before the init callbacks run, so their output is not included.
    s_RegistrationText = capture.Text();
    RunClassInitCallbacks();
}
} // namespace

const std::vector<InitStep>& RecordedInitSteps()
{
    return s_InitSteps;
}

const std::string& RegistrationConsoleText()
{
    return s_RegistrationText;
}

void EngineClasses::SetUp()
{
    RegisterEngineClassesOnce();
    ASSERT_EQ(0, FindAllObjectsOfClass(Object::kClassID, nullptr, false)) << "objects left over from an earlier test";
}

void EngineClasses::TearDown()
{
    // By identifier: deleting one object may delete others it owns.
    std::vector<int> leftovers;
    FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
    for (int instanceID : leftovers)
        DeleteObject(FindObjectById(instanceID));
}

void EngineClassesWithFiles::SetUp()
{
    EngineClasses::SetUp();
    CreatePersistentManager();
}

void EngineClassesWithFiles::TearDown()
{
    DestroyPersistentManager();
    EngineClasses::TearDown();
}

void EngineClassesWithFiles::Restart()
{
    DestroyPersistentManager();
    // Qualified, because the virtual TearDown would destroy the manager a second time.
    EngineClasses::TearDown();
    CreatePersistentManager();
}

MemoryFile::MemoryFile(std::vector<uint8_t> fileBytes) : bytes(std::move(fileBytes))
{
    // The pointers refer into bytes, so resizing it can leave them dangling. Two full blocks plus
    // one byte give three pointers; empty input gives none.
    for (size_t start = 0; start < bytes.size(); start += kSerializedFileMemoryBlockSize)
        blocks.push_back(bytes.data() + start);
}
} // namespace classreg

/*
 * Starts the engine's class list, the managed runtime and one scripting manager for the whole
 * process, then offers tests helpers that carry script objects through the field serializer.
 * WriteScript turns an object into bytes, ReadScript fills an object from them, and ScriptTypeTree
 * describes the same fields as a tree. The suite set-up must come first, because the helpers rely
 * on the started runtime. Notes are cleared before each test, and game objects made through the
 * fixture are destroyed after it.
 */
#include "tests/Runtime/Talvex/Serialization/SerializationFixture.h"
#include "Runtime/Talvex/Bindings/ProjectInternalCalls.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/Serialization/ScriptSerialization.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "tests/Runtime/Talvex/Serialization/SerializationTestScripts.h"
#include "tests/support/ConsoleCapture.h"

namespace sertest
{
namespace
{
TalvexManager* s_Manager = nullptr;

// GoogleTest owns this environment and tears it down after the last suite, so the manager outlives
// each single suite.
class ManagerEnvironment : public ::testing::Environment
{
    void TearDown() override
    {
        if (s_Manager != nullptr)
            DeleteObject(s_Manager);
        s_Manager = nullptr;
    }
};
::testing::Environment* const s_ManagerEnvironment = ::testing::AddGlobalTestEnvironment(new ManagerEnvironment);
} // namespace

void ScriptSerializationTest::SetUpTestSuite()
{
    // Runs once for each suite built on this fixture; a manager that already exists means the
    // process is started.
    if (s_Manager != nullptr)
        return;
    ConsoleCapture quiet;
    RegisterCoreClasses();
    BuildClassTables();
    TalvexInitialize("TALVEX Root Domain");
    // Styles and offsets make their native records through the engine's calls.
    RegisterProjectInternalCalls();
    s_Manager = static_cast<TalvexManager*>(CreateObjectByClassId(kClassID_TalvexManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both names must be in the list before AwakeAfterLoad; TestClass looks in the second.
    s_Manager->m_AssemblyNames.push_back(EngineString("KyrelEngine.dll"));
    s_Manager->m_AssemblyNames.push_back(EngineString("Assembly-CSharp.dll"));
    s_Manager->AwakeAfterLoad(kDidLoadFromDisk);
}

void ScriptSerializationTest::SetUp()
{
    ASSERT_NE(nullptr, s_Manager);
    Notes().clear();
}

void ScriptSerializationTest::TearDown()
{
    for (int id : madeIDs)
    {
        // Looked up by id, so an object the test has already destroyed is skipped.
        if (Object* object = FindObjectById(id))
            DestroyObjectChecked(object);
    }
    madeIDs.clear();
}

GameObject& ScriptSerializationTest::MakeGameObject(const char* name)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, true, 0, "Transform", nullptr);
    madeIDs.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

ScriptingClassPtr TestClass(const char* name)
{
    return FindScriptingClass("Assembly-CSharp.dll", "SerTest", name);
}

ScriptingObjectPtr NewScriptObject(ScriptingClassPtr klass)
{
    ScriptingObjectPtr object = CreateScriptingObject(klass);
    RunDefaultConstructorLogged(object);
    return object;
}

Bytes WriteScript(ScriptingObjectPtr object, TalvexScriptCache* cache)
{
    Bytes bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    TransferScriptFieldsWrite(transfer, object, GetScriptingObjectClass(object), cache);
    // The cached writer must be completed before the bytes are returned. EXPECT is used because
    // ASSERT cannot appear in a function returning a value.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

size_t ReadScript(ScriptingObjectPtr object, const Bytes& bytes, uint32_t flags)
{
    std::vector<uint8_t*> blocks;
    // Small blocks make longer streams cross block borders. For 600 bytes the blocks start at 0,
    // 256 and 512, and the total size limits the last one to 88 bytes.
    const size_t blockSize = 256;
    uint8_t* data = const_cast<uint8_t*>(bytes.data());
    for (size_t start = 0; start < bytes.size(); start += blockSize)
        blocks.push_back(data + start);
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), blockSize);
    BinaryReadTransfer transfer(flags);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    TransferScriptFieldsRead(transfer, object, GetScriptingObjectClass(object), nullptr);
    return transfer.GetCachedReader().End();
}

TypeTree ScriptTypeTree(ScriptingObjectPtr object)
{
    TypeTree root;
    ScriptingClassPtr klass = GetScriptingObjectClass(object);
    TypeTreeBuilder builder(root, 0, object, GetScriptingClassInstanceSize(klass));
    builder.BeginField("Base", GetScriptingClassName(klass), object, 0);
    TransferScriptFieldsTypeTree(builder, object, klass, nullptr);
    builder.EndField();
    return root;
}

std::vector<int> ToInts(const Bytes& bytes)
{
    // Widened to int so that a failed comparison prints numbers rather than characters.
    return std::vector<int>(bytes.begin(), bytes.end());
}

Bytes MakeBytes(std::initializer_list<int> values)
{
    Bytes bytes;
    // Values wrap modulo 256, so -1 is stored as 255.
    for (int value : values)
        bytes.push_back(uint8_t(value));
    return bytes;
}
} // namespace sertest

#pragma once
// A process with the engine's class list, the managed runtime started and one scripting manager
// awake over the engine's assembly and this program's test assembly, kept for every test.
// Script objects are written to and read from byte arrays through the entries of the script
// field serializer.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Talvex/ScriptingTypes.h"

class GameObject;
struct TalvexScriptCache;

namespace sertest
{
typedef DynamicArray<uint8_t> Bytes;

ScriptingClassPtr TestClass(const char* name);
ScriptingObjectPtr NewScriptObject(ScriptingClassPtr klass);
// A new instance of the test class with its constructor run.
template<class T>
T* NewScript(const char* name)
{
    return reinterpret_cast<T*>(NewScriptObject(TestClass(name)));
}

// Through a temporary program (no cache) unless one is given.
Bytes WriteScript(ScriptingObjectPtr object, TalvexScriptCache* cache = nullptr);
// Returns the reader's end position.
size_t ReadScript(ScriptingObjectPtr object, const Bytes& bytes, uint32_t flags = 0);
TypeTree ScriptTypeTree(ScriptingObjectPtr object);
std::vector<int> ToInts(const Bytes& bytes);
Bytes MakeBytes(std::initializer_list<int> values);

class ScriptSerializationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A game object with a transform, destroyed when the test ends.
    GameObject& MakeGameObject(const char* name);
    std::vector<int> madeIDs;
};
} // namespace sertest

#pragma once
// The player started once per process over the bundled data (the scripting manager awake over
// "KyrelEngine.dll" and "Assembly-CSharp.dll", every internal call registered), frames driven
// by PlayerLoop on a fixed clock. Exception entries are recorded instead of printed.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Talvex/ScriptingTypes.h"
#include "tests/support/LiveEngine.h"

class GameObject;
class TalvexBehaviour;

namespace scripttest
{
struct ExceptionEntry
{
    std::string message;
    int instanceID;
};

class LiveScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Kept until the test ends (then destroyed with what it holds).
    GameObject& MakeGameObject(const char* name, bool active = true);
    // A script component of the class added to the game object; null when it was destroyed.
    TalvexBehaviour* AddScript(GameObject& gameObject, ScriptingClassPtr klass);
    // Advances the clock by one fixed step and runs one frame of the player loop, noting
    // "frame <n>" first.
    void RunFrames(int count);

    std::vector<ExceptionEntry>& Exceptions();
    std::vector<GameObject*> made;
    std::vector<int> madeIDs;
};

// Runs the function as managed code would: "" when it returned, else "<exception class>:
// <message>" of the managed exception it raised.
using liveengine::RaisedBy;
ScriptingClassPtr TestClass(const char* name);
} // namespace scripttest

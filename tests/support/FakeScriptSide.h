#pragma once
// A recording double of the script side of the object model (the script-bridge hooks,
// ScriptBridgeHooks.h): managed classes, script assets and attributes a test declares, and a
// record of what the engine asked. It installs its hooks while it lives.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "talvex/TalvexRecords.h"
#include "tests/support/EngineStandIns.h"

namespace objtest
{
class FakeScriptSide
{
public:
    FakeScriptSide();
    ~FakeScriptSide();

    TalvexClass& MakeClass(const char* namespaze, const char* name, TalvexClass* parent);
    // A script asset compiled to the class (named after it).
    TalvexScript& AddScript(TalvexClass& klass, int status = 0, bool isEditorScript = false);
    // A stand-in System.Type object for the class.
    ScriptingObjectPtr TypeOf(TalvexClass& klass);

    TalvexClass* behaviourBase;                             // KyrelEngine.TalvexBehaviour
    std::map<int, TalvexClass*> classForClassId;
    std::map<TalvexClass*, TalvexClass*> singleInstanceBase;
    std::map<TalvexClass*, std::vector<TalvexClass*>> requiredComponents;
    std::set<int> beingDestroyed;                           // behaviour instance IDs
    std::map<int, TalvexClass*> behaviourClass;             // behaviour instance ID -> class
    std::vector<std::string> calls;
    // Run when a behaviour gets its script (after it is recorded).
    std::function<void(Component&)> onSetScript;

    struct ScriptRecord
    {
        int instanceID;
        TalvexClass* klass;
        int status;
        bool isEditorScript;
    };
    std::vector<ScriptRecord> scripts;

    static FakeScriptSide* current;

private:
    std::deque<TalvexClass> m_Classes;
    std::deque<int> m_TypeTokens;
    // managed-refs: allowed (the keys are stand-in type objects of this fake, no managed runtime behind them)
    std::map<ScriptingObjectPtr, TalvexClass*> m_Types;

    friend struct FakeHooks;
};

} // namespace objtest

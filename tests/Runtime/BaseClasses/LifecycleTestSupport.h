#pragma once
// Stand-ins, a script-side test double and a fixture for the component rules and checked
// destruction suites. The stand-ins carry their real class identifiers and names (the rule
// tables are keyed by name); their bases are simplified where the rules do not care.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "talvex/TalvexMetadata.h"
#include "tests/support/EngineStandIns.h"
#include "tests/support/ObjectTestClasses.h"

namespace lifetest
{
using objtest::AssetBundle;
using objtest::AudioBehaviour;
using objtest::AudioEchoFilter;
using objtest::AudioFilter;
using objtest::AudioListener;
using objtest::AudioSource;
using objtest::BoxCollider;
using objtest::BoxCollider2D;
using objtest::Canvas;
using objtest::Collider;
using objtest::Collider2D;
using objtest::FlareLayer;
using objtest::GUIElement;
using objtest::HingeJoint;
using objtest::HingeJoint2D;
using objtest::Joint;
using objtest::Joint2D;
using objtest::Light;
using objtest::MeshFilter;
using objtest::Rigidbody;
using objtest::Rigidbody2D;
using objtest::TalvexScript;
using objtest::TextMesh;

// A component whose callbacks a test scripts.
class Probe : public Component
{
    REGISTER_CLASS(Probe, Component, 200);
public:
    Probe(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void Deactivate(int mode) override
    {
        if (onDeactivate)
            onDeactivate(*this, mode);
    }
    void WillDestroyComponent() override
    {
        if (onWillDestroy)
            onWillDestroy(*this);
    }
    std::function<void(Probe&, int)> onDeactivate;
    std::function<void(Probe&)> onWillDestroy;
};

// The script side: managed classes, script assets and attributes a test declares, and a
// record of what the engine asked. Installs its hooks while it lives.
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
    std::map<ScriptingObjectPtr, TalvexClass*> m_Types;

    friend struct FakeHooks;
};

// Registers the stand-ins on top of the shared test classes, once per process.
void EnsureLifecycleClassesRegistered();

// Starts the message handler, clears the script hooks; the base deletes what a test leaves.
class LifecycleTest : public objtest::ObjectRegistryTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a Transform, as scripts make one.
    GameObject& MakeObject(const char* name, Transform* parent = nullptr);
    // Class names of the components, in list order, joined by ",".
    static std::string ComponentNames(const GameObject& gameObject);
    static int ObjectCount() { return FindAllObjectsOfClass(Object::kClassID, nullptr, false); }
};
} // namespace lifetest

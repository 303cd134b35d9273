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
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "talvex/TalvexRecords.h"
#include "tests/support/ObjectTestClasses.h"

namespace lifetest
{
#define LIFETEST_COMPONENT(Name, Base, Id)                                          \
    class Name : public Base                                                        \
    {                                                                               \
        REGISTER_CLASS(Name, Base, Id);                                             \
    public:                                                                         \
        Name(MemLabel label, ObjectCreationMode mode) : Base(label, mode) {}        \
    };
#define LIFETEST_ABSTRACT(Name, Base, Id)                                           \
    class Name : public Base                                                        \
    {                                                                               \
        REGISTER_ABSTRACT_CLASS(Name, Base, Id);                                    \
    public:                                                                         \
        Name(MemLabel label, ObjectCreationMode mode) : Base(label, mode) {}        \
    };

LIFETEST_COMPONENT(MeshFilter, Component, 33)
LIFETEST_COMPONENT(Rigidbody2D, Component, 50)
LIFETEST_COMPONENT(Rigidbody, Component, 54)
LIFETEST_ABSTRACT(Collider, Component, 56)
LIFETEST_COMPONENT(BoxCollider, Collider, 65)
LIFETEST_ABSTRACT(Joint, Component, 57)
LIFETEST_COMPONENT(HingeJoint, Joint, 59)
LIFETEST_ABSTRACT(Collider2D, Component, 53)
LIFETEST_COMPONENT(BoxCollider2D, Collider2D, 61)
LIFETEST_ABSTRACT(Joint2D, Component, 230)
LIFETEST_COMPONENT(HingeJoint2D, Joint2D, 233)
LIFETEST_COMPONENT(TextMesh, Component, 102)
LIFETEST_COMPONENT(Light, Component, 108)
LIFETEST_COMPONENT(FlareLayer, Component, 124)
LIFETEST_COMPONENT(Canvas, Component, 223)
// Required by nothing of the engine table and without a concrete subclass.
LIFETEST_ABSTRACT(GUIElement, Component, 133)
LIFETEST_ABSTRACT(AudioBehaviour, Component, 180)
LIFETEST_COMPONENT(AudioListener, AudioBehaviour, 81)
LIFETEST_COMPONENT(AudioSource, AudioBehaviour, 82)
LIFETEST_ABSTRACT(AudioFilter, Component, 181)
LIFETEST_COMPONENT(AudioEchoFilter, AudioFilter, 168)
LIFETEST_COMPONENT(AssetBundle, EditorExtension, 142)
#undef LIFETEST_COMPONENT
#undef LIFETEST_ABSTRACT

// A script asset: only its name matters here; the double describes the rest.
class TalvexScript : public EditorExtension
{
    REGISTER_CLASS(TalvexScript, EditorExtension, 115);
public:
    TalvexScript(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    const char* GetName() const override { return name.c_str(); }
    std::string name;
};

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

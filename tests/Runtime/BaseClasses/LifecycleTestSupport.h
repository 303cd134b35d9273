#pragma once
// A scriptable probe component and the fixture of the component rules, checked destruction and
// script component suites, on the shared engine stand-ins and script-side double.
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
#include "talvex/TalvexRecords.h"
#include "tests/support/EngineStandIns.h"
#include "tests/support/FakeScriptSide.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/TestClassIDs.h"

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
    REGISTER_CLASS(Probe, Component, kTestClassID_LifecycleProbe);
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

using objtest::FakeScriptSide;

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

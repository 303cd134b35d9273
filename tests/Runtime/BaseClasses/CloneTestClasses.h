#pragma once
// The cloning suites' component holding references, beside the shared recording stand-ins
// (a material with references, a rigid body), all recording how they are awakened.
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/RecordingStandIns.h"
#include "tests/support/TestClassIDs.h"

namespace clonetest
{
using objtest::AwakeLog;
using objtest::AwakePairs;
using objtest::Material;
using objtest::Rigidbody;

// A component with one reference meant to point inside a hierarchy, one meant to point
// outside it, and a plain value.
class Probe : public Component
{
    REGISTER_CLASS(Probe, Component, kTestClassID_CloneProbe);
    DECLARE_OBJECT_SERIALIZE();
public:
    Probe(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override;

    PPtr<Object> m_Inside;
    PPtr<Object> m_Outside;
    int32_t m_Value = 0;
};

// Registers the shared recording stand-ins and the probe once per process.
void EnsureCloneTestClassesRegistered();

template<class T>
T& AddTestComponent(GameObject& gameObject)
{
    return static_cast<T&>(xformtest::AddComponent(gameObject, T::kClassID));
}
} // namespace clonetest

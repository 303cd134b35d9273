#pragma once
// Stand-ins for the cloning suites: a component and an asset that hold references, and a
// rigid body, all recording how they are awakened.
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "tests/support/ObjectTestClasses.h"

namespace clonetest
{
// (instance ID, mode) of every AwakeAfterLoad of the classes below, in order.
std::vector<std::pair<int, int>>& AwakeLog();

// A component with one reference meant to point inside a hierarchy, one meant to point
// outside it, and a plain value.
class Probe : public Component
{
    REGISTER_CLASS(Probe, Component, 234);
    DECLARE_OBJECT_SERIALIZE();
public:
    Probe(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override;

    PPtr<Object> m_Inside;
    PPtr<Object> m_Outside;
    int32_t m_Value = 0;
};

// Goes to the awake queue's rigid body bucket, ahead of the other components.
class Rigidbody : public Probe
{
    REGISTER_CLASS(Rigidbody, Probe, kClassID_Rigidbody);
public:
    Rigidbody(MemLabel label, ObjectCreationMode mode) : Probe(label, mode) {}
};

// A named asset with references: to a texture (another asset) and to itself.
class Material : public NamedObject
{
    REGISTER_CLASS(Material, NamedObject, kClassID_Material);
    DECLARE_OBJECT_SERIALIZE();
public:
    Material(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override;

    PPtr<Object> m_Texture;
    PPtr<Object> m_Self;
};

// Registers the object-model stand-ins and the classes above once per process.
void EnsureCloneTestClassesRegistered();

template<class T>
T& AddTestComponent(GameObject& gameObject)
{
    return static_cast<T&>(xformtest::AddComponent(gameObject, T::kClassID));
}
} // namespace clonetest

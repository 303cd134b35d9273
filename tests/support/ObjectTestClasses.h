#pragma once
// Stand-ins for engine classes that are not built yet, registered under their real class
// identifiers so the registry's derivation and enumeration rules can be checked against known
// hierarchies. They live in a namespace of their own so they never collide with the real
// classes. Classes that exist (GameObject, Component, Transform, Behaviour, NamedObject,
// TagManager, Mesh) are the real ones, and RectTransform is the transform suites' stand-in, so that
// no identifier has two classes in one process.
#include <cstdint>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/CollisionMeshData.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/StandInClass.h"
#include "tests/support/TransformTestSupport.h"


namespace objtest
{
using xformtest::RectTransform;

class Camera : public Behaviour
{
    REGISTER_CLASS(Camera, Behaviour, kClassID_Camera);
public:
    Camera(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

protected:
    // Takes part in no update pass.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

class TalvexBehaviour : public Behaviour
{
    REGISTER_CLASS(TalvexBehaviour, Behaviour, kClassID_TalvexBehaviour);
public:
    TalvexBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

protected:
    // Takes part in no update pass.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

TEST_STAND_IN_ABSTRACT_CLASS(Renderer, Component, kClassID_Renderer)

// The concrete renderers differ only in their identity.
#define OBJTEST_RENDERER(Name, Id)                                                   \
    class Name : public Renderer                                                     \
    {                                                                                \
        REGISTER_CLASS(Name, Renderer, Id);                                          \
    public:                                                                          \
        Name(MemLabel label, ObjectCreationMode mode) : Renderer(label, mode) {}     \
    };
OBJTEST_RENDERER(MeshRenderer, kClassID_MeshRenderer)
OBJTEST_RENDERER(ParticleRenderer, kClassID_ParticleRenderer)
OBJTEST_RENDERER(TrailRenderer, kClassID_TrailRenderer)
OBJTEST_RENDERER(LineRenderer, kClassID_LineRenderer)
OBJTEST_RENDERER(SkinnedMeshRenderer, kClassID_SkinnedMeshRenderer)
OBJTEST_RENDERER(ClothRenderer, kClassID_ClothRenderer)
OBJTEST_RENDERER(ParticleSystemRenderer, kClassID_ParticleSystemRenderer)
OBJTEST_RENDERER(SpriteRenderer, kClassID_SpriteRenderer)
#undef OBJTEST_RENDERER

using ::Mesh;

// Registers the transform suites' classes (Object, EditorExtension, GameObject, Component,
// Transform, RectTransform and their test components), Behaviour, the manager bases,
// NamedObject, TagManager and the classes above once per process and builds the class tables.
void EnsureTestClassesRegistered();

// Creates a run-time object of the class, registered under a new identifier.
template<class T>
T* NewTestObject()
{
    return static_cast<T*>(CreateObjectByClassId(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

// A persistent manager that records what it is asked. ReadObject makes a Mesh under the
// requested identifier for identifiers listed in `onDisk`.
class FakePersistentManager : public PersistentManager
{
public:
    std::vector<int> onDisk;
    std::vector<int> readCalls;
    std::vector<int> threadedReadCalls;
    std::vector<int> availableCalls;
    std::vector<std::pair<int, int>> unpersistCalls;

    Object* ReadObject(int instanceID) override;
    Object* ReadObjectThreaded(int instanceID) override;
    bool IsObjectAvailable(int instanceID) override;
    void MakeObjectUnpersistent(int instanceID, int mode) override;
    // File identity = (1, instanceID / 2) for listed identifiers.
    SerializedObjectIdentifier InstanceIDToFileID(int instanceID) override;
    int FileIDToInstanceID(const SerializedObjectIdentifier& identifier) override;

private:
    bool IsOnDisk(int instanceID) const;
};

// Installs a fake persistent manager for the lifetime of the object.
class ScopedPersistentManager
{
public:
    explicit ScopedPersistentManager(PersistentManager* manager) { SetPersistentManagerPtr(manager); }
    ~ScopedPersistentManager() { SetPersistentManagerPtr(nullptr); }
};

// Deletes every object created during a test; checks nothing is left from earlier tests.
class ObjectRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
} // namespace objtest

/*
 * Tests CreatePrimitive, which builds a game object with a mesh filter, collider and renderer for
 * each shape. The engine parts it needs are replaced by the free functions below, which read and
 * write the fixture's BuiltinWorld through s_World, and by a RecordingPhysics. SetUp creates the
 * built-in meshes and installs both; the tests then create shapes and compare components, mesh and
 * material IDs and recorded physics calls.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Primitives.h"
#include "tests/Runtime/BaseClasses/QueryTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace qtest;

namespace
{
typedef std::vector<std::string> Strings;

// The built-in meshes and the default material the services hand out, and what the mesh
// filters and renderers were given.
struct BuiltinWorld
{
    // Holds instance IDs rather than pointers, so a lookup goes through the object registry.
    std::map<std::string, int> meshes;
    // 0 until the first request creates the material.
    int defaultMaterial = 0;
    std::map<int, int> rendererMaterial; // renderer instance ID -> material at index 0
    // One entry per lookup in the form "<class ID>:<name>", misses included.
    std::vector<std::string> lookups;
};
// The services are plain functions with no context argument, so they reach the current fixture
// through this pointer. It is set from SetUp to TearDown.
BuiltinWorld* s_World = nullptr;

Object* LookUpBuiltin(int classID, const char* name)
{
    s_World->lookups.push_back(std::to_string(classID) + ":" + name);
    // Uses find and not operator[], which would add an entry with ID 0 for an unknown name.
    std::map<std::string, int>::const_iterator it = s_World->meshes.find(name);
    if (it == s_World->meshes.end())
        return nullptr;
    Object* object = FindObjectById(it->second);
    // An object of the right name but the wrong class counts as not found.
    return object != nullptr && IsDerivedFrom(object->GetClassID(), classID) ? object : nullptr;
}

void SetSharedMesh(Component& meshFilter, int meshID)
{
    static_cast<MeshFilter&>(meshFilter).meshID = meshID;
}

void SetMaterial(Component& renderer, int materialID, int index)
{
    // Just the first material slot is tracked; a call for another index leaves no trace in the
    // map.
    if (index == 0)
        s_World->rendererMaterial[renderer.GetInstanceID()] = materialID;
}

Object* GetDefaultMaterial()
{
    // Created on first use and then found by its stored ID, so later shapes in the same test share
    // one material.
    if (s_World->defaultMaterial == 0)
        s_World->defaultMaterial = NewObject<Material>()->GetInstanceID();
    return FindObjectById(s_World->defaultMaterial);
}

class PrimitiveTest : public QueryTest
{
protected:
    void SetUp() override
    {
        // Has to come first: it registers the classes and checks that no objects are left over,
        // which the meshes created below would break.
        QueryTest::SetUp();
        s_World = &world;
        for (const char* name : {"New-Sphere.mesh", "New-Capsule.mesh", "New-Cylinder.mesh", "Cube.mesh", "New-Plane.mesh", "Quad.mesh"})
        {
            Mesh* mesh = NewObject<Mesh>();
            mesh->SetName(name);
            world.meshes[name] = mesh->GetInstanceID();
        }
        PrimitiveServices services;
        services.getBuiltinResource = &LookUpBuiltin;
        services.setSharedMesh = &SetSharedMesh;
        services.setMaterial = &SetMaterial;
        services.getDefaultMaterial = &GetDefaultMaterial;
        SetPrimitiveServices(&services);
        SetPhysicsModuleInterface(&physics);
    }
    void TearDown() override
    {
        // Objects are deleted first, while the services and s_World are still in place.
        QueryTest::TearDown();
        SetPrimitiveServices(nullptr);
        s_World = nullptr;
    }

    // Returns the classes in index order, so a comparison also checks the order in which
    // components were attached.
    static std::vector<int> ComponentClasses(const GameObject& gameObject)
    {
        std::vector<int> classes;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            classes.push_back(gameObject.GetComponentClassIdAtIndex(i));
        return classes;
    }

    BuiltinWorld world;
    RecordingPhysics physics;
};

TEST_F(PrimitiveTest, EachKindHasItsComponentsMeshAndMaterial)
{
    // A cylinder has no collider class of its own here and uses the capsule one, while plane and
    // quad use mesh colliders.
    const struct
    {
        PrimitiveType kind;
        const char* name;
        int colliderClass;
        const char* mesh;
    } cases[] = {
        {kPrimitiveSphere, "Sphere", SphereCollider::kClassID, "New-Sphere.mesh"},
        {kPrimitiveCapsule, "Capsule", CapsuleCollider::kClassID, "New-Capsule.mesh"},
        {kPrimitiveCylinder, "Cylinder", CapsuleCollider::kClassID, "New-Cylinder.mesh"},
        {kPrimitiveCube, "Cube", BoxCollider::kClassID, "Cube.mesh"},
        {kPrimitivePlane, "Plane", MeshCollider::kClassID, "New-Plane.mesh"},
        {kPrimitiveQuad, "Quad", MeshCollider::kClassID, "Quad.mesh"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* gameObject = CreatePrimitive(c.kind);
        ASSERT_NE(nullptr, gameObject);
        EXPECT_STREQ(c.name, gameObject->GetName());
        EXPECT_TRUE(gameObject->IsActive());
        EXPECT_EQ((std::vector<int>{Transform::kClassID, MeshFilter::kClassID, c.colliderClass, MeshRenderer::kClassID}),
                  ComponentClasses(*gameObject));

        MeshFilter* filter = static_cast<MeshFilter*>(gameObject->FindComponentExact(MeshFilter::kClassID));
        EXPECT_EQ(world.meshes[c.mesh], filter->meshID);
        // 43 is the class ID passed with the lookup. The last entry belongs to the shape just
        // made, as the list grows across the loop.
        EXPECT_EQ("43:" + std::string(c.mesh), world.lookups.back());

        Component* renderer = gameObject->FindComponentExact(MeshRenderer::kClassID);
        // Without this the next comparison could pass as 0 == 0, since operator[] gives 0 for a
        // renderer that was never given a material.
        EXPECT_NE(0, world.defaultMaterial);
        EXPECT_EQ(world.defaultMaterial, world.rendererMaterial[renderer->GetInstanceID()]);
    }
}

TEST_F(PrimitiveTest, CapsuleAndCylinderCollidersAreTwoHigh)
{
    for (PrimitiveType kind : {kPrimitiveCapsule, kPrimitiveCylinder})
    {
        // The recorder lives for the whole test, so the calls of the previous kind are dropped
        // before the exact comparison below.
        physics.calls.clear();
        GameObject* gameObject = CreatePrimitive(kind);
        CapsuleCollider* capsule = static_cast<CapsuleCollider*>(gameObject->FindComponentExact(CapsuleCollider::kClassID));
        ASSERT_NE(nullptr, capsule);
        EXPECT_EQ((Strings{"CapsuleHeight:2"}), physics.calls);
        // The recording module writes the height it is given into the collider, so this shows the
        // call reached the right component. Without a physics module it stays 1, as
        // AbsentModulesOnlySkipTheirSteps checks.
        EXPECT_EQ(2.0f, capsule->height);
        EXPECT_EQ(0.5f, capsule->radius);
        EXPECT_EQ(1, capsule->direction);
    }
}

TEST_F(PrimitiveTest, SphereKeepsTheColliderDefaults)
{
    GameObject* gameObject = CreatePrimitive(kPrimitiveSphere);
    SphereCollider* sphere = static_cast<SphereCollider*>(gameObject->FindComponentExact(SphereCollider::kClassID));
    ASSERT_NE(nullptr, sphere);
    EXPECT_EQ(0.5f, sphere->radius);
    EXPECT_EQ(0.0f, sphere->center[1]);
    // Not reset again after it was added.
    EXPECT_EQ(0, std::count(sphere->steps.begin(), sphere->steps.end(), "Awake:0"));
    // The sphere needs no size correction, so no physics call is made at all.
    EXPECT_EQ(Strings(), physics.calls);
}

TEST_F(PrimitiveTest, CubePlaneAndQuadCollidersAreResetWithTheMeshInPlace)
{
    for (PrimitiveType kind : {kPrimitiveCube, kPrimitivePlane, kPrimitiveQuad})
    {
        SCOPED_TRACE(kind);
        GameObject* gameObject = CreatePrimitive(kind);
        Collider* collider = static_cast<Collider*>(gameObject->FindComponentDerivedFrom(Collider::kClassID));
        ASSERT_NE(nullptr, collider);
        // Guards the end() - 3 below, which would point before the first element of a shorter
        // list.
        ASSERT_GE(collider->steps.size(), 3u);
        // Compares the last three steps and ignores what attaching the component recorded earlier.
        // The order matters: fields first, then the defaults, then the awake call.
        EXPECT_EQ((Strings{"ResetFields", "ResetWithDefaults", "Awake:0"}), Strings(collider->steps.end() - 3, collider->steps.end()));
        if (kind != kPrimitiveCube)
        {
            // The mesh collider took the mesh filter's built-in mesh.
            MeshFilter* filter = static_cast<MeshFilter*>(gameObject->FindComponentExact(MeshFilter::kClassID));
            // Rules out that the two IDs match merely because both are 0.
            EXPECT_NE(0, filter->meshID);
            EXPECT_EQ(filter->meshID, static_cast<MeshCollider*>(collider)->meshID);
        }
    }
}

TEST_F(PrimitiveTest, KindsAboveFiveCreateNothing)
{
    ConsoleCapture capture;
    // With a null list the call just counts, which is enough to show that no half-built object is
    // left behind.
    const int before = FindAllObjectsOfClass(Object::kClassID, nullptr, false);
    // The two large values would be negative as signed ints and slip past a signed "greater than
    // 5" check, so the range test has to be unsigned.
    for (uint32_t kind : {6u, 7u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(nullptr, CreatePrimitive(kind)) << kind;
    EXPECT_EQ(before, FindAllObjectsOfClass(Object::kClassID, nullptr, false));
    EXPECT_EQ("", capture.Text());
}

TEST_F(PrimitiveTest, EveryCallMakesANewGameObjectSharingTheDefaultMaterial)
{
    GameObject* first = CreatePrimitive(kPrimitiveCube);
    GameObject* second = CreatePrimitive(kPrimitiveCube);
    ASSERT_NE(first, second);
    const int firstMaterial = world.rendererMaterial[first->FindComponentExact(MeshRenderer::kClassID)->GetInstanceID()];
    const int secondMaterial = world.rendererMaterial[second->FindComponentExact(MeshRenderer::kClassID)->GetInstanceID()];
    EXPECT_NE(0, firstMaterial);
    EXPECT_EQ(firstMaterial, secondMaterial);
    // The count covers the whole registry: the second cube found the material of the first and
    // made none.
    EXPECT_EQ(1, FindAllObjectsOfClass(Material::kClassID, nullptr, false));
}

TEST_F(PrimitiveTest, MissingBuiltinMeshLeavesTheShapeWithoutAMesh)
{
    // Removes the name and not the mesh object, so the lookup fails although the mesh still
    // exists.
    world.meshes.erase("Quad.mesh");
    ConsoleCapture capture;
    GameObject* quad = CreatePrimitive(kPrimitiveQuad);
    ASSERT_NE(nullptr, quad);
    EXPECT_EQ(0, static_cast<MeshFilter*>(quad->FindComponentExact(MeshFilter::kClassID))->meshID);
    // The mesh collider takes its mesh from the filter, so it ends up with 0 as well, and nothing
    // is logged.
    EXPECT_EQ(0, static_cast<MeshCollider*>(quad->FindComponentExact(MeshCollider::kClassID))->meshID);
    EXPECT_EQ("", capture.Text());
}

TEST_F(PrimitiveTest, AbsentModulesOnlySkipTheirSteps)
{
    // Undoes what SetUp installed. The cylinder is used because its height normally comes from the
    // physics module.
    SetPhysicsModuleInterface(nullptr);
    SetPrimitiveServices(nullptr);
    GameObject* capsule = CreatePrimitive(kPrimitiveCylinder);
    ASSERT_NE(nullptr, capsule);
    EXPECT_EQ((std::vector<int>{Transform::kClassID, MeshFilter::kClassID, CapsuleCollider::kClassID, MeshRenderer::kClassID}),
              ComponentClasses(*capsule));
    // The collider's own default, since nobody was there to set it to 2.
    EXPECT_EQ(1.0f, static_cast<CapsuleCollider*>(capsule->FindComponentExact(CapsuleCollider::kClassID))->height);
    EXPECT_TRUE(world.rendererMaterial.empty());
}
} // namespace

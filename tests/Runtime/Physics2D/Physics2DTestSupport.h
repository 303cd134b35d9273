/*
 * Gives each 2D physics test a freshly initialised module and settings object, and removes both
 * afterwards. Class registration happens once per process, while message tables, module and
 * settings are set up again for each test. A suite derives from the fixture, may add message
 * handlers through the hook, and reaches the settings through the shared pointer. A derived SetUp
 * has to call the base one before it touches the world.
 */
#pragma once
// The 2D suites' fixture: the object model's classes with the 2D module's, the module created by
// its settings class, and a settings manager in its context slot.
#include <gtest/gtest.h>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Physics2D/Colliders2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"
#include "tests/support/TransformTestSupport.h"

namespace physics2dtest
{
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static initialiser runs for the first test only; later tests find the classes
        // registered already.
        static const bool registered = [] {
            Physics2DSettings::RegisterClassCallbacks();
            PhysicsMaterial2D::RegisterClassCallbacks();
            Rigidbody2D::RegisterClassCallbacks();
            BoxCollider2D::RegisterClassCallbacks();
            CircleCollider2D::RegisterClassCallbacks();
            EdgeCollider2D::RegisterClassCallbacks();
            PolygonCollider2D::RegisterClassCallbacks();
            DistanceJoint2D::RegisterClassCallbacks();
            SpringJoint2D::RegisterClassCallbacks();
            HingeJoint2D::RegisterClassCallbacks();
            SliderJoint2D::RegisterClassCallbacks();
            WheelJoint2D::RegisterClassCallbacks();
            // Meshes and mesh filters give new colliders their sizes.
            Mesh::RegisterClassCallbacks();
            SetClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, nullptr, nullptr, nullptr);
            xformtest::EnsureTransformTestEnvironment();
            return true;
        }();
        (void)registered;
        InitializeMessageHandler();
        Rigidbody2D::InitializeClass();
        Collider2D::InitializeClass();
        RegisterTestHandlers();
        BuildMessageHandlerTables();
        Physics2DSettings::InitializeClass();
        settings = static_cast<Physics2DSettings*>(
            CreateObjectByClassId(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kPhysics2DSettings, settings);
    }

    void TearDown() override
    {
        // The slot is emptied before the objects are deleted, so that it does not keep a pointer
        // to a deleted manager.
        SetManagerByIndex(ManagerContext::kPhysics2DSettings, nullptr);
        std::vector<int> leftovers;
        // The identifiers are gathered first, so the deletion does not walk a collection that it
        // is changing.
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            DeleteObject(FindObjectById(instanceID));
        // The module goes after the objects, because their bodies live in its world.
        Physics2DSettings::CleanupClass();
        // The tunables are global and the settings write to them, so one test's values would
        // otherwise leak into the next.
        g_Solver2DTunables = Solver2DTunables();
    }

    // A suite's own components' message handlers, before the tables are built.
    virtual void RegisterTestHandlers() {}

    Physics2DSettings* settings = nullptr;
};
} // namespace physics2dtest

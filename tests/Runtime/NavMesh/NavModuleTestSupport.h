#pragma once
// The navigation module suites' fixture: the object model's classes with the module's, the
// manager created, a NavMeshLayers in its context slot, and a level NavMeshSettings whose
// NavMesh asset holds a tile set written with the tile writer.
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/NavMesh/Core/Crowd.h"
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavMeshAsset.h"
#include "Runtime/NavMesh/NavMeshCarving.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshObstacle.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/OffMeshLink.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/NavMesh/Core/NavFixtures.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TransformTestSupport.h"

namespace navmodtest
{
inline void EnsureNavigationClasses()
{
    static const bool registered = [] {
        NavMeshLayers::RegisterClassCallbacks();
        NavMesh::RegisterClassCallbacks();
        NavMeshAgent::RegisterClassCallbacks();
        NavMeshSettings::RegisterClassCallbacks();
        OffMeshLink::RegisterClassCallbacks();
        NavMeshObstacle::RegisterClassCallbacks();
        xformtest::EnsureTransformTestEnvironment();
        return true;
    }();
    (void)registered;
}

template<class T>
T& NewObject()
{
    T* object = static_cast<T*>(CreateObjectByClassId(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->ResetFields();
    return *object;
}

// One tile of `quads` x `quads` unit cells from the origin; keep(i, j) says which exist.
inline std::vector<unsigned char> GridSet(int quads, const std::function<bool(int, int)>& keep = [](int, int) { return true; },
                                          int tilesX = 1)
{
    return navtest::QuadGridSet(tilesX, 1, quads, keep);
}

class NavModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureNavigationClasses();
        InitializeMessageHandler();
        NavMeshAgent::InitializeClass();
        NavMeshObstacle::InitializeClass();
        BuildMessageHandlerTables();
        InitializeNavMeshManager();
        layers = &NewObject<NavMeshLayers>();
        SetManagerByIndex(ManagerContext::kNavMeshLayers, layers);
        settings = &NewObject<NavMeshSettings>();
        SetManagerByIndex(ManagerContext::kNavMeshSettings, settings);
    }

    void TearDown() override
    {
        // The manager goes first: the components and the asset then find none to detach from.
        CleanupNavMeshManager();
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(GameObject::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            DeleteObject(FindObjectById(instanceID));
        leftovers.clear();
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DeleteObject(object);
        SetManagerByIndex(ManagerContext::kNavMeshSettings, nullptr);
        SetManagerByIndex(ManagerContext::kNavMeshLayers, nullptr);
    }

    NavMeshManager& Manager() { return *GetNavMeshManager(); }
    AgentCrowd& Crowd() { return *Manager().GetCrowd(); }

    // Makes the level's asset from the tile set and loads it as a level would.
    NavMesh& LoadLevelMesh(const std::vector<unsigned char>& set)
    {
        asset = &NewObject<NavMesh>();
        asset->SetMeshData(std::vector<uint8_t>(set.begin(), set.end()));
        settings->SetNavMesh(asset);
        settings->AwakeAfterLoad(kDefaultAwake);
        return *asset;
    }

    GameObject& ObjectAt(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        gameObject.GetTransform()->SetPosition(position);
        return gameObject;
    }

    // A component configured (as a file would set its fields) before it is attached and awoken.
    template<class T>
    T& Attach(GameObject& gameObject, const std::function<void(T&)>& configure = nullptr)
    {
        T* component = static_cast<T*>(xformtest::NewComponent(T::kClassID));
        component->ResetFields();
        if (configure)
            configure(*component);
        gameObject.AttachComponent(*component);
        component->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        return *component;
    }

    NavMeshAgent& AgentAt(const Vector3f& position, const std::function<void(NavMeshAgent&)>& configure = nullptr)
    {
        return Attach<NavMeshAgent>(ObjectAt("Agent", position), configure);
    }

    NavMeshObstacle& ObstacleAt(const Vector3f& position, bool carve, const std::function<void(NavMeshObstacle&)>& configure = nullptr)
    {
        return Attach<NavMeshObstacle>(ObjectAt("Obstacle", position), [&](NavMeshObstacle& o) {
            o.m_Carve = carve;
            if (configure)
                configure(o);
        });
    }

    // A link between two new Transforms at a and b.
    OffMeshLink& LinkBetween(const Vector3f& a, const Vector3f& b, const std::function<void(OffMeshLink&)>& configure = nullptr)
    {
        Transform* start = ObjectAt("Start", a).GetTransform();
        Transform* end = ObjectAt("End", b).GetTransform();
        return Attach<OffMeshLink>(ObjectAt("Link", Vector3f(0, 0, 0)), [&](OffMeshLink& l) {
            l.m_Start = start;
            l.m_End = end;
            if (configure)
                configure(l);
        });
    }

    static Vector3f Position(const Component& component) { return component.GetGameObject()->GetTransform()->GetPosition(); }

    NavMeshLayers* layers = nullptr;
    NavMeshSettings* settings = nullptr;
    NavMesh* asset = nullptr;
};
} // namespace navmodtest

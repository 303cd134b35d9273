// Copying a hierarchy at run time and destroying the copy. The source is a tree of 100 active
// game objects (each node has up to 4 children, 4 levels); every game object has its
// Transform plus small components with a few numbers and references, one of which points
// inside the hierarchy (redirected in the copy) and one outside it (kept).
//
//   BM_Instantiate/n       InstantiateObject of the root at a position and rotation, per copy;
//                          the copy is destroyed untimed (each copy is timed by hand, so the
//                          figure holds no pause and resume of the benchmark's own clock). n = components per game object,
//                          the Transform included (3: Transform + 2, 4: Transform + 3).
//                          Goal (n = 3): under 70 us per copy.
//   BM_DestroyCopy/n       DestroyObjectChecked of such a copy (made untimed, timed by hand
//                          as above), per copy.
//                          Goal: under 50 us per copy.
//
// Counter: objects = objects per copy (game objects and components).
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Transform/Transform.h"
#include "bench/core/CoreBench.h"
#include "tests/support/TestClassIDs.h"

// Moves towards a target inside the hierarchy.
class BenchMover : public Component
{
    REGISTER_CLASS(BenchMover, Component, kTestClassID_BenchMover);
    DECLARE_OBJECT_SERIALIZE();
public:
    BenchMover(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    PPtr<Transform> m_Target;
    float m_Speed[3] = {1.0f, 2.0f, 3.0f};
    float m_Phase = 0.5f;
};

template<class TransferFunction>
void BenchMover::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Target);
    transfer.Transfer(m_Speed[0], "x");
    transfer.Transfer(m_Speed[1], "y");
    transfer.Transfer(m_Speed[2], "z");
    TRANSFER(m_Phase);
}
IMPLEMENT_OBJECT_SERIALIZE(BenchMover)
IMPLEMENT_CLASS(BenchMover)

// Refers to something outside the hierarchy.
class BenchLink : public Component
{
    REGISTER_CLASS(BenchLink, Component, kTestClassID_BenchLink);
    DECLARE_OBJECT_SERIALIZE();
public:
    BenchLink(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    PPtr<Object> m_World;
    int32_t m_Count = 3;
};

template<class TransferFunction>
void BenchLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_World);
    TRANSFER(m_Count);
}
IMPLEMENT_OBJECT_SERIALIZE(BenchLink)
IMPLEMENT_CLASS(BenchLink)

// A few plain values.
class BenchStats : public Component
{
    REGISTER_CLASS(BenchStats, Component, kTestClassID_BenchStats);
    DECLARE_OBJECT_SERIALIZE();
public:
    BenchStats(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    int32_t m_Health = 100;
    int32_t m_Armor = 5;
    float m_Regeneration = 0.25f;
};

template<class TransferFunction>
void BenchStats::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Health);
    TRANSFER(m_Armor);
    TRANSFER(m_Regeneration);
}
IMPLEMENT_OBJECT_SERIALIZE(BenchStats)
IMPLEMENT_CLASS(BenchStats)

namespace
{
const int kGameObjectCount = 100;
const int kChildrenPerNode = 4;

Component& AddComponent(GameObject& gameObject, int classID)
{
    Component* component = static_cast<Component*>(CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault));
    component->ResetFields();
    gameObject.AttachComponent(*component);
    if (IsDerivedFrom(classID, Transform::kClassID))
        gameObject.EnsureUniqueTransform(true);
    component->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return *component;
}

GameObject* MakeGameObject(Transform* parent)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectByClassId(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->ResetFields();
    gameObject->SetName("Enemy");
    gameObject->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    gameObject->Activate();
    AddComponent(*gameObject, Transform::kClassID);
    if (parent != nullptr)
        gameObject->GetTransform()->SetParent(parent, kLocalPositionStays);
    gameObject->GetTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.5f));
    return gameObject;
}

struct Hierarchy
{
    GameObject* root = nullptr;
    int objectCount = 0;
};

GameObject* s_World = nullptr;
Hierarchy s_Hierarchies[5]; // by components per game object (3 and 4)

Hierarchy BuildHierarchy(int componentsPerObject)
{
    const int extraClasses[] = {BenchMover::kClassID, BenchLink::kClassID, BenchStats::kClassID};
    std::vector<GameObject*> nodes;
    nodes.reserve(kGameObjectCount);
    for (int i = 0; i < kGameObjectCount; ++i)
    {
        Transform* parent = i == 0 ? nullptr : nodes[(i - 1) / kChildrenPerNode]->GetTransform();
        GameObject* node = MakeGameObject(parent);
        for (int c = 0; c < componentsPerObject - 1; ++c)
        {
            Component& component = AddComponent(*node, extraClasses[c]);
            if (c == 0)
                static_cast<BenchMover&>(component).m_Target = PPtr<Transform>(nodes.empty() ? node->GetTransform() : nodes[0]->GetTransform());
            else if (c == 1)
                static_cast<BenchLink&>(component).m_World = PPtr<Object>(s_World);
        }
        nodes.push_back(node);
    }
    Hierarchy hierarchy;
    hierarchy.root = nodes[0];
    hierarchy.objectCount = kGameObjectCount * (1 + componentsPerObject);
    return hierarchy;
}

int CountObjects()
{
    return FindAllObjectsOfClass(Object::kClassID, nullptr, false);
}

GameObject* Instantiate(const Hierarchy& hierarchy)
{
    return static_cast<GameObject*>(InstantiateObject(*hierarchy.root, Vector3f(3.0f, 4.0f, 5.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));
}

// A copy must add exactly the hierarchy's objects and destroying it must take them all away.
bool CheckCopyAndDestroy(const Hierarchy& hierarchy)
{
    const int before = CountObjects();
    GameObject* copy = Instantiate(hierarchy);
    const bool copied = copy != nullptr && CountObjects() - before == hierarchy.objectCount;
    DestroyObjectChecked(copy, kDestroyObjectDefault);
    return copied && CountObjects() == before;
}
} // namespace

void InstantiateBenchSetUp()
{
    const ClassCallbackFunction registrations[] = {&Object::RegisterClass, &EditorExtension::RegisterClass,
                                                   &GameObject::RegisterClass, &Component::RegisterClass,
                                                   &Transform::RegisterClass, &BenchMover::RegisterClass,
                                                   &BenchLink::RegisterClass, &BenchStats::RegisterClass};
    const int classIDs[] = {Object::kClassID, EditorExtension::kClassID, GameObject::kClassID, Component::kClassID,
                            Transform::kClassID, BenchMover::kClassID, BenchLink::kClassID, BenchStats::kClassID};
    for (int i = 0; i < 8; ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    BuildClassTables();
    GameObject::InitializeClass();
    InitializeMessageHandler();
    BuildMessageHandlerTables();

    s_World = MakeGameObject(nullptr);
    s_World->SetName("World");
    for (int components = 3; components <= 4; ++components)
    {
        s_Hierarchies[components] = BuildHierarchy(components);
        if (!CheckCopyAndDestroy(s_Hierarchies[components]))
        {
            fprintf(stderr, "instantiate: a copy did not add (or its destruction did not remove) %d objects\n",
                    s_Hierarchies[components].objectCount);
            exit(1);
        }
    }
}

void InstantiateBenchTearDown()
{
    for (Hierarchy& hierarchy : s_Hierarchies)
    {
        if (hierarchy.root != nullptr)
            DestroyObjectChecked(hierarchy.root, kDestroyObjectDefault);
    }
    DestroyObjectChecked(s_World, kDestroyObjectDefault);
}

static void BM_Instantiate(benchmark::State& state)
{
    const Hierarchy& hierarchy = s_Hierarchies[state.range(0)];
    for (auto _ : state)
    {
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        GameObject* copy = Instantiate(hierarchy);
        benchmark::DoNotOptimize(copy);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        DestroyObjectChecked(copy, kDestroyObjectDefault);
    }
    state.counters["objects"] = double(hierarchy.objectCount);
}
BENCHMARK(BM_Instantiate)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_DestroyCopy(benchmark::State& state)
{
    const Hierarchy& hierarchy = s_Hierarchies[state.range(0)];
    for (auto _ : state)
    {
        GameObject* copy = Instantiate(hierarchy);
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        DestroyObjectChecked(copy, kDestroyObjectDefault);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["objects"] = double(hierarchy.objectCount);
}
BENCHMARK(BM_DestroyCopy)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond)->UseManualTime();

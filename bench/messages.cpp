// Sending one engine message to many game objects: one pass calls
// GameObject::SendMessageToComponents on each of 10,000 active game objects. Every game object
// has a Transform (which takes no handler for the message) and one small benchmark component.
// The goal is a pass under 1 ms.
//
//   BM_SendToEveryGameObject  every game object's benchmark component handles the message
//                             ("OnBecameVisible", no payload) by incrementing a counter
//   BM_SendToHalfHandling     only half of the game objects (a fixed random half) have the
//                             handling component; the others have a component of a class with
//                             no handler, so the class test turns half the deliveries away and
//                             every game object still has two components
//
// Counters: ns_per_object = pass time / 10,000; handled = handler calls per pass (checked).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "tests/support/TestClassIDs.h"

namespace
{
int64_t s_Received = 0;
}

// Handles one built-in message with the cheapest useful handler.
class BenchReceiver : public Component
{
    REGISTER_CLASS(BenchReceiver, Component, kTestClassID_BenchReceiver);
public:
    BenchReceiver(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    static void HandleBecameVisible(Object*, int, const MessagePayload&) { ++s_Received; }
};

// A component that handles no message: it only costs the class test.
class BenchSilent : public Component
{
    REGISTER_CLASS(BenchSilent, Component, kTestClassID_BenchSilent);
public:
    BenchSilent(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
};

IMPLEMENT_CLASS(BenchReceiver)
IMPLEMENT_CLASS(BenchSilent)

namespace
{
typedef std::chrono::steady_clock Clock;

const int kGameObjectCount = 10000;

struct Scene
{
    std::vector<GameObject*> gameObjects;
    int64_t handlingCount = 0;
};

Scene s_AllHandling;
Scene s_HalfHandling;

// An active game object with a Transform and one component of the given class, made the way
// a script's new GameObject is.
GameObject* MakeGameObject(int componentClassID)
{
    GameObject* gameObject = &MakeBenchGameObject(Vector3f(0.0f, 0.0f, 0.0f));
    gameObject->SetName("Bench");
    AddBenchComponent(*gameObject, componentClassID);
    return gameObject;
}

void BuildScene(Scene& scene, const std::vector<bool>& handles)
{
    scene.gameObjects.reserve(handles.size());
    for (bool handling : handles)
    {
        scene.gameObjects.push_back(MakeGameObject(handling ? BenchReceiver::kClassID : BenchSilent::kClassID));
        if (handling)
            ++scene.handlingCount;
    }
}

void DestroyScene(Scene& scene)
{
    for (GameObject* gameObject : scene.gameObjects)
    {
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1);
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            DeleteObject(component);
        }
        DeleteObject(gameObject);
    }
    scene.gameObjects.clear();
    scene.handlingCount = 0;
}

void SendToScene(benchmark::State& state, const Scene& scene)
{
    const MessagePayload payload = MessagePayload::None();
    double seconds = 0;
    for (auto _ : state)
    {
        const int64_t before = s_Received;
        const Clock::time_point start = Clock::now();
        for (GameObject* gameObject : scene.gameObjects)
            gameObject->SendMessageToComponents(kOnBecameVisible, payload);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (s_Received - before != scene.handlingCount)
        {
            state.SkipWithError("the message did not reach every handling component");
            break;
        }
    }
    benchmark::DoNotOptimize(s_Received);
    state.counters["handled"] = double(scene.handlingCount);
    const double sends = double(state.iterations()) * double(scene.gameObjects.size());
    state.counters["ns_per_object"] = sends > 0 ? seconds * 1e9 / sends : 0;
}
} // namespace

void BenchSetUp()
{
    // The class registry and the message handler in the engine's start-up order: classes, the
    // game object lists, message IDs, handler registrations, then the tables.
    const ClassCallbackFunction registrations[] = {&Object::RegisterClass, &EditorExtension::RegisterClass,
                                                   &GameObject::RegisterClass, &Component::RegisterClass,
                                                   &Transform::RegisterClass, &BenchReceiver::RegisterClass,
                                                   &BenchSilent::RegisterClass};
    const int classIDs[] = {Object::kClassID, EditorExtension::kClassID, GameObject::kClassID, Component::kClassID,
                            Transform::kClassID, BenchReceiver::kClassID, BenchSilent::kClassID};
    for (int i = 0; i < 7; ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    BuildClassTables();
    GameObject::InitializeClass();

    InitializeMessageHandler();
    RegisterMessageHandler(BenchReceiver::kClassID, kOnBecameVisible, &BenchReceiver::HandleBecameVisible, kMessageArgNone);
    BuildMessageHandlerTables();
    if (!GetMessageHandler().HasMessageCallback(BenchReceiver::kClassID, kOnBecameVisible.messageID))
    {
        fprintf(stderr, "messages: the benchmark handler was not registered\n");
        exit(1);
    }

    BuildScene(s_AllHandling, std::vector<bool>(kGameObjectCount, true));

    // A fixed random half: the class test's outcome cannot be predicted from the order.
    std::vector<bool> half(kGameObjectCount, false);
    std::fill(half.begin(), half.begin() + kGameObjectCount / 2, true);
    std::mt19937 random(12345);
    std::shuffle(half.begin(), half.end(), random);
    BuildScene(s_HalfHandling, half);
}

void BenchTearDown()
{
    DestroyScene(s_AllHandling);
    DestroyScene(s_HalfHandling);
}

static void BM_SendToEveryGameObject(benchmark::State& state)
{
    SendToScene(state, s_AllHandling);
}
BENCHMARK(BM_SendToEveryGameObject)->Unit(benchmark::kMicrosecond);

static void BM_SendToHalfHandling(benchmark::State& state)
{
    SendToScene(state, s_HalfHandling);
}
BENCHMARK(BM_SendToHalfHandling)->Unit(benchmark::kMicrosecond);

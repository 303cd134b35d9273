#pragma once
// Two network managers in one process over loopback. Each side has its own manager; stepping a
// side puts its manager in the network slot (views and the log read it from there) and names the
// side, so that the events the scripts' messages leave say who got them: "server:OnPlayerConnected:1".
// Every wait is bounded in iterations and in time.
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "tests/support/NetworkClasses.h"
#include "tests/support/StandInClass.h"
#include "tests/support/TransformTestSupport.h"

namespace nettest
{
// The observed kinds whose state goes through a module's seam.
TEST_STAND_IN_CLASS(Rigidbody, Component, kClassID_Rigidbody)
TEST_STAND_IN_CLASS(Animation, Component, kClassID_Animation)

inline std::string& CurrentSide()
{
    static std::string side;
    return side;
}

inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Run on every recorded event (a test's stand-in for a script reacting to it).
inline std::function<void(const std::string&)>& OnEvent()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

inline void RecordNetworkMessage(Object*, int messageID, const MessagePayload& payload)
{
    std::string text = CurrentSide() + ":" + GetMessageHandler().GetMessageName(messageID);
    if (payload.type == kMessageArgInt)
        text += ":" + std::to_string(payload.GetInt());
    Events().push_back(text);
    if (OnEvent())
        OnEvent()(text);
}

// The services' fake clock, in seconds, which a test moves by hand.
inline double& FakeNow()
{
    static double now = 1000.0;
    return now;
}

inline double FakeClock()
{
    return FakeNow();
}

inline bool HasEvent(const std::string& event)
{
    for (const std::string& e : Events())
        if (e == event)
            return true;
    return false;
}

inline void EnsureNetworkTestEnvironment()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    RegisterNetworkClasses({{xformtest::Recorder::kClassID, &xformtest::Recorder::RegisterClass},
                            {Rigidbody::kClassID, &Rigidbody::RegisterClass},
                            {Animation::kClassID, &Animation::RegisterClass}});
}

inline void StartNetworkMessageHandler()
{
    InitializeMessageHandler();
    const MessageIdentifier* messages[] = {&kOnServerInitialized, &kOnPlayerConnected, &kOnConnectedToServer, &kOnPlayerDisconnected,
                                           &kOnDisconnectedFromServer, &kOnFailedToConnect, &kOnMasterServerEvent,
                                           &kOnFailedToConnectToMasterServer, &kOnDisconnectedFromMasterServer};
    for (const MessageIdentifier* message : messages)
        RegisterMessageHandler(xformtest::Recorder::kClassID, *message, &RecordNetworkMessage, message->parameterClassID);
    BuildMessageHandlerTables();
}

struct Side
{
    NetworkManager* manager = nullptr;
    std::string name;

    // Puts the manager in the network slot for what follows (view creation, injected packets).
    NetworkManager& Use()
    {
        SetManagerByIndex(ManagerContext::kNetworkManager, manager);
        CurrentSide() = name;
        return *manager;
    }
    void Step() { Use().NetworkUpdate(); }
};

inline NetworkManager* NewManager()
{
    auto* manager = static_cast<NetworkManager*>(CreateObjectByClassId(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return manager;
}

// Steps both sides until the condition holds; false after the time or the iterations run out.
inline bool PumpUntil(Side& a, Side& b, const std::function<bool()>& done, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < end; ++i)
    {
        a.Step();
        b.Step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Steps both sides for about the given time.
inline void PumpFor(Side& a, Side& b, int ms, const std::function<void()>& eachStep = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < end; ++i)
    {
        if (eachStep)
            eachStep();
        a.Step();
        b.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline NetworkViewID SceneID(uint32_t id)
{
    NetworkViewID viewID;
    viewID.SetSceneID(id);
    return viewID;
}

inline NetworkViewID AllocatedID(uint32_t id)
{
    NetworkViewID viewID;
    viewID.SetAllocatedID(id);
    return viewID;
}

// A game object with a Transform and a NetworkView observing it, in the side's manager; the
// identifier, when given, is assigned with that manager's owners.
inline NetworkView& MakeViewObject(Side& side, const char* name, int mode, const NetworkViewID* id = nullptr)
{
    side.Use();
    GameObject& gameObject = xformtest::MakeGameObject(name);
    auto& view = static_cast<NetworkView&>(xformtest::AddComponent(gameObject, NetworkView::kClassID));
    view.SetStateSynchronization(mode);
    if (id != nullptr)
        view.SetViewID(*id);
    return view;
}

inline NetworkView& MakeViewObject(Side& side, const char* name, int mode, const NetworkViewID& id)
{
    return MakeViewObject(side, name, mode, &id);
}

inline netkit::Packet MakePacket(const netkit::SystemAddress& from, std::vector<uint8_t> bytes)
{
    netkit::Packet packet;
    packet.systemAddress = from;
    packet.data = std::move(bytes);
    return packet;
}

inline netkit::Packet MakePacket(const netkit::SystemAddress& from, const netkit::BitStream& stream)
{
    return MakePacket(from, std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()));
}

inline netkit::SystemAddress Address(const char* text, uint16_t port)
{
    netkit::SystemAddress address;
    address.SetBinaryAddress(text);
    address.port = port;
    return address;
}

class NetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureNetworkTestEnvironment();
        StartNetworkMessageHandler();
        Events().clear();
        server.name = "server";
        client.name = "client";
        server.manager = NewManager();
        client.manager = NewManager();
        server.Use();
        listener = &xformtest::MakeGameObject("listener", nullptr, true);
    }
    void TearDown() override
    {
        OnEvent() = nullptr;
        DeleteObject(server.manager);
        DeleteObject(client.manager);
        SetManagerByIndex(ManagerContext::kNetworkManager, nullptr);
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DeleteObject(object);
        Events().clear();
    }

    // Starts the server and connects the client to it; both sides see the connection.
    void Connect(unsigned clientTimeoutMs = 10000)
    {
        ASSERT_TRUE(server.Use().InitializeServer(4, 0));
        client.Use().GetPeer().SetTimeoutTime(clientTimeoutMs);
        ASSERT_TRUE(client.manager->Connect("127.0.0.1", server.manager->GetOwnPort()));
        ASSERT_TRUE(PumpUntil(server, client, [&] { return client.manager->IsClient() && server.manager->GetConnectionCount() == 1; }));
    }

    Side server;
    Side client;
    GameObject* listener = nullptr;
};
} // namespace nettest

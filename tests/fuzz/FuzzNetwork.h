#pragma once
// Header only, for the network fuzz targets: a silent console, loopback addresses, packets and
// engine objects made as the suites make them, and a game object with components attached.
#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Transform/Transform.h"
#include "substitutes/netkit/Peer.h"
#include "tests/support/NetworkClasses.h"

namespace fuzznet
{
inline int QuietConsole(int, const char*, va_list)
{
    return 0;
}

// The runtime, the network classes and the message tables, with the console silent.
inline void StartNetworkFuzzing()
{
    RuntimeInitialize();
    RegisterNetworkClasses();
    InitializeMessageHandler();
    BuildMessageHandlerTables();
    SetConsolePrintCallback(&QuietConsole);
}

inline netkit::SystemAddress Address(uint16_t port)
{
    netkit::SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

inline netkit::Packet MakePacket(const netkit::SystemAddress& from, const uint8_t* data, size_t size)
{
    netkit::Packet packet;
    packet.systemAddress = from;
    packet.data.assign(data, data + size);
    return packet;
}

inline netkit::Packet MakePacket(const netkit::SystemAddress& from, const netkit::BitStream& stream)
{
    return MakePacket(from, stream.GetData(), stream.GetNumberOfBytesUsed());
}

inline Object* Create(int classID)
{
    return CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault);
}

// An active game object with new components of the classes, in order; returns them.
inline std::vector<Component*> MakeGameObject(std::initializer_list<int> classIDs)
{
    auto* gameObject = static_cast<GameObject*>(Create(GameObject::kClassID));
    gameObject->ResetFields();
    gameObject->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    gameObject->Activate();
    std::vector<Component*> components;
    for (int classID : classIDs)
    {
        auto* component = static_cast<Component*>(Create(classID));
        component->ResetFields();
        gameObject->AttachComponent(*component);
        component->ResetWithDefaults();
        if (component->GetClassID() == Transform::kClassID)
            gameObject->EnsureUniqueTransform(true);
        component->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        components.push_back(component);
    }
    return components;
}
} // namespace fuzznet

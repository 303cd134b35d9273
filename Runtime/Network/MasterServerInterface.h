#pragma once
// The master-server client (global manager slot 14): a server announces itself as a row of the
// table named by its game type, over the network manager's peer, so the master server sees its
// game port; a client fetches a game type's rows as the host list over a peer of its own. The
// network manager hands packets from the master server's address on its peer to ProcessPacket.
// No master-server host is built in: the address is a setting. Everything the master server
// sends is outside data: each read stops at the packet's end.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "substitutes/netkit/Peer.h"
#include "substitutes/netkit/TableClient.h"

enum MasterServerMessageId : uint8_t
{
    kMasterServerRowId = 200,
    kMasterServerRedirect = 201,
    kMasterServerNotice = 202,
};

struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> ip;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
    REGISTER_CLASS(MasterServerInterface, GlobalGameManager, kClassID_MasterServerInterface);
    DECLARE_OBJECT_SERIALIZE();
public:
    static constexpr int kHostRowCells = 8;

    MasterServerInterface(MemLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void ShutdownOnQuit() override;
    void NetworkUpdate() override { Update(); }

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void UnregisterHost();
    // The network manager's disconnect: the query peer goes down with it, and a query that waited
    // on that peer's connection is given up.
    void ShutdownQueryPeer();
    void QueryHostList(const std::string& gameType);
    void ClearHostList() { m_HostList.clear(); }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    void ProcessPacket(const netkit::Packet& packet);
    void Update();
    // Neither registered nor registering, and no query peer running: an update does nothing.
    bool HasNothingToDo() const { return !m_Registered && !m_PendingRegistration && !m_Peer->IsActive(); }

    bool SetAddress(const char* host, uint16_t port);
    const netkit::SystemAddress& GetAddress() const { return m_Address; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    void SetDedicatedServer(bool dedicated) { m_Dedicated = dedicated; }
    int GetRowID() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    bool IsQueryPending() const { return m_PendingQuery; }
    // Updates and registrations sent so far.
    int GetRowsSent() const { return m_RowsSent; }
    // Wall-clock seconds (tests install a fake clock).
    void SetClock(double (*clock)()) { m_Clock = clock; }
    netkit::Peer& GetOwnPeer() { return *m_Peer; }

private:
    bool EnsureRegistrationLink();
    bool BuildHostRow();
    void SendRow();
    void ConnectForQueries();
    void SendQuery();
    void ReceiveHostList(const netkit::Packet& packet);
    void ReceiveRedirect(const netkit::Packet& packet);

    std::unique_ptr<netkit::Peer> m_Peer;
    bool m_PendingRegistration = false;
    bool m_PendingQuery = false;
    bool m_PendingUpdate = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int m_RowID = -1;
    bool m_Registered = false;
    double m_LastUpdateTime = 0.0;
    netkit::SystemAddress m_Address;
    int m_UpdateRate = 10;
    netkit::NamedCells m_Row;
    bool m_Dedicated = false;
    double m_LastQueryTime = 0.0;
    double (*m_Clock)();
    int m_RowsSent = 0;
};

MasterServerInterface* GetMasterServerInterfacePtr();

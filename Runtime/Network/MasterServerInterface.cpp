/*
 * Announces a running server to the master server and fetches host lists from it. Registration
 * goes out through the network manager's peer, queries through m_Peer, and replies are handled in
 * ProcessPacket. When a link is not up yet, the request is stored in the member fields with a
 * pending flag, and the accepted connection replays it. Update sends changed host rows at the set
 * interval, closes an idle query peer and drains that peer's packets. m_Row holds the last row
 * built, so an unchanged one is not sent again.
 */
#include "Runtime/Network/MasterServerInterface.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkModule.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// The table's numbers are doubles from the server: NaN and out-of-range values must not reach
// an undefined conversion.
int NumberToInt(double value)
{
    // NaN compares false with everything, so it would pass both range checks below and reach the
    // cast. Otherwise 3e9 becomes INT32_MAX and -2.7 is cut to -2.
    if (std::isnan(value))
        return 0;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return int(value);
}

constexpr uint16_t kDefaultMasterServerPort = 23466;
const std::vector<uint8_t> kProtocolVersion = {2, 0, 0};
constexpr size_t kAddressSlotBytes = 16;
// Where a row's own cells start in a reply (the ones before are the master server's).
constexpr size_t kFirstHostCell = 4;
constexpr int kMaximumMasterPacketsPerFrame = 256;

// Gives null both for a cell beyond the row's end and for one of another type, so callers need one
// check. The pointer refers into the row and is valid only as long as the row is.
const netkit::TableCell* Cell(const netkit::TableRow& row, size_t index, netkit::TableCell::Type type)
{
    return index < row.cells.size() && row.cells[index].type == type ? &row.cells[index] : nullptr;
}
} // namespace

MasterServerInterface* GetMasterServerInterfacePtr()
{
    // The cast gives null when the slot is empty or holds an object of another class, so callers
    // must test the result.
    return dynamic_cast<MasterServerInterface*>(GetManagerByIndex(ManagerContext::kMasterServerInterface));
}

IMPLEMENT_CLASS(MasterServerInterface)
KYREL_REGISTER_BUILT_CLASS(MasterServerInterface)

template<class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    // Only the base class state is transferred; the address, the update rate and the registration
    // fields are not part of the serialized data.
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)

MasterServerInterface::MasterServerInterface(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Peer(std::make_unique<netkit::Peer>()), m_LastUpdateTime(-1e9), m_Clock(&NetworkClockSeconds)
{
    // The last update time starts far in the past, so the two-second limit in RegisterHost lets
    // the first call through even if the clock starts near zero.
    m_Address.port = kDefaultMasterServerPort;
    // Read in the body because m_Clock is declared after m_LastQueryTime and would not be set yet
    // in the initializer list. The idle time for the query peer counts from here.
    m_LastQueryTime = m_Clock();
}

MasterServerInterface::~MasterServerInterface()
{
    m_Peer->Shutdown(0);
}

bool MasterServerInterface::SetAddress(const char* host, uint16_t port)
{
    // Parsed into a local first, so a host that cannot be resolved leaves the current address as
    // it was. A new address takes effect at the next registration, update or query, since each
    // checks for a connection to m_Address.
    netkit::SystemAddress address;
    if (host == nullptr || !address.SetBinaryAddress(host))
        return false;
    address.port = port;
    m_Address = address;
    return true;
}

// Besides closing the query peer, this drops the address, names, flags and row identifier, so
// nothing waits to be replayed and Update has no registration to refresh.
void MasterServerInterface::ShutdownOnQuit()
{
    m_Peer->Shutdown(100);
    m_HostList.clear();
    m_Address = netkit::SystemAddress();
    m_Address.port = kDefaultMasterServerPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = m_PendingQuery = m_PendingUpdate = m_Registered = false;
    m_RowID = -1;
    m_UpdateRate = 10;
    m_Dedicated = false;
}

// ---- Registration --------------------------------------------------------------------------------

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment)
{
    // Calls that come too soon are dropped without an event: after a send at 100.0, one at 101.5
    // is ignored and one at 102.0 goes through. While a registration waits for its connection,
    // further calls do not replace the stored names.
    if (m_PendingRegistration || m_Clock() - m_LastUpdateTime < 2.0)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        SendNetworkMessageToAll(kOnMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        SendNetworkMessageToAll(kOnMasterServerEvent, 1);
        return;
    }
    if (manager == nullptr || manager->GetOwnPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        SendNetworkMessageToAll(kOnMasterServerEvent, 2);
        return;
    }
    // Stored before the link is checked: if the connection still has to be made, ProcessPacket
    // calls this method again with these values once it is accepted.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    if (!EnsureRegistrationLink())
        return;
    // The result does not matter here, since a registration is sent even when the row is
    // unchanged.
    BuildHostRow();
    m_LastUpdateTime = m_Clock();
    // A negative identifier makes SendRow write a new row instead of updating an existing one.
    m_RowID = -1;
    SendRow();
    m_Registered = true;
    // The indices follow the cell order in BuildHostRow: 0 is NAT, 2 the connected players, 3 the
    // player limit, 4 the password flag. Changing that order means changing these too.
    NetworkLog(0, "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
               m_Row[0].second.number != 0.0 ? "" : "non-", m_GameName.c_str(), int(m_Row[2].second.number), int(m_Row[3].second.number),
               m_Row[4].second.number != 0.0 ? "password protected" : "not password protected", m_Comment.c_str());
}

// Returns true only if the manager's peer is connected to m_Address already, so the caller can
// send at once. Otherwise the caller has to stop: after a connection attempt the registration is
// left pending, and the accepted connection resumes it through RegisterHost.
bool MasterServerInterface::EnsureRegistrationLink()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return false;
    if (m_Address.binaryAddress == netkit::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress)
    {
        ErrorString("Cannot resolve master server address, you must be connected to the internet before using it or set the address to "
                    "something accessible to you.");
        return false;
    }
    netkit::Peer& peer = manager->GetPeer();
    if (peer.IsActive() && peer.IsConnected(m_Address))
        return true;
    if (!peer.Connect(m_Address.ToString(false).c_str(), m_Address.port, ""))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        SendNetworkMessageToAll(kOnFailedToConnectToMasterServer, -5);
    }
    NetworkInfo(0, "Attempting to connect to master server at %s:%d", m_Address.ToString(false).c_str(), int(m_Address.port));
    m_PendingRegistration = true;
    return false;
}

// Builds the row from the manager's current state and returns whether it differs from m_Row,
// replacing m_Row if so. Needs a network manager, which both callers make sure of first. Clearing
// m_Row beforehand forces a true result.
bool MasterServerInterface::BuildHostRow()
{
    NetworkManager& manager = *GetNetworkManagerPtr();
    char ips[kMaxIPs][kIPTextBytes];
    const int count = GetIPs(ips);
    if (count <= 0)
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
    // Raising a negative count to 0 keeps the conversion to size_t from giving a huge size. With
    // no addresses the cell is simply empty.
    std::vector<uint8_t> addresses(size_t(std::max(count, 0)) * kAddressSlotBytes, 0);
    for (int i = 0; i < count; ++i)
        std::memcpy(addresses.data() + size_t(i) * kAddressSlotBytes, ips[i], strnlen(ips[i], kAddressSlotBytes));
    // A server that is not dedicated counts itself as a player: 3 connections with a limit of 7
    // are shown as 4 of 8, on a dedicated server as 3 of 7.
    const int own = m_Dedicated ? 0 : 1;
    netkit::NamedCells row = {
        {"NAT", netkit::TableCell::Number(0)},
        {"Game name", netkit::TableCell::Text(m_GameName)},
        {"Connected players", netkit::TableCell::Number(manager.GetConnectionCount() + own)},
        {"Player limit", netkit::TableCell::Number(int(manager.GetPeer().GetMaximumIncomingConnections()) + own)},
        {"Password protected", netkit::TableCell::Number(manager.HasIncomingPassword() ? 1 : 0)},
        {"IP address", netkit::TableCell::Bytes(std::move(addresses))},
        {"Port", netkit::TableCell::Number(manager.GetOwnPort())},
        {"Comment", netkit::TableCell::Text(m_Comment)},
    };
    if (row == m_Row)
        return false;
    m_Row = std::move(row);
    return true;
}

// Sends m_Row as it stands, as an update of row m_RowID if that is zero or more, else as a new
// row. Callers must have had true from EnsureRegistrationLink, which also guarantees the manager
// used here.
void MasterServerInterface::SendRow()
{
    netkit::BitStream request;
    netkit::TableClient::WriteUpdate(request, kProtocolVersion, m_GameType, m_RowID >= 0, uint32_t(m_RowID), m_Row);
    GetNetworkManagerPtr()->GetPeer().Send(request, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_Address, false);
    ++m_RowsSent;
}

void MasterServerInterface::SendHostUpdate()
{
    if (m_PendingUpdate)
    {
        NetworkInfo(0, "Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    // The order matters: BuildHostRow uses the manager and overwrites m_Row, so it runs last. Run
    // before the link check, it would record a change that was not sent, and the next comparison
    // would find nothing new.
    if (GetNetworkManagerPtr() == nullptr || !EnsureRegistrationLink() || !BuildHostRow())
        return;
    m_LastUpdateTime = m_Clock();
    if (m_RowID >= 0)
        NetworkInfo(0, "Sent host update to master server with identifier %d", m_RowID);
    else
        NetworkInfo(0, "Sent new host update to master server");
    SendRow();
    // Set on sending, not on the server's reply; the identifier arrives later in a packet of its
    // own.
    m_Registered = true;
}

// The remove request needs both the game type and the row identifier, so it is written before they
// are cleared. Without an identifier or a connection nothing is sent and only the local state is
// reset.
void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        netkit::Peer& peer = manager->GetPeer();
        if (m_RowID >= 0 && peer.IsActive() && peer.IsConnected(m_Address))
        {
            netkit::BitStream request;
            netkit::TableClient::WriteRemove(request, m_GameType, uint32_t(m_RowID));
            peer.Send(request, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_Address, false);
        }
    }
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

// ---- Host list queries ---------------------------------------------------------------------------

void MasterServerInterface::ShutdownQueryPeer()
{
    m_Peer->Shutdown(200);
    // QueryHostList returns early while this flag is set, so a query left pending would block
    // later ones.
    m_PendingQuery = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Set ahead of the early returns, so even a call that sends nothing restarts the 20 seconds
    // after which Update closes the query peer.
    m_LastQueryTime = m_Clock();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Kept for SendQuery, for the replay after connecting, and for ReceiveHostList, which labels
    // the hosts with it. Registration uses the same field.
    m_GameType = gameType;
    if (m_Address.binaryAddress == netkit::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress)
    {
        ErrorString("Cannot resolve master server address, you must be connected to the internet before using it or set the address to "
                    "something accessible to you.");
        return;
    }
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_Address))
    {
        SendQuery();
        return;
    }
    ConnectForQueries();
    m_PendingQuery = true;
}

void MasterServerInterface::ConnectForQueries()
{
    // Tested before Startup, because the condition no longer holds once the peer is running.
    if (!m_Peer->IsActive())
        WakeNetworkUpdate();
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 0))
        SendNetworkMessageToAll(kOnFailedToConnectToMasterServer, -2);
    if (m_Peer->Connect(m_Address.ToString(false).c_str(), m_Address.port, ""))
        return;
    if (m_Peer->IsActive() && m_Peer->NumberOfConnections() >= 1)
        ErrorString("Internal error while connecting to master server. Too many connected peers.");
    else
    {
        ErrorString("Internal error while attempting to connect to master server.");
        SendNetworkMessageToAll(kOnFailedToConnectToMasterServer, -3);
    }
}

void MasterServerInterface::SendQuery()
{
    netkit::BitStream request;
    netkit::TableClient::WriteQuery(request, kProtocolVersion, m_GameType);
    m_Peer->Send(request, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_Address, false);
}

void MasterServerInterface::Update()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    const double now = m_Clock();
    // A rate of zero or less turns periodic updates off, and names under two characters are not
    // refreshed. An unchanged row does not move m_LastUpdateTime, so the check then passes on
    // every call: with a rate of 10 and a send at 100, nothing goes out at 111 if nothing changed,
    // but a player joining at 130 is reported by the next update.
    if (manager != nullptr && m_Registered && m_UpdateRate > 0 && now - m_LastUpdateTime > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_PendingRegistration)
        SendHostUpdate();
    // Registration does not need this peer, so the refresh above comes before this return.
    if (!m_Peer->IsActive())
        return;
    // The query peer is closed once no registration is active or pending and 20 seconds have
    // passed since the last QueryHostList call.
    if (!m_Registered && !m_PendingRegistration && now - m_LastQueryTime > 20.0)
    {
        m_Peer->Shutdown(50);
        return;
    }
    // The limit bounds the work of one call; packets beyond it are left for the next update.
    for (int i = 0; i < kMaximumMasterPacketsPerFrame; ++i)
    {
        std::unique_ptr<netkit::Packet> packet = m_Peer->Receive();
        if (!packet)
            break;
        ProcessPacket(*packet);
    }
}

// ---- Packets -------------------------------------------------------------------------------------

void MasterServerInterface::ProcessPacket(const netkit::Packet& packet)
{
    const std::string sender = packet.systemAddress.ToString();
    // An empty packet gets -1 and is reported as unknown.
    const int id = packet.data.empty() ? -1 : packet.data[0];
    netkit::BitStream in(packet.data.data(), packet.length());
    in.IgnoreBytes(1);
    NetworkManager* manager = GetNetworkManagerPtr();
    const bool server = manager != nullptr && manager->IsServer();
    switch (id)
    {
    case netkit::ID_CONNECTION_REQUEST_ACCEPTED:
        NetworkInfo(0, "Connected to master server at %s", sender.c_str());
        if (m_PendingRegistration)
        {
            // Cleared before the call, since RegisterHost returns at once while it is set; the
            // same holds for the query flag below. The arguments are copies, so the called method
            // does not assign its members from references to themselves.
            m_PendingRegistration = false;
            RegisterHost(std::string(m_GameType), std::string(m_GameName), std::string(m_Comment));
        }
        if (m_PendingQuery)
        {
            m_PendingQuery = false;
            QueryHostList(std::string(m_GameType));
        }
        if (m_PendingUpdate)
        {
            m_PendingUpdate = false;
            SendHostUpdate();
        }
        break;
    case netkit::ID_CONNECTION_ATTEMPT_FAILED:
        ErrorString(FormatString("Failed to connect to master server at %s", sender.c_str()));
        SendNetworkMessageToAll(kOnFailedToConnectToMasterServer, id);
        // With m_Registered off, Update stops the periodic sends until a host is registered again.
        m_PendingRegistration = m_PendingUpdate = m_Registered = false;
        break;
    case netkit::ID_ALREADY_CONNECTED:
        NetworkError(0, "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
        SendNetworkMessageToAll(kOnFailedToConnectToMasterServer, id);
        m_PendingQuery = false;
        break;
    case netkit::ID_DISCONNECTION_NOTIFICATION:
        NetworkInfo(0, "Disconnected from master server");
        SendNetworkMessageToAll(kOnDisconnectedFromMasterServer, id);
        m_PendingQuery = false;
        break;
    case netkit::ID_CONNECTION_LOST:
        if (server)
        {
            NetworkInfo(0, "Lost connection to master server, reconnecting and resending host info");
            m_PendingRegistration = m_PendingUpdate = m_Registered = false;
            // With an empty m_Row the next built row counts as changed, so the host info is sent
            // again even if nothing in it is different.
            m_Row.clear();
            SendHostUpdate();
        }
        else
        {
            ErrorString("Connection with master server lost");
            SendNetworkMessageToAll(kOnDisconnectedFromMasterServer, id);
            m_PendingQuery = false;
        }
        break;
    case netkit::ID_CONNECTION_BANNED:
        ErrorString("Temporarily banned from the master server");
        SendNetworkMessageToAll(kOnFailedToConnectToMasterServer, id);
        break;
    case netkit::ID_DATABASE_QUERY_REPLY:
        ReceiveHostList(packet);
        break;
    case netkit::ID_DATABASE_UNKNOWN_TABLE:
        ErrorString("Unkown game type");
        break;
    case netkit::ID_DATABASE_INCORRECT_PASSWORD:
        ErrorString("Incorrect master server password");
        break;
    case kMasterServerRowId:
    {
        uint32_t row = 0;
        if (!in.Read(row))
        {
            ErrorString(FormatString("Received a damaged row identifier from the master server at %s", sender.c_str()));
            break;
        }
        NetworkInfo(0, "Received identifier %u from master server", row);
        SendNetworkMessageToAll(kOnMasterServerEvent, 3);
        // From now on SendRow updates this row and UnregisterHost can remove it.
        m_RowID = int(row);
        break;
    }
    case kMasterServerRedirect:
        ReceiveRedirect(packet);
        break;
    case kMasterServerNotice:
    {
        int32_t length = 0;
        // The length must fit the packet: the text is read from it only.
        if (!in.Read(length) || length < 0 || size_t(length) > in.GetNumberOfUnreadBits() / 8)
        {
            ErrorString(FormatString("Received a damaged notice from the master server at %s", sender.c_str()));
            break;
        }
        if (length > 0)
        {
            std::string text(size_t(length), '\0');
            in.ReadBytes(text.data(), text.size());
            // Cuts the text at its first zero byte, if it has one.
            text.resize(strnlen(text.c_str(), text.size()));
            LogString(FormatString("Message from master server: %s", text.c_str()));
        }
        break;
    }
    default:
        NetworkError(0, "Unknown message from master server (%s) %d", sender.c_str(), id);
        break;
    }
}

void MasterServerInterface::ReceiveHostList(const netkit::Packet& packet)
{
    NetworkInfo(0, "Incoming host list query response from master server.");
    netkit::BitStream in(packet.data.data(), packet.length());
    in.IgnoreBytes(1);
    std::vector<netkit::TableRow> rows;
    m_HostList.clear();
    // A reply that fails to parse drops the rows read so far. The event at the end is still sent,
    // with an empty host list.
    if (!netkit::TableClient::ReadReply(in, rows))
        rows.clear();
    using Type = netkit::TableCell;
    for (const netkit::TableRow& row : rows)
    {
        // Offsets 0 to 7 from here follow the cell order of BuildHostRow, so the name is cell 5
        // and the port cell 10. The guid at offset 8 is not among the cells that BuildHostRow
        // writes.
        const size_t c = kFirstHostCell;
        const Type* name = Cell(row, c + 1, Type::kText);
        const Type* addresses = Cell(row, c + 5, Type::kBytes);
        const Type* port = Cell(row, c + 6, Type::kNumber);
        const Type* guid = Cell(row, c + 8, Type::kText);
        // Name, addresses, a port other than zero and the guid are required. One bad row is
        // skipped and the rest are still read.
        if (name == nullptr || addresses == nullptr || port == nullptr || port->number == 0.0 || guid == nullptr)
        {
            ErrorString("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        // The cells read through this are optional: a missing one, or one that is not a number,
        // counts as 0.
        auto number = [&](size_t index) {
            const Type* cell = Cell(row, index, Type::kNumber);
            return cell != nullptr ? NumberToInt(cell->number) : 0;
        };
        host.useNat = number(c);
        host.gameType = m_GameType;
        host.gameName = name->text;
        host.connectedPlayers = number(c + 2);
        host.playerLimit = number(c + 3);
        host.passwordProtected = number(c + 4) != 0;
        host.port = NumberToInt(port->number);
        if (const Type* comment = Cell(row, c + 7, Type::kText))
            host.comment = comment->text;
        host.guid = guid->text;
        const std::vector<uint8_t>& bytes = addresses->bytes;
        // A size that is not a whole number of slots, such as 40 bytes, leaves the address list
        // empty, but the host is still listed.
        if (bytes.size() % kAddressSlotBytes != 0)
            ErrorString(FormatString("Malformed data inside IP information packet. Size was %f", double(bytes.size())));
        else
        {
            // Each slot holds at most 16 bytes of text, terminated or not; an empty one ends them.
            for (size_t at = 0; at < bytes.size(); at += kAddressSlotBytes)
            {
                const char* slot = reinterpret_cast<const char*>(bytes.data() + at);
                const size_t length = strnlen(slot, kAddressSlotBytes);
                if (length == 0)
                    break;
                host.ip.emplace_back(slot, length);
            }
        }
        m_HostList.push_back(std::move(host));
    }
    SendNetworkMessageToAll(kOnMasterServerEvent, 4);
}

void MasterServerInterface::ReceiveRedirect(const netkit::Packet& packet)
{
    netkit::BitStream in(packet.data.data(), packet.length());
    in.IgnoreBytes(1);
    uint32_t master = 0, facilitator = 0;
    uint16_t masterPort = 0, facilitatorPort = 0;
    // All four values are read before anything changes, so a truncated packet leaves the current
    // addresses and flags alone.
    if (!in.Read(master) || !in.Read(masterPort) || !in.Read(facilitator) || !in.Read(facilitatorPort))
    {
        ErrorString(FormatString("Received a damaged redirect from the master server at %s", packet.systemAddress.ToString().c_str()));
        return;
    }
    // Kept because m_Address is overwritten next, and the old connection is closed by its address
    // further down.
    const netkit::SystemAddress previous = m_Address;
    // The addresses arrive with their bits inverted: 0xF5FFFFFE stands for 0x0A000001. The ports
    // are used as read.
    m_Address.binaryAddress = ~master;
    m_Address.port = masterPort;
    netkit::SystemAddress newFacilitator;
    newFacilitator.binaryAddress = ~facilitator;
    newFacilitator.port = facilitatorPort;
    m_PendingRegistration = m_PendingUpdate = m_Registered = false;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
        manager->ChangeFacilitator(newFacilitator);
    if (manager != nullptr && manager->IsServer())
    {
        manager->GetPeer().CloseConnection(previous, true);
        NetworkInfo(0, "Redirecting master server host updates to %s", m_Address.ToString().c_str());
        NetworkInfo(0, "Changing facilitator location to %s", newFacilitator.ToString().c_str());
        // Forces a full resend: the new master server does not have the row, even if it is
        // unchanged here. If the peer is not connected to the new address yet, SendHostUpdate
        // starts the connection and the registration follows on acceptance.
        m_Row.clear();
        SendHostUpdate();
        return;
    }
    NetworkInfo(0, "Redirecting master server host list queries to %s", m_Address.ToString().c_str());
    NetworkInfo(0, "Changing facilitator location to %s", newFacilitator.ToString().c_str());
    // The peer is shut down and the pending flag cleared before the query is repeated; with the
    // flag still set, QueryHostList would return without connecting to the new address.
    m_Peer->Shutdown(200);
    m_PendingQuery = false;
    QueryHostList(std::string(m_GameType));
}

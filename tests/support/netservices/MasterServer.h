#pragma once
// Header only: a stand-in of the master server on a loopback port the system picks. It keeps
// tables of rows: an update without a row identifier adds a row and answers its identifier
// (MasterServerRowId), one with an identifier replaces that row's cells; a query answers every
// row of the table (the four cells of the service's own, the row's eight, the sender's GUID), or
// ID_DATABASE_UNKNOWN_TABLE. A test may add rows of its own and send a redirect. Stepped by the
// test.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Network/MasterServerInterface.h"
#include "substitutes/netkit/Peer.h"
#include "substitutes/netkit/TableClient.h"

namespace netservices
{
class MasterServer
{
public:
    MasterServer()
    {
        m_Peer.Startup(8, 0);
        m_Peer.SetMaximumIncomingConnections(8);
    }
    uint16_t GetPort() const { return m_Peer.GetPort(); }
    int GetUpdates() const { return m_Updates; }
    int GetQueries() const { return m_Queries; }
    std::vector<netkit::TableRow>& Table(const std::string& name) { return m_Tables[name]; }
    std::vector<netkit::SystemAddress> GetConnections() const { return m_Peer.GetConnectionList(); }

    // A row as a registration makes it, with the given address cell.
    void AddRow(const std::string& table, const std::string& name, std::vector<uint8_t> addresses, double port = 25000)
    {
        netkit::TableRow row;
        row.rowId = m_NextRow++;
        row.cells = {netkit::TableCell::Number(row.rowId), netkit::TableCell::Text("service"), netkit::TableCell::Number(0),
                     netkit::TableCell::Number(0), netkit::TableCell::Number(0), netkit::TableCell::Text(name),
                     netkit::TableCell::Number(1), netkit::TableCell::Number(4), netkit::TableCell::Number(0),
                     netkit::TableCell::Bytes(std::move(addresses)), netkit::TableCell::Number(port), netkit::TableCell::Text("comment"),
                     netkit::TableCell::Text("1234")};
        m_Tables[table].push_back(std::move(row));
    }

    void Send(const netkit::SystemAddress& to, const netkit::BitStream& message)
    {
        m_Peer.Send(message, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, to, false);
    }

    void Step()
    {
        for (int i = 0; i < 64; ++i)
        {
            std::unique_ptr<netkit::Packet> packet = m_Peer.ReceiveIgnoreRPC();
            if (!packet || packet->data.empty())
                return;
            Handle(*packet);
        }
    }

private:
    void Handle(const netkit::Packet& packet)
    {
        netkit::BitStream in(packet.data.data(), packet.length());
        in.IgnoreBytes(1);
        std::string table;
        if (packet.data[0] == netkit::ID_DATABASE_UPDATE_ROW)
        {
            in.IgnoreBytes(3);
            bool hasRowId = false;
            uint32_t rowId = 0;
            netkit::NamedCells cells;
            if (!netkit::TableClient::ReadUpdate(in, table, hasRowId, rowId, cells))
                return;
            ++m_Updates;
            std::vector<netkit::TableRow>& rows = m_Tables[table];
            netkit::TableRow* row = nullptr;
            for (netkit::TableRow& existing : rows)
                if (hasRowId && existing.rowId == rowId)
                    row = &existing;
            if (row == nullptr)
            {
                rows.emplace_back();
                row = &rows.back();
                row->rowId = m_NextRow++;
                netkit::BitStream answer;
                answer.Write(uint8_t(kMasterServerRowId));
                answer.Write(row->rowId);
                Send(packet.systemAddress, answer);
            }
            row->cells = {netkit::TableCell::Number(row->rowId), netkit::TableCell::Text(packet.systemAddress.ToString()),
                          netkit::TableCell::Number(0), netkit::TableCell::Number(0)};
            for (const auto& named : cells)
                row->cells.push_back(named.second);
            row->cells.push_back(netkit::TableCell::Text(std::to_string(m_Peer.GetGuidFromSystemAddress(packet.systemAddress))));
        }
        else if (packet.data[0] == netkit::ID_DATABASE_QUERY_REQUEST)
        {
            in.IgnoreBytes(3);
            if (!netkit::TableClient::ReadTableName(in, table))
                return;
            ++m_Queries;
            netkit::BitStream answer;
            auto found = m_Tables.find(table);
            if (found == m_Tables.end())
                answer.Write(uint8_t(netkit::ID_DATABASE_UNKNOWN_TABLE));
            else
            {
                answer.Write(uint8_t(netkit::ID_DATABASE_QUERY_REPLY));
                netkit::TableClient::WriteReply(answer, found->second);
            }
            Send(packet.systemAddress, answer);
        }
    }

    netkit::Peer m_Peer;
    std::map<std::string, std::vector<netkit::TableRow>> m_Tables;
    uint32_t m_NextRow = 1;
    int m_Updates = 0;
    int m_Queries = 0;
};
} // namespace netservices

#pragma once
// The kit's table-database client: requests to a table service (query every row of a table,
// update or add a row of named cells, remove a row) and the decoding of its query reply. A reply
// comes from outside: the decoder bounds every count by the bits left and every text and byte
// cell by its limit, and fails rather than read past the end.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "substitutes/netkit/BitStream.h"

namespace netkit
{
enum TableMessageId : uint8_t
{
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
};

constexpr size_t kMaximumTableText = 4096;
constexpr size_t kMaximumTableBytes = 4096;
constexpr size_t kMaximumTableCells = 64;

struct TableCell
{
    enum Type : uint8_t
    {
        kUnset = 0,
        kNumber = 1,
        kText = 2,
        kBytes = 3,
    };
    Type type = kUnset;
    double number = 0.0;
    std::string text;
    std::vector<uint8_t> bytes;

    static TableCell Number(double v)
    {
        TableCell c;
        c.type = kNumber;
        c.number = v;
        return c;
    }
    static TableCell Text(std::string v)
    {
        TableCell c;
        c.type = kText;
        c.text = std::move(v);
        return c;
    }
    static TableCell Bytes(std::vector<uint8_t> v)
    {
        TableCell c;
        c.type = kBytes;
        c.bytes = std::move(v);
        return c;
    }
    bool operator==(const TableCell&) const = default;
};

struct TableRow
{
    uint32_t rowId = 0;
    std::vector<TableCell> cells;
};

using NamedCells = std::vector<std::pair<std::string, TableCell>>;

class TableClient
{
public:
    // Each request starts with its identifier; prefix bytes (the caller's own) follow it.
    static void WriteQuery(BitStream& out, const std::vector<uint8_t>& prefix, const std::string& table);
    static void WriteUpdate(BitStream& out, const std::vector<uint8_t>& prefix, const std::string& table, bool hasRowId,
                            uint32_t rowId, const NamedCells& cells);
    static void WriteRemove(BitStream& out, const std::string& table, uint32_t rowId);
    // The rows of a query reply, read after its identifier.
    static bool ReadReply(BitStream& in, std::vector<TableRow>& rows);
    static void WriteReply(BitStream& out, const std::vector<TableRow>& rows);
    // The service's side of the requests, after the identifier and prefix.
    static bool ReadUpdate(BitStream& in, std::string& table, bool& hasRowId, uint32_t& rowId, NamedCells& cells);
    static bool ReadTableName(BitStream& in, std::string& table);

    static void WriteCell(BitStream& out, const TableCell& cell);
    static bool ReadCell(BitStream& in, TableCell& cell);
};
}  // namespace netkit

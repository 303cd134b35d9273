/*
 * Encodes and decodes a table service's messages on a BitStream. Requests open with an identifier,
 * then the caller's prefix where there is one, the table name and a password text; the readers
 * start behind the identifier and prefix, so the caller must have consumed those. Updates and
 * replies share one cell format, a type byte plus a payload that depends on it. A reader that
 * returns false may leave its outputs partly filled.
 */
#include "substitutes/netkit/TableClient.h"
#include "substitutes/netkit/StringCompressor.h"

namespace netkit
{
namespace
{
void WriteText(BitStream& out, const std::string& text)
{
    // Longer text is cut at the same limit that ReadText enforces, so the other side accepts it.
    StringCompressor::Instance().EncodeString(text, kMaximumTableText, out);
}

bool ReadText(BitStream& in, std::string& text)
{
    return StringCompressor::Instance().DecodeString(text, kMaximumTableText, in);
}

// The table name and an empty password: the service's tables here have none.
void WriteTable(BitStream& out, const std::string& table)
{
    WriteText(out, table);
    WriteText(out, std::string());
}
}  // namespace

void TableClient::WriteCell(BitStream& out, const TableCell& cell)
{
    // An unset cell is this byte alone, which still keeps its place in a row.
    out.Write(static_cast<uint8_t>(cell.type));
    if (cell.type == TableCell::kNumber)
        out.Write(cell.number);
    else if (cell.type == TableCell::kText)
        WriteText(out, cell.text);
    else if (cell.type == TableCell::kBytes)
    {
        // ReadCell refuses a longer count, so the bytes are cut here.
        const size_t length = cell.bytes.size() < kMaximumTableBytes ? cell.bytes.size() : kMaximumTableBytes;
        out.Write(static_cast<uint16_t>(length));
        out.WriteBytes(cell.bytes.data(), length);
    }
}

bool TableClient::ReadCell(BitStream& in, TableCell& cell)
{
    // A reused cell must not keep the payload of an earlier type.
    cell = TableCell();
    uint8_t type = 0;
    if (!in.Read(type))
        return false;
    switch (type)
    {
    case TableCell::kUnset:
        return true;
    case TableCell::kNumber:
        cell.type = TableCell::kNumber;
        return in.Read(cell.number);
    case TableCell::kText:
        cell.type = TableCell::kText;
        return ReadText(in, cell.text);
    case TableCell::kBytes:
    {
        uint16_t length = 0;
        // Checked before the resize, so a damaged count cannot cause an allocation the stream does
        // not back.
        if (!in.Read(length) || length > kMaximumTableBytes || length > in.GetNumberOfUnreadBits() / 8)
            return false;
        cell.type = TableCell::kBytes;
        cell.bytes.resize(length);
        return in.ReadBytes(cell.bytes.data(), length);
    }
    default:
        return false;
    }
}

void TableClient::WriteQuery(BitStream& out, const std::vector<uint8_t>& prefix, const std::string& table)
{
    out.Write(static_cast<uint8_t>(ID_DATABASE_QUERY_REQUEST));
    out.WriteBytes(prefix.data(), prefix.size());
    WriteTable(out, table);
}

void TableClient::WriteUpdate(BitStream& out, const std::vector<uint8_t>& prefix, const std::string& table, bool hasRowId,
                              uint32_t rowId, const NamedCells& cells)
{
    out.Write(static_cast<uint8_t>(ID_DATABASE_UPDATE_ROW));
    out.WriteBytes(prefix.data(), prefix.size());
    WriteTable(out, table);
    // Update mode 1: the row is replaced, or added when it has no identifier.
    out.Write(static_cast<uint8_t>(1));
    out.WriteBit(hasRowId);
    if (hasRowId)
        out.Write(rowId);
    out.Write(static_cast<uint8_t>(cells.size()));
    for (const auto& [column, cell] : cells)
    {
        WriteText(out, column);
        WriteCell(out, cell);
    }
}

void TableClient::WriteRemove(BitStream& out, const std::string& table, uint32_t rowId)
{
    out.Write(static_cast<uint8_t>(ID_DATABASE_REMOVE_ROW));
    WriteTable(out, table);
    out.Write(rowId);
}

bool TableClient::ReadTableName(BitStream& in, std::string& table)
{
    // Read only to move the stream past it; the value is dropped.
    std::string password;
    return ReadText(in, table) && ReadText(in, password);
}

bool TableClient::ReadUpdate(BitStream& in, std::string& table, bool& hasRowId, uint32_t& rowId, NamedCells& cells)
{
    uint8_t mode = 0, count = 0;
    // Stays 0 when the update names no row; hasRowId tells that apart from a row numbered 0.
    rowId = 0;
    cells.clear();
    // Short-circuit evaluation keeps the reads in wire order, ends at the first failure and reads
    // the row identifier only when its flag is set.
    if (!ReadTableName(in, table) || !in.Read(mode) || !in.ReadBit(hasRowId) || (hasRowId && !in.Read(rowId)) || !in.Read(count) ||
        count > kMaximumTableCells)
        return false;
    for (uint8_t i = 0; i < count; ++i)
    {
        std::pair<std::string, TableCell> named;
        if (!ReadText(in, named.first) || !ReadCell(in, named.second))
            return false;
        cells.push_back(std::move(named));
    }
    return true;
}

void TableClient::WriteReply(BitStream& out, const std::vector<TableRow>& rows)
{
    out.Write(static_cast<uint32_t>(rows.size()));
    for (const TableRow& row : rows)
    {
        // Cells go out without column names, so their order in the row is all that identifies
        // them.
        out.Write(row.rowId);
        out.Write(static_cast<uint8_t>(row.cells.size()));
        for (const TableCell& cell : row.cells)
            WriteCell(out, cell);
    }
}

bool TableClient::ReadReply(BitStream& in, std::vector<TableRow>& rows)
{
    rows.clear();
    uint32_t count = 0;
    // A row takes at least its identifier and cell count: a count past that is damaged.
    if (!in.Read(count) || count > in.GetNumberOfUnreadBits() / 40)
        return false;
    // The 40 bits are a 32-bit rowId plus an 8-bit cell count: with 100 bits left, at most 100 /
    // 40 = 2 rows pass, which bounds this reservation.
    rows.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        TableRow row;
        uint8_t cells = 0;
        if (!in.Read(row.rowId) || !in.Read(cells) || cells > kMaximumTableCells)
            return false;
        row.cells.resize(cells);
        for (TableCell& cell : row.cells)
            if (!ReadCell(in, cell))
                return false;
        rows.push_back(std::move(row));
    }
    return true;
}
}  // namespace netkit

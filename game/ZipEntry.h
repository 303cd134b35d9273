#pragma once
// The save kit's ZIP layer: an archive of one entry, its data compressed with Deflate and, when
// a password is given, encrypted with the traditional PKWARE cipher. The writer streams: the
// entry's sizes and checksum follow its data in a descriptor (flag bit 3), and its local header
// carries the ZIP64 extra field for the sizes. The reader takes the archive as outside data:
// the entry's data is bounded (maxSize), must end where Deflate ends, and its CRC and sizes must
// match the descriptor; anything else raises System.IO.InvalidDataException.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "talvex/Talvex.h"

struct ZipEntryTime
{
    uint16_t dosTime;
    uint16_t dosDate;
};
// The local time now, as the archive stores it.
ZipEntryTime ZipEntry_Now();

// Appends the archive to `out`. An empty password writes the entry unencrypted.
void ZipEntry_Write(std::vector<uint8_t>& out, const std::string& entryName, const uint8_t* data, size_t size,
                    const std::string& password, ZipEntryTime time);
// The first entry's data. An encrypted entry needs the password: without one, or with a wrong
// one, the read fails before anything is inflated.
std::vector<uint8_t> ZipEntry_ReadFirst(const uint8_t* archive, size_t size, const std::string& password, size_t maxSize);

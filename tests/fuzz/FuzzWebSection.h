#pragma once
// Feeds a container's data section to a file stream as a download would: in two pieces (the
// section's first byte picks the border, where a level may be integrated), with an expected CRC
// taken from the input, then finished when all content came, else abandoned.
#include <cstddef>
#include <cstdint>
#include "Runtime/Web/WebFile.h"

inline void FuzzFeedWebSection(FileStream& stream, const uint8_t* data, size_t size, uint32_t headerSize)
{
    stream.SetExpectedCRC(size > 0 ? data[0] : 0);
    const uint8_t* section = data + headerSize;
    const size_t length = size - headerSize;
    const size_t split = length > 0 ? section[0] % (length + 1) : 0;
    stream.Process(section, split);
    stream.ReadDirectoryFromBlocks(true);
    stream.Process(section + split, length - split);
    if (stream.GetProcessedSize() == stream.GetTotalSize())
        stream.Finish();
    else
        stream.Abort();
}

// The web-file container: header, directory and both memory streams, fed in two pieces.
#include <cstddef>
#include <cstdint>
#include <memory>
#include "Runtime/Web/WebFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Declared sizes are outside input: keep what one run may allocate small.
    FileStream::SetMemoryLimit(16 << 20);
    WebFileHeader header;
    if (ParseWebFileHeader(header, data, data + size) != kWebFileHeaderComplete || header.headerSize > size)
        return 0;
    std::unique_ptr<FileStream> stream;
    if (header.compressed)
        stream.reset(new CompressedFileStreamMemory());
    else if (header.completeFileSize >= header.headerSize)
        stream.reset(new UncompressedFileStream(header.completeFileSize - header.headerSize));
    else
        return 0;
    stream->SetExpectedCRC(size > 0 ? data[0] : 0);
    const uint8_t* section = data + header.headerSize;
    const size_t length = size - header.headerSize;
    const size_t split = length > 0 ? section[0] % (length + 1) : 0;
    stream->Process(section, split);
    stream->ReadDirectoryFromBlocks(true);
    stream->Process(section + split, length - split);
    if (stream->GetProcessedSize() == stream->GetTotalSize())
        stream->Finish();
    else
        stream->Abort();
    return 0;
}

// The web-file container: header, directory and both memory streams, fed in two pieces.
#include <cstddef>
#include <cstdint>
#include <memory>
#include "Runtime/Web/WebFile.h"
#include "tests/fuzz/FuzzWebSection.h"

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
    FuzzFeedWebSection(*stream, data, size, header.headerSize);
    return 0;
}

// Web streams: the fuzzed bytes are fed in pieces of fuzzed sizes through the chunk queue to
// the worker, which parses the container header and unpacks the data section; integration
// then reads the directory.
#include <cstddef>
#include <cstdint>
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Web/WebFile.h"
#include "Runtime/Web/WebStream.h"

// The engine's memory is set up on the main thread, as the player does before anything
// starts a thread: the first thread to set it up is taken as the main thread, and the
// worker's exit would then take the allocators down with it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Declared sizes are outside input: keep what one run may allocate small.
    FileStream::SetMemoryLimit(16 << 20);
    if (size < 2)
        return 0;
    // The first two bytes choose the piece size (1 to 64 KiB) and the expected CRC.
    const size_t piece = (size_t(data[0]) << 8 | data[1]) + 1;
    const uint32_t crc = data[1] & 1 ? uint32_t(data[0]) * 0x01000193u : 0;
    data += 2;
    size -= 2;
    WebStream* stream = new WebStream(nullptr, 0, crc);
    stream->Retain();
    size_t at = 0;
    while (at < size)
    {
        const size_t length = size - at < piece ? size - at : piece;
        stream->Feed(data + at, length, false);
        at += length;
        stream->Integrate();
    }
    stream->Feed(nullptr, 0, true);
    stream->StopAndIntegrate();
    stream->IsDone();
    stream->GetDeclaredSize();
    stream->GetError();
    stream->GetDirectory();
    stream->Release();
    return 0;
}

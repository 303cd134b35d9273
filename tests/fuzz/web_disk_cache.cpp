// The disk cache's file streams: a container's data section, fed in two pieces, is written
// file by file into a temporary cache folder and moved into the cache.
#include <stdlib.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WebFile.h"
#include "Runtime/Web/WebStream.h"
#include "tests/fuzz/FuzzWebSection.h"
#include "platform/ios/PlatformPaths.h"

namespace
{
std::string s_FuzzDiskCacheFolder;

void FuzzDiskCacheRemoveFolder()
{
    ResetCachingManagerForTests();
    DeleteFileOrDirectory(s_FuzzDiskCacheFolder);
}

bool FuzzDiskCacheSetUp()
{
    char pattern[] = "/tmp/kyrel-fuzz-webcache-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr)
        return false;
    s_FuzzDiskCacheFolder = folder;
    atexit(&FuzzDiskCacheRemoveFolder);
    SetLibraryPath(folder);
    if (GetCachingManager() != nullptr && GetCachingManager()->GetCurrentCache() != nullptr)
        GetCachingManager()->GetCurrentCache()->WaitForScan();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = FuzzDiskCacheSetUp();
    if (!ready)
        return 0;
    FileStream::SetMemoryLimit(16 << 20);
    WebFileHeader header;
    if (ParseWebFileHeader(header, data, data + size) != kWebFileHeaderComplete || header.headerSize > size)
        return 0;
    if (!header.compressed && header.completeFileSize < header.headerSize)
        return 0;
    const uint64_t expected = header.compressed ? 0 : uint64_t(header.completeFileSize) - header.headerSize;
    // A few names, so that copies replace each other and the cache stays small.
    const std::string url = "http://127.0.0.1/fuzz" + std::to_string(size % 3) + ".kyrel";
    std::unique_ptr<FileStream> stream(CreateDiskCacheFileStream(header.compressed, url, int(size % 2), expected));
    if (stream == nullptr)
        return 0;
    FuzzFeedWebSection(*stream, data, size, header.headerSize);
    return 0;
}

// The disk-cache file streams.
#include "Runtime/Web/WebStream.h"

FileStream* CreateDiskCacheFileStream(bool, const std::string&, int, uint64_t) { return nullptr; }

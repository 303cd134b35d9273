#pragma once
// The scripts' MD5 digest, as System.Security.Cryptography.MD5 offers it to managed code.
#include "platform/ios/web/Bindings/DigestCalls.h"
#include "talvex/Talvex.h"

namespace KyrelEngine
{
// The 16 bytes of the MD5 digest (RFC 1321) of the bytes.
TalvexArrayOf<uint8_t>* MD5_ComputeHash(TalvexArrayOf<uint8_t>* buffer);
} // namespace KyrelEngine

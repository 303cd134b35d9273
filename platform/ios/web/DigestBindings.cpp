// The engine side of the scripts' MD5 digest (platform/ios/web/Bindings/DigestCalls.h).
#include "platform/ios/web/Bindings/DigestCalls.h"
#include "platform/ios/web/iPhoneWWW.h"
#include "talvex/TalvexChecked.h"
#include "talvex/corlib/Exceptions.h"

namespace
{
// The 16 bytes of the digest of the whole array.
TalvexArray* System_Security_Cryptography_MD5_ComputeHash(TalvexArray* buffer)
{
    if (buffer == nullptr)
        TalvexRaiseArgumentNull("buffer");
    auto* bytes = static_cast<TalvexArrayOf<uint8_t>*>(buffer);
    uint8_t digest[16];
    if (!ComputeMD5(bytes->Elements(), size_t(bytes->length), digest))
        TalvexRaiseInvalidOperation("The digest could not be computed.");
    TalvexArrayOf<uint8_t>* result = TalvexArrayNewOf<uint8_t>(16);
    for (int i = 0; i < 16; ++i)
        TalvexArraySet(result, i, digest[i]);
    return result;
}
} // namespace

TALVEX_ICALL_BIND(SYSTEM_MD5_INTERNAL_CALLS)

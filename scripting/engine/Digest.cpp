/*
 * Registers the MD5 class under mscorlib's name for the script runtime and passes its ComputeHash
 * straight to the platform's internal call, with no check of the buffer here.
 */
#include "scripting/engine/Digest.h"

namespace KyrelEngine
{
struct MD5 : TalvexObject { TALVEX_OBJECT(MD5); };

TalvexArrayOf<uint8_t>* MD5_ComputeHash(TalvexArrayOf<uint8_t>* buffer)
{
    return static_cast<TalvexArrayOf<uint8_t>*>(TalvexICall::System_Security_Cryptography_MD5::ComputeHash(buffer));
}

TALVEX_CLASS(MD5, TalvexObject, "mscorlib", "System.Security.Cryptography", "MD5", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_STATIC_METHOD("ComputeHash", MD5_ComputeHash, kTalvexMethodPublic);
}
} // namespace KyrelEngine

#pragma once
// The internal call of the scripts' MD5 digest (System.Security.Cryptography.MD5), bound by
// platform/ios/web/DigestBindings.cpp over the web area's digest. Conventions as in
// Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include "talvex/calls/TalvexCallLists.h"

#define SYSTEM_MD5_INTERNAL_CALLS(CALL) \
    CALL(System_Security_Cryptography_MD5, "System.Security.Cryptography.MD5", ComputeHash, TalvexArray*, (TalvexArray*))
TALVEX_ICALL_DECLARE(SYSTEM_MD5_INTERNAL_CALLS)

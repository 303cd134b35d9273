#pragma once
// The animator's internal calls, registered when the Animator class starts up.
#include <cstdint>

struct TalvexString;

void RegisterAnimatorInternalCalls();
// A script's name as the animator keys it: the CRC-32 of its UTF-8 bytes as a signed value;
// 0 for null and for the empty string.
int32_t AnimatorScriptNameHash(const TalvexString* name);

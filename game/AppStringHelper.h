#pragma once
// AppStringHelper: the application's strings by platform (its name and its web addresses),
// downloaded once per run: a text resource holds the address of a key-value text
// (HashtableHelper's form). Until the table arrives, and for a key it lacks, a string is empty.
#include "game/HashtableHelper.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexCoroutine.h"

struct AppStringHelperStatics
{
    StringTable* LoadedData;   // null until the download finished
    bool _init;
};

// Runs the download on: a hidden object kept across scene loads.
struct AppStringLoader : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(AppStringLoader);
};

// The resource that holds the strings' address.
extern const char* const kAppStringAddressResource;

void AppStringHelper_init();
TalvexCoroutine AppStringHelper_load();
// The value of one key of the table (empty until it arrives or when it lacks the key).
TalvexString* AppStringHelper_Text(const char* key);
// The variant of a string for the platform code: the iOS player's (8), the Android player's
// (11; the alternative store's on such a device), else empty.
TalvexString* AppStringHelper_ForPlatform(int32_t platform, const char* iosKey, const char* androidKey, const char* altStoreKey);
TalvexString* AppStringHelper_get_AppName();
TalvexString* AppStringHelper_get_ReviewURL();
TalvexString* AppStringHelper_get_RecommendURL();
TalvexString* AppStringHelper_get_CompanyURL();

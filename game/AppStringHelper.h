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

struct AppStringHelper : TalvexObject
{
    static void init();
    static TalvexCoroutine load();
    // The value of one key of the table (empty until it arrives or when it lacks the key).
    static TalvexString* Text(const char* key);
    // The variant of a string for the platform code: the iOS player's (8), the Android player's
    // (11; the alternative store's on such a device), else empty.
    static TalvexString* ForPlatform(int32_t platform, const char* iosKey, const char* androidKey, const char* altStoreKey);
    static TalvexString* AppName();
    static TalvexString* ReviewURL();
    static TalvexString* RecommendURL();
    static TalvexString* CompanyURL();

    TALVEX_OBJECT(AppStringHelper);

private:
    static AppStringHelperStatics* Statics();
    // The variant of a string for the platform the game runs on.
    static TalvexString* ForThisPlatform(const char* iosKey, const char* androidKey, const char* altStoreKey);
};

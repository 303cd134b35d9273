#pragma once
// The server information: at every room start the controller fetches a small JSON array of
// records (platform, application version, a switch) and keeps the first record for this
// platform and version in Main.AppInfo; until then, and when none matches, the empty record
// (switch 0: adverts and the review reward off). The server's address is a setting (the build's
// KYREL_GAME_INFO_URL); only https addresses are asked, and without one nothing is.
#include <cstddef>
#include "talvex/Talvex.h"
#include "talvex/TalvexCoroutine.h"

struct Main;
struct ServerInfoStatics;

struct InfoData : TalvexObject
{
    int32_t dispad;       // 1: the features are on for this platform and version
    TalvexString* appver;
    TalvexString* os;
TALVEX_UNLISTED:
    static ServerInfoStatics* Statics();
    TALVEX_MORE;
    TALVEX_STATICS(ServerInfoStatics);
    TALVEX_OBJECT(InfoData);
};

struct ServerInfoStatics
{
    TalvexString* baseAddress;   // the query text the time value follows is part of it
};
// The platform name the records are matched by.
extern const char* const kServerInfoPlatform;
// The longest answer read (a larger one is ignored: features off).
constexpr size_t kServerInfoMaxBytes = 64 * 1024;

// The records of a document; System.FormatException when it is not an array of such objects.
TalvexArrayOf<InfoData*>* ServerInfo_Read(const char* text, size_t length);
// The first record of the platform and version (ordinal comparison), or null.
InfoData* ServerInfo_Match(TalvexArrayOf<InfoData*>* records, TalvexString* os, TalvexString* version);
TalvexCoroutine Main_downloadInfoData(Main* self);

struct IPhoneBundleVersionManager : TalvexObject
{
    // The running application's bundle version (the host layer's native entry).
    static TalvexString* GetAppVersionName();
    TALVEX_OBJECT(IPhoneBundleVersionManager);

private:
TALVEX_PRIVATE:
    static TalvexString* GetVersionName_();
};

#include "game/ServerInfo.h"
#include "game/JsonRecords.h"
#include "game/Main.h"
#include "game/TimeHelper.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"
#include <cstdlib>

#ifndef KYREL_GAME_INFO_URL
#define KYREL_GAME_INFO_URL ""
#endif

// The host layer's bundle version: a malloc'ed copy the caller frees.
extern "C" char* GetVersionName_();

const char* const kServerInfoPlatform = "iOS";

namespace
{
namespace KE = KyrelEngine;

void ServerInfo_cctor()
{
    ServerInfo_Statics()->baseAddress = TalvexStringNew(KYREL_GAME_INFO_URL);
}

bool ServerInfo_IsHttps(TalvexString* address)
{
    return address != nullptr && TalvexStringToUtf8(address).rfind("https://", 0) == 0 && TalvexStringLength(address) > 8;
}

TalvexString* IPhoneBundleVersionManager_GetVersionName_()
{
    char* native = GetVersionName_();
    TalvexString* version = TalvexStringNew(native != nullptr ? native : "");
    free(native);
    return version;
}
} // namespace

ServerInfoStatics* ServerInfo_Statics()
{
    return TalvexStaticsOf<ServerInfoStatics, InfoData>();
}

TalvexArrayOf<InfoData*>* ServerInfo_Read(const char* text, size_t length)
{
    return static_cast<TalvexArrayOf<InfoData*>*>(JsonRecords_Read(TalvexClassOf<InfoData>(), text, length));
}

InfoData* ServerInfo_Match(TalvexArrayOf<InfoData*>* records, TalvexString* os, TalvexString* version)
{
    for (uintptr_t i = 0; i < records->length; ++i)
    {
        InfoData* record = TalvexArrayGet(records, intptr_t(i));
        if (record != nullptr && TalvexString_Equals(record->os, os) && TalvexString_Equals(record->appver, version))
            return record;
    }
    return nullptr;
}

TalvexString* IPhoneBundleVersionManager_GetAppVersionName()
{
    return IPhoneBundleVersionManager_GetVersionName_();
}

TalvexCoroutine Main_downloadInfoData(Main*)
{
    TalvexString* base = ServerInfo_Statics()->baseAddress;
    if (!ServerInfo_IsHttps(base))
    {
        KE::Debug::Log("Main: no https information server is configured; adverts and the review reward stay off");
        co_return;
    }
    KE::WWW* request = KE::WWW::New(TalvexStr(base, TimeHelper_TickSec()));
    // Resumes once the request has finished, failed or run into the engine's limits.
    co_yield request;
    TalvexString* error = request->error();
    TalvexArrayOf<uint8_t>* bytes = request->bytes();
    TalvexString* text = request->text();
    request->Dispose();
    if (error != nullptr && TalvexStringLength(error) > 0)
    {
        KE::Debug::Log(TalvexStr("Main: the information download failed: ", error));
        co_return;
    }
    if (bytes == nullptr || bytes->length > kServerInfoMaxBytes)
    {
        KE::Debug::Log("Main: the information is too large; ignored");
        co_return;
    }
    KE::Debug::Log(text);
    TalvexArrayOf<InfoData*>* records = nullptr;
    try
    {
        records = ServerInfo_Read(reinterpret_cast<const char*>(bytes->Elements()), bytes->length);
    }
    catch (const TalvexExceptionWrapper&)
    {
        KE::Debug::Log("Main: the information could not be read; adverts and the review reward stay off");
        co_return;
    }
    TalvexString* version = IPhoneBundleVersionManager_GetAppVersionName();
    InfoData* match = ServerInfo_Match(records, TalvexStringNew(kServerInfoPlatform), version);
    if (match != nullptr)
        Main_Statics()->AppInfo = match;
    KE::Debug::Log(TalvexStr("Main: application version ", version));
}

struct IPhoneBundleVersionManager : TalvexObject { TALVEX_OBJECT(IPhoneBundleVersionManager); };

TALVEX_CLASS(InfoData, TalvexObject, "Assembly-CSharp", "", "InfoData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(dispad, kTalvexFieldPublic);
    TALVEX_FIELD(appver, kTalvexFieldPublic);
    TALVEX_FIELD(os, kTalvexFieldPublic);
    TALVEX_STATIC_FIELDS(ServerInfoStatics);
    TALVEX_STATIC_FIELD(ServerInfoStatics, baseAddress, kTalvexFieldPublic);
    TALVEX_STATIC_CONSTRUCTOR(ServerInfo_cctor);
}

TALVEX_CLASS(IPhoneBundleVersionManager, TalvexObject, "Assembly-CSharp", "", "IPhoneBundleVersionManager", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("GetAppVersionName", IPhoneBundleVersionManager_GetAppVersionName, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetVersionName_", IPhoneBundleVersionManager_GetVersionName_, kTalvexMethodPrivate);
}

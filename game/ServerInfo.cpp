/*
 * Downloads the server's records in a coroutine and puts the one that fits this application into
 * Main's shared statics. The base address comes from InfoData's static constructor and has to pass
 * the https check before a request is made. The answer then goes through an error check, a size
 * check and the JSON reader, and a failure at one of these ends the coroutine with AppInfo
 * untouched. What was read is compared with the platform name and the bundle version.
 */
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
    InfoData::Statics()->baseAddress = TalvexStringNew(KYREL_GAME_INFO_URL);
}

bool ServerInfo_IsHttps(TalvexString* address)
{
    return address != nullptr && TalvexStringToUtf8(address).rfind("https://", 0) == 0 && address->Length() > 8;
}
} // namespace

TalvexString* IPhoneBundleVersionManager::GetVersionName_()
{
    // The native buffer is freed only after the string has been built from it; a null result
    // becomes an empty version.
    char* native = ::GetVersionName_();
    TalvexString* version = TalvexStringNew(native != nullptr ? native : "");
    free(native);
    return version;
}

ServerInfoStatics* InfoData::Statics()
{
    return TalvexStaticsOf<ServerInfoStatics, InfoData>();
}

TalvexArrayOf<InfoData*>* ServerInfo_Read(const char* text, size_t length)
{
    return static_cast<TalvexArrayOf<InfoData*>*>(JsonRecords_Read(TalvexClassOf<InfoData>(), text, length));
}

InfoData* ServerInfo_Match(TalvexArrayOf<InfoData*>* records, TalvexString* os, TalvexString* version)
{
    // Null entries are skipped, and with duplicates the earliest in the array wins.
    for (InfoData* record : TalvexEach(records))
    {
        if (record != nullptr && TalvexString_Equals(record->os, os) && TalvexString_Equals(record->appver, version))
            return record;
    }
    return nullptr;
}

TalvexString* IPhoneBundleVersionManager::GetAppVersionName()
{
    return GetVersionName_();
}

TalvexCoroutine Main_downloadInfoData(Main*)
{
    TalvexString* base = InfoData::Statics()->baseAddress;
    if (!ServerInfo_IsHttps(base))
    {
        KE::Debug::Log("Main: no https information server is configured; adverts and the review reward stay off");
        co_return;
    }
    KE::WWW* request = KE::WWW::New(TalvexStr(base, TimeHelper::TickSec()));
    // Resumes once the request has finished, failed or run into the engine's limits.
    co_yield request;
    // Everything needed is taken from the request before Dispose, as it is not touched afterwards.
    TalvexString* error = request->error();
    TalvexArrayOf<uint8_t>* bytes = request->bytes();
    TalvexString* text = request->text();
    request->Dispose();
    if (error != nullptr && error->Length() > 0)
    {
        KE::Debug::Log(TalvexStr("Main: the information download failed: ", error));
        co_return;
    }
    // Tested before parsing: 65536 bytes still pass, 65537 do not.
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
    TalvexString* version = IPhoneBundleVersionManager::GetAppVersionName();
    InfoData* match = ServerInfo_Match(records, TalvexStringNew(kServerInfoPlatform), version);
    // Without a match the previous AppInfo stays in place.
    if (match != nullptr)
        Main::Statics()->AppInfo = match;
    KE::Debug::Log(TalvexStr("Main: application version ", version));
}

#include "ServerInfo.talvex.h"

TALVEX_MORE_OF(InfoData)
{
    TALVEX_STATIC_CONSTRUCTOR(ServerInfo_cctor);
}

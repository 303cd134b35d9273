/*
 * Looks strings up by key in a table that is downloaded in the background. Lookups by key end in
 * Text, which calls init; the first call starts load as a coroutine on an AppStringLoader object,
 * and load stores the parsed table in the shared statics. The platform lookups pass through
 * ForPlatform, which picks the key. Callers never wait for the download: they get an empty string
 * while LoadedData is null and have to ask again later.
 */
#include "game/AppStringHelper.h"
#include "game/DeviceHelper.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/String.h"

namespace KE = KyrelEngine;

const char* const kAppStringAddressResource = "AppStringAddress";

AppStringHelperStatics* AppStringHelper::Statics()
{
    return TalvexStaticsOf<AppStringHelperStatics, AppStringHelper>();
}

TalvexString* AppStringHelper::ForThisPlatform(const char* iosKey, const char* androidKey, const char* altStoreKey)
{
    return ForPlatform(int32_t(KE::Application::platform()), iosKey, androidKey, altStoreKey);
}

// The addresses by platform, registered as static properties (nothing here calls them).
#define APP_STRING_ADDRESSES(X) \
    X(AppSiteURL) \
    X(TwitterURL) \
    X(FacebookURL) \
    X(IOSReviewURL) \
    X(AndroidReviewURL) \
    X(AltStoreReviewURL) \
    X(IOSRecommendURL) \
    X(AndroidRecommendURL) \
    X(AltStoreRecommendURL) \
    X(IOSCompanyURL) \
    X(AndroidCompanyURL) \
    X(AltStoreCompanyURL)
namespace
{
// The name serves as the getter's suffix and, turned into a string, as the key: AppSiteURL gives
// AppStringHelper_get_AppSiteURL, which looks up "AppSiteURL".
#define APP_STRING_PROPERTY(Name) \
    TalvexString* AppStringHelper_get_##Name() { return AppStringHelper::Text(#Name); }
APP_STRING_ADDRESSES(APP_STRING_PROPERTY)
#undef APP_STRING_PROPERTY
} // namespace

void AppStringHelper::init()
{
    AppStringHelperStatics* statics = Statics();
    if (statics->_init)
        return;
    // Set before the coroutine starts, so lookups made while the text is on its way don't start a
    // second download. It stays set after a failed load too: one attempt per run.
    statics->_init = true;
    auto runner = KE::GameObject::New("AppStringHelper");
    KE::Object::DontDestroyOnLoad(runner);
    auto loader = runner->AddComponent<AppStringLoader>();
    // A coroutine needs a behaviour to run on and the methods here are static, so the loader
    // supplies one; keeping its object lets the download outlast a scene change.
    loader->StartCoroutine(TALVEX_CALL(AppStringHelper::load)());
}

TalvexCoroutine AppStringHelper::load()
{
    KE::TextAsset* address = KE::Resources_Load<KE::TextAsset>(TalvexStringNew(kAppStringAddressResource));
    // Without the resource LoadedData stays null, and Text goes on answering with an empty string.
    if (!KE::Alive(address))
        co_return;
    auto request = KE::WWW::New(KE::TextAsset_ToString(address));
    co_yield request;
    auto error = request->error();
    // After an error an empty text is parsed, not whatever body came back.
    TalvexString* text = TalvexString::IsNullOrEmpty(error) ? request->text() : TalvexString::Empty();
    Statics()->LoadedData = HashtableHelper::ParseStrToTable(text, u'}', u'{');
}

// On platform 11 the store decides the key: ReviewURL asks for AltStoreReviewURL on an alternative
// store device and for AndroidReviewURL otherwise.
TalvexString* AppStringHelper::ForPlatform(int32_t platform, const char* iosKey, const char* androidKey, const char* altStoreKey)
{
    switch (platform)
    {
    case KE::IPhonePlayer: return Text(iosKey);
    case KE::Platform11: return Text(DeviceHelper::IsAltStore() ? altStoreKey : androidKey);
    default: return TalvexString::Empty();
    }
}

TalvexString* AppStringHelper::Text(const char* key)
{
    init();
    TalvexString* value = nullptr;
    StringTable* table = Statics()->LoadedData;
    if (table != nullptr && table->TryGetValue(key, value))
        return value;
    return TalvexString::Empty();
}

TalvexString* AppStringHelper::AppName() { return Text("AppName"); }
TalvexString* AppStringHelper::ReviewURL() { return ForThisPlatform("IOSReviewURL", "AndroidReviewURL", "AltStoreReviewURL"); }
TalvexString* AppStringHelper::RecommendURL() { return ForThisPlatform("IOSRecommendURL", "AndroidRecommendURL", "AltStoreRecommendURL"); }
TalvexString* AppStringHelper::CompanyURL() { return ForThisPlatform("IOSCompanyURL", "AndroidCompanyURL", "AltStoreCompanyURL"); }

#include "AppStringHelper.talvex.h"

TALVEX_SCRIPT_CLASS(AppStringHelper, TalvexObject)
{
    TALVEX_STATIC_FIELDS(AppStringHelperStatics);
    TALVEX_STATIC_FIELD(AppStringHelperStatics, LoadedData, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(AppStringHelperStatics, _init, kTalvexFieldPrivate);
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, init);
    TALVEX_STATIC_METHODS(kTalvexMethodPrivate, load);
    TALVEX_STATIC_METHOD("get_AppName", AppStringHelper::AppName, kTalvexMethodPublic);
#define APP_STRING_REGISTER(Name) TALVEX_STATIC_METHOD("get_" #Name, AppStringHelper_get_##Name, kTalvexMethodPublic);
    APP_STRING_ADDRESSES(APP_STRING_REGISTER)
#undef APP_STRING_REGISTER
    TALVEX_STATIC_METHOD("get_ReviewURL", AppStringHelper::ReviewURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_RecommendURL", AppStringHelper::RecommendURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_CompanyURL", AppStringHelper::CompanyURL, kTalvexMethodPublic);
}

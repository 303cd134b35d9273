#include "game/AppStringHelper.h"
#include "game/DeviceHelper.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/String.h"

namespace KE = KyrelEngine;

struct AppStringHelper : TalvexObject { TALVEX_OBJECT(AppStringHelper); };

const char* const kAppStringAddressResource = "AppStringAddress";

namespace
{
AppStringHelperStatics* AppStringHelperStaticsOf()
{
    return TalvexStaticsOf<AppStringHelperStatics, AppStringHelper>();
}

// The variant of a string for the platform the game runs on.
TalvexString* AppStringHelper_ForThisPlatform(const char* iosKey, const char* androidKey, const char* altStoreKey)
{
    return AppStringHelper_ForPlatform(int32_t(KE::Application::platform()), iosKey, androidKey, altStoreKey);
}

#define APP_STRING_PROPERTY(Name) \
    TalvexString* AppStringHelper_get_##Name() { return AppStringHelper_Text(#Name); }
APP_STRING_PROPERTY(AppSiteURL)
APP_STRING_PROPERTY(TwitterURL)
APP_STRING_PROPERTY(FacebookURL)
APP_STRING_PROPERTY(IOSReviewURL)
APP_STRING_PROPERTY(AndroidReviewURL)
APP_STRING_PROPERTY(AltStoreReviewURL)
APP_STRING_PROPERTY(IOSRecommendURL)
APP_STRING_PROPERTY(AndroidRecommendURL)
APP_STRING_PROPERTY(AltStoreRecommendURL)
APP_STRING_PROPERTY(IOSCompanyURL)
APP_STRING_PROPERTY(AndroidCompanyURL)
APP_STRING_PROPERTY(AltStoreCompanyURL)
#undef APP_STRING_PROPERTY
} // namespace

void AppStringHelper_init()
{
    AppStringHelperStatics* statics = AppStringHelperStaticsOf();
    if (statics->_init)
        return;
    statics->_init = true;
    auto runner = KE::GameObject::New("AppStringHelper");
    KE::Object::DontDestroyOnLoad(runner);
    auto loader = runner->AddComponent<AppStringLoader>();
    loader->StartCoroutine_Auto(TALVEX_CALL(AppStringHelper_load)().GetEnumerator());
}

TalvexCoroutine AppStringHelper_load()
{
    KyrelEngine::TextAsset* address = KE::Resources_Load<KyrelEngine::TextAsset>(TalvexStringNew(kAppStringAddressResource));
    if (!KyrelEngine::Object_op_Implicit(address))
        co_return;
    auto request = KE::WWW::New(KyrelEngine::TextAsset_ToString(address));
    co_yield request;
    auto error = request->error();
    TalvexString* text = error == nullptr || TalvexStringLength(error) == 0 ? request->text().Get() : TalvexString_Empty();
    AppStringHelperStaticsOf()->LoadedData = HashtableHelper_ParseStrToTable(text, u'}', u'{');
}

TalvexString* AppStringHelper_ForPlatform(int32_t platform, const char* iosKey, const char* androidKey, const char* altStoreKey)
{
    switch (platform)
    {
    case KyrelEngine::IPhonePlayer: return AppStringHelper_Text(iosKey);
    case KyrelEngine::Platform11: return AppStringHelper_Text(DeviceHelper_get_IsAltStore() ? altStoreKey : androidKey);
    default: return TalvexString_Empty();
    }
}

TalvexString* AppStringHelper_Text(const char* key)
{
    AppStringHelper_init();
    TalvexString* value = nullptr;
    StringTable* table = AppStringHelperStaticsOf()->LoadedData;
    if (table != nullptr && TalvexDictionary_TryGetValue(table, TalvexStringNew(key), value))
        return value;
    return TalvexString_Empty();
}

TalvexString* AppStringHelper_get_AppName() { return AppStringHelper_Text("AppName"); }
TalvexString* AppStringHelper_get_ReviewURL() { return AppStringHelper_ForThisPlatform("IOSReviewURL", "AndroidReviewURL", "AltStoreReviewURL"); }
TalvexString* AppStringHelper_get_RecommendURL() { return AppStringHelper_ForThisPlatform("IOSRecommendURL", "AndroidRecommendURL", "AltStoreRecommendURL"); }
TalvexString* AppStringHelper_get_CompanyURL() { return AppStringHelper_ForThisPlatform("IOSCompanyURL", "AndroidCompanyURL", "AltStoreCompanyURL"); }

TALVEX_CLASS(AppStringLoader, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "AppStringLoader", kTalvexTypeAttrPublic)
{
}

TALVEX_CLASS(AppStringHelper, TalvexObject, "Assembly-CSharp", "", "AppStringHelper", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(AppStringHelperStatics);
    TALVEX_STATIC_FIELD(AppStringHelperStatics, LoadedData, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(AppStringHelperStatics, _init, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("init", AppStringHelper_init, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("load", AppStringHelper_load, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("get_AppName", AppStringHelper_get_AppName, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_AppSiteURL", AppStringHelper_get_AppSiteURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_TwitterURL", AppStringHelper_get_TwitterURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_FacebookURL", AppStringHelper_get_FacebookURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_IOSReviewURL", AppStringHelper_get_IOSReviewURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_AndroidReviewURL", AppStringHelper_get_AndroidReviewURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_AltStoreReviewURL", AppStringHelper_get_AltStoreReviewURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_IOSRecommendURL", AppStringHelper_get_IOSRecommendURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_AndroidRecommendURL", AppStringHelper_get_AndroidRecommendURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_AltStoreRecommendURL", AppStringHelper_get_AltStoreRecommendURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_IOSCompanyURL", AppStringHelper_get_IOSCompanyURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_AndroidCompanyURL", AppStringHelper_get_AndroidCompanyURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_AltStoreCompanyURL", AppStringHelper_get_AltStoreCompanyURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_ReviewURL", AppStringHelper_get_ReviewURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_RecommendURL", AppStringHelper_get_RecommendURL, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_CompanyURL", AppStringHelper_get_CompanyURL, kTalvexMethodPublic);
}

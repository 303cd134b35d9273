#include "game/Adverts.h"
#include "game/Main.h"
#include "game/ServerInfo.h"
#include "game/UserData.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

// The host layer's banner holder (platform invokes of the native plugin).
extern "C" {
void installAdMobIOS_(const char* unitID, int position);
void addTestDeviceIDIOS_(const char* deviceID);
void showAdIOS_();
void hideAdIOS_();
void refreshAdIOS_();
void releaseAdMobIOS_();
bool isIpadAdMob_();
}

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kAndroidPlatform = 11;
int s_Shown = 0;
int s_Made = 0;

void Adverts_Log(const char* text, TalvexString* more = nullptr)
{
    TalvexString* line = TalvexStringNew(text);
    KE::Debug_Log(more != nullptr ? TalvexString_Concat(line, more) : line);
}

bool Adverts_Japanese()
{
    return KE::Application_get_systemLanguage() == KE::Japanese;
}

void Adverts_Raise(TalvexAction* handlers)
{
    if (handlers != nullptr)
        TalvexAction_Invoke(handlers);
}

TalvexAction* Adverts_Handler(TalvexObject* target, const TalvexClass* klass, const char* method)
{
    return TalvexCast<TalvexAction>(TalvexDelegateNew(TalvexClassOf<TalvexAction>(), target, TalvexClassGetMethodFromName(klass, method, 0)));
}

bool Adverts_InfoAllows()
{
    InfoData* info = Main_Statics()->AppInfo;
    return info != nullptr && info->dispad == 1;
}

// A new interstitial of the unit with the holder's six handlers, loading.
template<typename Holder>
InterstitialAd* Adverts_LoadInterstitial(Holder* self)
{
    const TalvexClass* klass = TalvexClassOf<Holder>();
    InterstitialAd* ad = InterstitialAd_New(self->adUnitId);
    ad->AdLoaded = Adverts_Handler(self, klass, "HandleInterstitialLoaded");
    ad->AdFailedToLoad = TalvexCast<AdFailedHandler>(TalvexDelegateNew(TalvexClassOf<AdFailedHandler>(), self,
                                                                       TalvexClassGetMethodFromName(klass, "HandleInterstitialFailedToLoad", 1)));
    ad->AdOpened = Adverts_Handler(self, klass, "HandleInterstitialOpened");
    ad->AdClosing = Adverts_Handler(self, klass, "HandleInterstitialClosing");
    ad->AdClosed = Adverts_Handler(self, klass, "HandleInterstitialClosed");
    ad->AdLeftApplication = Adverts_Handler(self, klass, "HandleInterstitialLeftApplication");
    InterstitialAd_LoadAd(ad, AdRequestBuilder_Build(AdRequestBuilder_New()));
    return ad;
}

void Adverts_Loaded(KE::TalvexBehaviour*) { Adverts_Log("Ads: interstitial loaded"); }
void Adverts_Failed(KE::TalvexBehaviour*, TalvexString* message) { Adverts_Log("Ads: interstitial failed to load: ", message); }
void Adverts_Opened(KE::TalvexBehaviour*) { Adverts_Log("Ads: interstitial opened"); }
void Adverts_Closing(KE::TalvexBehaviour*) { Adverts_Log("Ads: interstitial closing"); }
void Adverts_LeftApplication(KE::TalvexBehaviour*) { Adverts_Log("Ads: interstitial left the application"); }
void AdmobInterstitial_Closed(AdmobInterstitial* self)
{
    Adverts_Log("Ads: interstitial closed");
    AdmobInterstitial_loadAdmob(self);
}
void OnClickAds_Closed(OnClickAds* self)
{
    Adverts_Log("Ads: interstitial closed");
    self->admobAd = Adverts_LoadInterstitial(self);
}
void Adverts_Nothing(KE::TalvexBehaviour*) {}
} // namespace

// ---- Stand-ins of the networks' managed plugins ----
AdRequestBuilder* AdRequestBuilder_New()
{
    return TalvexNew<AdRequestBuilder>(TalvexClassOf<AdRequestBuilder>());
}

AdRequest* AdRequestBuilder_Build(AdRequestBuilder*)
{
    return TalvexNew<AdRequest>(TalvexClassOf<AdRequest>());
}

InterstitialAd* InterstitialAd_New(TalvexString* adUnitId)
{
    InterstitialAd* ad = TalvexNew<InterstitialAd>(TalvexClassOf<InterstitialAd>());
    ad->adUnitId = adUnitId;
    ++s_Made;
    return ad;
}

void InterstitialAd_LoadAd(InterstitialAd* self, AdRequest*)
{
    self->loaded = true;
    Adverts_Raise(self->AdLoaded);
}

bool InterstitialAd_IsLoaded(InterstitialAd* self)
{
    return self->loaded;
}

void InterstitialAd_Show(InterstitialAd* self)
{
    if (!self->loaded)
        return;
    self->loaded = false;
    ++s_Shown;
    Adverts_Log("Ads: interstitial shown, unit ", self->adUnitId);
    Adverts_Raise(self->AdOpened);
}

void InterstitialAd_Close(InterstitialAd* self)
{
    Adverts_Raise(self->AdClosing);
    Adverts_Raise(self->AdClosed);
}

int InterstitialAd_ShownCount() { return s_Shown; }
int InterstitialAd_MadeCount() { return s_Made; }

void AdstirPlugin_Show(AdstirPlugin* self)
{
    self->shown += 1;
    Adverts_Log("Ads: second network banner shown");
}

void AdstirPlugin_HideAd(AdstirPlugin* self)
{
    self->shown -= 1;
    Adverts_Log("Ads: second network banner hidden");
}

void AdstirInterstitialPlugin_ShowAd(AdstirInterstitialPlugin*)
{
    ++s_Shown;
    Adverts_Log("Ads: second network interstitial shown");
}

// ---- The native banner holder ----
AdMobManager* AdMobManager_get_instance()
{
    return TalvexStaticsOf<AdMobManagerStatics, AdMobManager>()->_instance;
}

void AdMobManager_Awake(AdMobManager* self)
{
    AdMobManagerStatics* statics = TalvexStaticsOf<AdMobManagerStatics, AdMobManager>();
    if (KE::Object_op_Implicit(statics->_instance) && !KE::Object_op_Equality(statics->_instance, self))
    {
        KE::Object_Destroy(KE::Component_get_gameObject(self));
        return;
    }
    statics->_instance = self;
    KE::Object_DontDestroyOnLoad(KE::Component_get_gameObject(self));
}

void AdMobManager_Start(AdMobManager* self)
{
    TalvexString* unit = nullptr;
    const int32_t platform = KE::Application_get_platform();
    if (platform == KE::IPhonePlayer)
        unit = isIpadAdMob_() && self->iPadAdmobID != nullptr && TalvexStringLength(self->iPadAdmobID) > 0 ? self->iPadAdmobID : self->iPhoneAdmobID;
    else if (platform == kAndroidPlatform)
        unit = self->androidAdmobID;
    // No ad unit configured: no banner.
    if (TalvexString_IsNullOrEmpty(unit))
        return;
    AdMobManager_install(self, unit, self->position);
}

void AdMobManager_install(AdMobManager* self, TalvexString* adUnitId, int32_t position)
{
    installAdMobIOS_(TalvexStringToUtf8(adUnitId).c_str(), position);
    for (uintptr_t i = 0; self->iosTestDeviceIDs != nullptr && i < self->iosTestDeviceIDs->length; ++i)
        addTestDeviceIDIOS_(TalvexStringToUtf8(TalvexArrayGet(self->iosTestDeviceIDs, intptr_t(i))).c_str());
    refreshAdIOS_();
    AdMobManager_hide(self);
}

void AdMobManager_OnApplicationPause(AdMobManager* self, bool paused)
{
    if (!paused)
        AdMobManager_refresh(self);
}

void AdMobManager_refresh(AdMobManager*) { refreshAdIOS_(); }
void AdMobManager_hide(AdMobManager*) { hideAdIOS_(); }
void AdMobManager_show(AdMobManager*) { showAdIOS_(); }

void AdMobManager_OnDestroy(AdMobManager* self)
{
    if (KE::Object_op_Equality(AdMobManager_get_instance(), self))
        releaseAdMobIOS_();
}

// ---- The first network's interstitials ----
void AdmobInterstitial_Awake(AdmobInterstitial* self)
{
    KE::Object_DontDestroyOnLoad(KE::Component_get_gameObject(self));
}

void AdmobInterstitial_Start(AdmobInterstitial* self)
{
    AdmobInterstitial_loadAdmob(self);
}

void AdmobInterstitial_loadAdmob(AdmobInterstitial* self)
{
    self->admobAd = Adverts_LoadInterstitial(self);
}

void AdmobInterstitial_Show(AdmobInterstitial* self)
{
    if (self->admobAd != nullptr && InterstitialAd_IsLoaded(self->admobAd))
        InterstitialAd_Show(self->admobAd);
}

void OnClickAds_Start(OnClickAds* self)
{
    if (!Adverts_Japanese())
        self->admobAd = Adverts_LoadInterstitial(self);
}

void OnClickAds_OnClick(OnClickAds* self)
{
    InfoData* info = Main_Statics()->AppInfo;
    if (info == nullptr)
        return;
    if (info->dispad == 1 && !Adverts_Japanese() && self->admobAd != nullptr && InterstitialAd_IsLoaded(self->admobAd))
        InterstitialAd_Show(self->admobAd);
    TalvexRef<UserData>(UserData_get_instance())->data->nextGhostCommingTime -= 10;
}

// ---- The controller ----
AdsControllerStatics* AdsController_Statics()
{
    return TalvexStaticsOf<AdsControllerStatics, AdsController>();
}

void AdsController_Awake(AdsController* self)
{
    AdsController_Statics()->instance = self;
    KE::Object_DontDestroyOnLoad(KE::Component_get_gameObject(self));
    AdsController_startBunner(self);
}

void AdsController_startBunner(AdsController* self)
{
    if (Adverts_Japanese())
    {
        KE::GameObject_SetActive(self->AdStirBannerObj, true);
        self->adStirPlugin = KE::GameObject_GetComponent<AdstirPlugin>(self->AdStirBannerObj);
        AdsController_bunnerHide();
        return;
    }
    KE::GameObject_SetActive(self->AdmobBannerObj, true);
    self->admobManager = KE::GameObject_GetComponent<AdMobManager>(self->AdmobBannerObj);
}

namespace
{
void AdsController_Show(AdsController* self)
{
    if (self->showFlg)
        return;
    if (Adverts_Japanese())
        AdstirPlugin_Show(&*TalvexRef<AdstirPlugin>(self->adStirPlugin));
    else
    {
        KE::GameObject_SetActive(self->AdmobBannerObj, true);
        AdMobManager_show(&*TalvexRef<AdMobManager>(self->admobManager));
    }
    self->showFlg = true;
    KE::Debug_Log(TalvexStringNew("Ads: banner shown"));
}

void AdsController_Hide(AdsController* self)
{
    if (!self->showFlg)
        return;
    if (Adverts_Japanese())
        AdstirPlugin_HideAd(&*TalvexRef<AdstirPlugin>(self->adStirPlugin));
    else
        AdMobManager_hide(&*TalvexRef<AdMobManager>(self->admobManager));
    self->showFlg = false;
    KE::Debug_Log(TalvexStringNew("Ads: banner hidden"));
}

void AdsController_ShowPending(AdsController* self)
{
    if (!self->needShowInterstitial || !Adverts_InfoAllows())
        return;
    if (Adverts_Japanese())
        AdstirInterstitialPlugin_ShowAd(&*TalvexRef<AdstirInterstitialPlugin>(self->adstirInterstitial));
    else
        AdmobInterstitial_Show(&*TalvexRef<AdmobInterstitial>(self->admobInterstitial));
    self->needShowInterstitial = false;
}

AdsController* AdsController_Live()
{
    AdsController* controller = AdsController_Statics()->instance;
    return KE::Object_op_Implicit(controller) ? controller : nullptr;
}
} // namespace

void AdsController_bunnerShow()
{
    if (AdsController* controller = AdsController_Live())
        AdsController_Show(controller);
}

void AdsController_bunnerHide()
{
    if (AdsController* controller = AdsController_Live())
        AdsController_Hide(controller);
}

void AdsController_showInterstitialIfNeed()
{
    if (AdsController* controller = AdsController_Live())
        AdsController_ShowPending(controller);
}

void AdsController_requestInterstitial()
{
    if (AdsController* controller = AdsController_Live())
        controller->needShowInterstitial = true;
}

TALVEX_CLASS(AdRequest, TalvexObject, "Assembly-CSharp", "GoogleMobileAds.Api", "AdRequest", kTalvexTypeAttrPublic) {}
TALVEX_CLASS(AdRequestBuilder, TalvexObject, "Assembly-CSharp", "GoogleMobileAds.Api", "AdRequest/Builder", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Build", AdRequestBuilder_Build, kTalvexMethodPublic);
}
TALVEX_CLASS(InterstitialAd, TalvexObject, "Assembly-CSharp", "GoogleMobileAds.Api", "InterstitialAd", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(adUnitId, kTalvexFieldPrivate);
    TALVEX_FIELD(loaded, kTalvexFieldPrivate);
    TALVEX_FIELD(AdLoaded, kTalvexFieldPublic);
    TALVEX_FIELD(AdFailedToLoad, kTalvexFieldPublic);
    TALVEX_FIELD(AdOpened, kTalvexFieldPublic);
    TALVEX_FIELD(AdClosing, kTalvexFieldPublic);
    TALVEX_FIELD(AdClosed, kTalvexFieldPublic);
    TALVEX_FIELD(AdLeftApplication, kTalvexFieldPublic);
    TALVEX_METHOD("LoadAd", InterstitialAd_LoadAd, kTalvexMethodPublic);
    TALVEX_METHOD("IsLoaded", InterstitialAd_IsLoaded, kTalvexMethodPublic);
    TALVEX_METHOD("Show", InterstitialAd_Show, kTalvexMethodPublic);
}
TALVEX_CLASS(AdstirPlugin, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "AdstirPlugin", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(shown, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Show", AdstirPlugin_Show, kTalvexMethodPublic);
    TALVEX_METHOD("HideAd", AdstirPlugin_HideAd, kTalvexMethodPublic);
}
TALVEX_CLASS(AdstirInterstitialPlugin, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "AdstirInterstitialPlugin", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("ShowAd", AdstirInterstitialPlugin_ShowAd, kTalvexMethodPublic);
}
TALVEX_CLASS(AdMobManager, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "AdMobManager", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(iPhoneAdmobID, kTalvexFieldPublic);
    TALVEX_FIELD(iPadAdmobID, kTalvexFieldPublic);
    TALVEX_FIELD(androidAdmobID, kTalvexFieldPublic);
    TALVEX_FIELD(position, kTalvexFieldPublic);
    TALVEX_FIELD(iosTestDeviceIDs, kTalvexFieldPublic);
    TALVEX_STATIC_FIELDS(AdMobManagerStatics);
    TALVEX_STATIC_FIELD(AdMobManagerStatics, _instance, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("get_instance", AdMobManager_get_instance, kTalvexMethodPublic);
    TALVEX_METHOD("Awake", AdMobManager_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", AdMobManager_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("install", AdMobManager_install, kTalvexMethodPublic);
    TALVEX_METHOD("OnApplicationPause", AdMobManager_OnApplicationPause, kTalvexMethodPrivate);
    TALVEX_METHOD("refresh", AdMobManager_refresh, kTalvexMethodPublic);
    TALVEX_METHOD("hide", AdMobManager_hide, kTalvexMethodPublic);
    TALVEX_METHOD("show", AdMobManager_show, kTalvexMethodPublic);
    TALVEX_METHOD("OnDestroy", AdMobManager_OnDestroy, kTalvexMethodPrivate);
}
#define ADVERTS_HANDLERS(closed) \
    TALVEX_METHOD("HandleInterstitialLoaded", Adverts_Loaded, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialFailedToLoad", Adverts_Failed, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialOpened", Adverts_Opened, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialClosing", Adverts_Closing, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialClosed", closed, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialLeftApplication", Adverts_LeftApplication, kTalvexMethodPublic); \
    TALVEX_METHOD("Update", Adverts_Nothing, kTalvexMethodPrivate)
TALVEX_CLASS(AdmobInterstitial, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "AdmobInterstitial", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(adUnitId, kTalvexFieldPublic);
    TALVEX_FIELD(admobAd, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Awake", AdmobInterstitial_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", AdmobInterstitial_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("loadAdmob", AdmobInterstitial_loadAdmob, kTalvexMethodPublic);
    TALVEX_METHOD("Show", AdmobInterstitial_Show, kTalvexMethodPublic);
    ADVERTS_HANDLERS(AdmobInterstitial_Closed);
}
TALVEX_CLASS(OnClickAds, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "OnClickAds", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(adUnitId, kTalvexFieldPublic);
    TALVEX_FIELD(admobAd, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", OnClickAds_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("OnClick", OnClickAds_OnClick, kTalvexMethodPublic);
    ADVERTS_HANDLERS(OnClickAds_Closed);
}
#undef ADVERTS_HANDLERS

namespace
{
void AdsController_bunnerShowMethod(AdsController* self) { AdsController_Show(self); }
void AdsController_bunnerHideMethod(AdsController* self) { AdsController_Hide(self); }
void AdsController_showInterstitialIfNeedMethod(AdsController* self) { AdsController_ShowPending(self); }
} // namespace

TALVEX_CLASS(AdsController, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "AdsController", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(AdStirBannerObj, kTalvexFieldPublic);
    TALVEX_FIELD(AdmobBannerObj, kTalvexFieldPublic);
    TALVEX_FIELD(admobInterstitial, kTalvexFieldPublic);
    TALVEX_FIELD(adstirInterstitial, kTalvexFieldPublic);
    TALVEX_FIELD(showFlg, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(needShowInterstitial, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(admobManager, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(adStirPlugin, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(AdsControllerStatics);
    TALVEX_STATIC_FIELD(AdsControllerStatics, instance, kTalvexFieldPublic);
    TALVEX_METHOD("Awake", AdsController_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("startBunner", AdsController_startBunner, kTalvexMethodPublic);
    TALVEX_METHOD("bunnerShow", AdsController_bunnerShowMethod, kTalvexMethodPublic);
    TALVEX_METHOD("bunnerHide", AdsController_bunnerHideMethod, kTalvexMethodPublic);
    TALVEX_METHOD("showInterstitialIfNeed", AdsController_showInterstitialIfNeedMethod, kTalvexMethodPublic);
}

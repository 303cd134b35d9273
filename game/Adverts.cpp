/*
 * Puts banners and interstitials on screen through one of two advert networks, chosen by whether
 * the system language is Japanese. AdsController's static calls find the live controller and pass
 * on to its instance methods, which drive the banner component fetched in startBunner or the
 * interstitial components. A first-network interstitial runs in a cycle: Adverts_LoadInterstitial
 * makes it, binds the holder's handlers by name and loads it, Show spends it, and the closed
 * handler makes the next.
 */
#include "game/Adverts.h"
#include "game/Main.h"
#include "game/ServerInfo.h"
#include "game/UserData.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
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

bool Adverts_Japanese()
{
    return KE::Application::systemLanguage() == KE::Japanese;
}

void Adverts_Raise(TalvexAction* handlers)
{
    if (handlers != nullptr)
        TalvexAction_Invoke(handlers);
}

// Looks the method up by name and with no parameters, so the string must match a name registered
// through ADVERTS_HANDLERS; the compiler can't check it.
TalvexAction* Adverts_Handler(TalvexObject* target, const TalvexClass* klass, const char* method)
{
    return TalvexCast<TalvexAction>(TalvexDelegateNew(TalvexClassOf<TalvexAction>(), target, TalvexClassGetMethodFromName(klass, method, 0)));
}

bool Adverts_InfoAllows()
{
    InfoData* info = Main::Statics()->AppInfo;
    return info != nullptr && info->dispad == 1;
}

// A new interstitial of the unit with the holder's six handlers, loading.
template<typename Holder>
InterstitialAd* Adverts_LoadInterstitial(Holder* self)
{
    const TalvexClass* klass = TalvexClassOf<Holder>();
    auto ad = InterstitialAd::New(self->adUnitId);
    // The handlers go in before LoadAd because the load finishes inside that call and raises
    // AdLoaded at once; one attached afterwards would miss it.
    ad->AdLoaded = Adverts_Handler(self, klass, "HandleInterstitialLoaded");
    ad->AdFailedToLoad = TalvexCast<AdFailedHandler>(TalvexDelegateNew(TalvexClassOf<AdFailedHandler>(), self,
                                                                       TalvexClassGetMethodFromName(klass, "HandleInterstitialFailedToLoad", 1)));
    ad->AdOpened = Adverts_Handler(self, klass, "HandleInterstitialOpened");
    ad->AdClosing = Adverts_Handler(self, klass, "HandleInterstitialClosing");
    ad->AdClosed = Adverts_Handler(self, klass, "HandleInterstitialClosed");
    ad->AdLeftApplication = Adverts_Handler(self, klass, "HandleInterstitialLeftApplication");
    ad->LoadAd(TalvexNew<AdRequestBuilder>()->Build());
    return ad;
}

void Adverts_Loaded(KE::TalvexBehaviour*) { KE::Debug::Log("Ads: interstitial loaded"); }
void Adverts_Failed(KE::TalvexBehaviour*, TalvexString* message) { KE::Debug::Log(TalvexStr("Ads: interstitial failed to load: ", message)); }
void Adverts_Opened(KE::TalvexBehaviour*) { KE::Debug::Log("Ads: interstitial opened"); }
void Adverts_Closing(KE::TalvexBehaviour*) { KE::Debug::Log("Ads: interstitial closing"); }
void Adverts_LeftApplication(KE::TalvexBehaviour*) { KE::Debug::Log("Ads: interstitial left the application"); }
} // namespace

// A shown interstitial is spent, so closing it loads a fresh one into admobAd, ready for the next
// Show.
void AdmobInterstitial::Closed()
{
    KE::Debug::Log("Ads: interstitial closed");
    loadAdmob();
}

// Needs no language check of its own: Start makes the first ad only on devices that aren't
// Japanese, and without an ad no closed event arrives here.
void OnClickAds::Closed()
{
    KE::Debug::Log("Ads: interstitial closed");
    admobAd = Adverts_LoadInterstitial(this);
}

namespace
{
void Adverts_Nothing(KE::TalvexBehaviour*) {}
} // namespace

// ---- Stand-ins of the networks' managed plugins ----
AdRequest* AdRequestBuilder::Build()
{
    return TalvexNew<AdRequest>();
}

InterstitialAd* InterstitialAd::New(TalvexString* adUnitId)
{
    InterstitialAd* ad = TalvexNew<InterstitialAd>();
    ad->adUnitId = adUnitId;
    ++s_Made;
    return ad;
}

void InterstitialAd::LoadAd(AdRequest*)
{
    loaded = true;
    Adverts_Raise(AdLoaded);
}

bool InterstitialAd::IsLoaded()
{
    return loaded;
}

void InterstitialAd::Show()
{
    if (!loaded)
        return;
    // Cleared before AdOpened is raised, so one load pays for one show: a second Show without
    // another LoadAd returns above and isn't counted.
    loaded = false;
    ++s_Shown;
    KE::Debug::Log(TalvexStr("Ads: interstitial shown, unit ", adUnitId));
    Adverts_Raise(AdOpened);
}

void InterstitialAd::Close()
{
    Adverts_Raise(AdClosing);
    Adverts_Raise(AdClosed);
}

int InterstitialAd::ShownCount() { return s_Shown; }
int InterstitialAd::MadeCount() { return s_Made; }

// Counts up where HideAd counts down. AdsController's showFlg lets through one Show per Hide, so
// its calls move the count between 0 and 1.
void AdstirPlugin::Show()
{
    shown += 1;
    KE::Debug::Log("Ads: second network banner shown");
}

void AdstirPlugin::HideAd()
{
    shown -= 1;
    KE::Debug::Log("Ads: second network banner hidden");
}

void AdstirInterstitialPlugin::ShowAd()
{
    ++s_Shown;
    KE::Debug::Log("Ads: second network interstitial shown");
}

// ---- The native banner holder ----
AdMobManager* AdMobManager::instance()
{
    return TalvexStaticsOf<AdMobManagerStatics, AdMobManager>()->_instance;
}

// Keeps one holder across scene loads: the first to wake is stored, and a later one destroys its
// own game object while the stored one is alive. A stored holder that is no longer alive is
// replaced.
void AdMobManager::Awake()
{
    AdMobManagerStatics* statics = TalvexStaticsOf<AdMobManagerStatics, AdMobManager>();
    if (KE::Alive(statics->_instance) && !KE::Same(statics->_instance, this))
    {
        KE::Object::Destroy(gameObject());
        return;
    }
    statics->_instance = this;
    KE::Object::DontDestroyOnLoad(gameObject());
}

// Picks the unit by platform. An iPad without an identifier of its own falls back to the iPhone's;
// on other platforms unit stays null, which the empty check below turns into no install.
void AdMobManager::Start()
{
    TalvexString* unit = nullptr;
    const int32_t platform = KE::Application::platform();
    if (platform == KE::IPhonePlayer)
        unit = isIpadAdMob_() && !TalvexString::IsNullOrEmpty(iPadAdmobID) ? iPadAdmobID : iPhoneAdmobID;
    else if (platform == kAndroidPlatform)
        unit = androidAdmobID;
    // No ad unit configured: no banner.
    if (TalvexString::IsNullOrEmpty(unit))
        return;
    install(unit, position);
}

// Hands over the test devices, if there are any, before the refresh, and ends with hide, so the
// banner waits for a call to show. Each UTF-8 copy lives only until its native call returns.
void AdMobManager::install(TalvexString* adUnitId, int32_t position)
{
    installAdMobIOS_(TalvexStringToUtf8(adUnitId).c_str(), position);
    for (uintptr_t i = 0; iosTestDeviceIDs != nullptr && i < iosTestDeviceIDs->length; ++i)
        addTestDeviceIDIOS_(TalvexStringToUtf8(TalvexArrayGet(iosTestDeviceIDs, intptr_t(i))).c_str());
    refreshAdIOS_();
    hide();
}

void AdMobManager::OnApplicationPause(bool paused)
{
    if (!paused)
        refresh();
}

void AdMobManager::refresh() { refreshAdIOS_(); }
void AdMobManager::hide() { hideAdIOS_(); }
void AdMobManager::show() { showAdIOS_(); }

// A duplicate destroyed by Awake must not release the native banner that the stored holder still
// uses, hence the comparison.
void AdMobManager::OnDestroy()
{
    if (KE::Same(instance(), this))
        releaseAdMobIOS_();
}

// ---- The first network's interstitials ----
void AdmobInterstitial::Awake()
{
    KE::Object::DontDestroyOnLoad(gameObject());
}

void AdmobInterstitial::Start()
{
    loadAdmob();
}

void AdmobInterstitial::loadAdmob()
{
    admobAd = Adverts_LoadInterstitial(this);
}

void AdmobInterstitial::Show()
{
    if (admobAd != nullptr && admobAd->IsLoaded())
        admobAd->Show();
}

void OnClickAds::Start()
{
    if (!Adverts_Japanese())
        admobAd = Adverts_LoadInterstitial(this);
}

void OnClickAds::OnClick()
{
    InfoData* info = Main::Statics()->AppInfo;
    if (info == nullptr)
        return;
    if (info->dispad == 1 && !Adverts_Japanese() && admobAd != nullptr && admobAd->IsLoaded())
        admobAd->Show();
    // Runs whether or not an advert was shown: a Japanese device, or one whose ad isn't loaded,
    // still gets the 10 seconds. Only a null AppInfo stops it.
    TalvexPtr(UserData::instance())->data->nextGhostCommingTime -= 10;
}

// ---- The controller ----
AdsControllerStatics* AdsController::Statics()
{
    return TalvexStaticsOf<AdsControllerStatics, AdsController>();
}

// The instance is set first because startBunner can call the static bunnerHide, which finds the
// controller through it.
void AdsController::Awake()
{
    Statics()->instance = this;
    KE::Object::DontDestroyOnLoad(gameObject());
    startBunner();
}

// Fills either adStirPlugin or admobManager, not both. Show and Hide repeat the language test to
// choose the one that was filled, so the tests must agree.
void AdsController::startBunner()
{
    if (Adverts_Japanese())
    {
        AdStirBannerObj->SetActive(true);
        adStirPlugin = AdStirBannerObj->GetComponent<AdstirPlugin>();
        bunnerHide();
        return;
    }
    AdmobBannerObj->SetActive(true);
    admobManager = AdmobBannerObj->GetComponent<AdMobManager>();
}

// showFlg drops repeated calls: Show, Show, Hide reaches the network as one show and one hide.
void AdsController::Show()
{
    if (showFlg)
        return;
    if (Adverts_Japanese())
        TalvexPtr(adStirPlugin)->Show();
    else
    {
        AdmobBannerObj->SetActive(true);
        TalvexPtr(admobManager)->show();
    }
    showFlg = true;
    KE::Debug::Log("Ads: banner shown");
}

void AdsController::Hide()
{
    if (!showFlg)
        return;
    if (Adverts_Japanese())
        TalvexPtr(adStirPlugin)->HideAd();
    else
        TalvexPtr(admobManager)->hide();
    showFlg = false;
    KE::Debug::Log("Ads: banner hidden");
}

// A request refused by the server information stays set, so a later call can still serve it. The
// flag is cleared once a network has been asked, so several requests before that count as one.
void AdsController::ShowPending()
{
    if (!needShowInterstitial || !Adverts_InfoAllows())
        return;
    if (Adverts_Japanese())
        TalvexPtr(adstirInterstitial)->ShowAd();
    else
        TalvexPtr(admobInterstitial)->Show();
    needShowInterstitial = false;
}

namespace
{
AdsController* AdsController_Live()
{
    AdsController* controller = AdsController::Statics()->instance;
    return KE::Alive(controller) ? controller : nullptr;
}
} // namespace

void AdsController::bunnerShow()
{
    if (AdsController* controller = AdsController_Live())
        controller->Show();
}

void AdsController::bunnerHide()
{
    if (AdsController* controller = AdsController_Live())
        controller->Hide();
}

void AdsController::showInterstitialIfNeed()
{
    if (AdsController* controller = AdsController_Live())
        controller->ShowPending();
}

void AdsController::requestInterstitial()
{
    if (AdsController* controller = AdsController_Live())
        controller->needShowInterstitial = true;
}

TALVEX_PUBLIC_CLASS(AdRequest, TalvexObject, "Assembly-CSharp", "GoogleMobileAds.Api") {}
#include "Adverts.talvex.h"

// Both holders share this table and differ only in the closed handler. Names and parameter counts
// must fit the lookups in Adverts_LoadInterstitial: one parameter for the failure, none for the
// other events.
#define ADVERTS_HANDLERS(closed) \
    TALVEX_METHOD("HandleInterstitialLoaded", Adverts_Loaded, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialFailedToLoad", Adverts_Failed, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialOpened", Adverts_Opened, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialClosing", Adverts_Closing, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialClosed", closed, kTalvexMethodPublic); \
    TALVEX_METHOD("HandleInterstitialLeftApplication", Adverts_LeftApplication, kTalvexMethodPublic); \
    TALVEX_METHOD("Update", Adverts_Nothing, kTalvexMethodPrivate)
TALVEX_MORE_OF(AdmobInterstitial) { ADVERTS_HANDLERS(AdmobInterstitial::Closed); }
TALVEX_MORE_OF(OnClickAds) { ADVERTS_HANDLERS(OnClickAds::Closed); }
#undef ADVERTS_HANDLERS

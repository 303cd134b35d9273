#pragma once
// The game's adverts. AdsController (one, surviving scene loads) shows the free-play banner once
// per show and hides it once per hide, and after a game over one interstitial at the next scene
// load, once the server information allows adverts. Japanese devices use the second network
// (its banner and interstitial components), every other language the first: its banner through
// the native banner holder (AdMobManager) and its interstitial through its managed plugin. The
// room's advert button (OnClickAds) shows an interstitial and brings the next visit 10 s closer.
//
// The networks' managed plugins are stand-ins here: an interstitial loads at once and a show is
// counted and logged (no network is reached); the native banner holder is the host layer's.
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/Delegates.h"

// ---- The first network's managed plugin (stand-in) ----
struct AdRequest : TalvexObject { TALVEX_OBJECT(AdRequest); };
struct AdRequestBuilder : TalvexObject { TALVEX_OBJECT(AdRequestBuilder); };
AdRequestBuilder* AdRequestBuilder_New();
AdRequest* AdRequestBuilder_Build(AdRequestBuilder* self);

typedef TalvexAction1<TalvexString*> AdFailedHandler;
struct InterstitialAd : TalvexObject
{
    TalvexString* adUnitId;
    bool loaded;
    TalvexAction* AdLoaded;
    AdFailedHandler* AdFailedToLoad;
    TalvexAction* AdOpened;
    TalvexAction* AdClosing;
    TalvexAction* AdClosed;
    TalvexAction* AdLeftApplication;
    TALVEX_OBJECT(InterstitialAd);
};
InterstitialAd* InterstitialAd_New(TalvexString* adUnitId);
void InterstitialAd_LoadAd(InterstitialAd* self, AdRequest* request);
bool InterstitialAd_IsLoaded(InterstitialAd* self);
void InterstitialAd_Show(InterstitialAd* self);
// The player closes the shown advert (the stand-in's answer: closing, then closed).
void InterstitialAd_Close(InterstitialAd* self);
// Interstitials shown by either network in this process, and made by the first one.
int InterstitialAd_ShownCount();
int InterstitialAd_MadeCount();

// ---- The second network's plugin components (stand-ins) ----
struct AdstirPlugin : KyrelEngine::TalvexBehaviour { int32_t shown; TALVEX_OBJECT(AdstirPlugin); };
void AdstirPlugin_Show(AdstirPlugin* self);
void AdstirPlugin_HideAd(AdstirPlugin* self);
struct AdstirInterstitialPlugin : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(AdstirInterstitialPlugin); };
void AdstirInterstitialPlugin_ShowAd(AdstirInterstitialPlugin* self);

// ---- The game's scripts ----
enum AdPosition : int32_t { AdTop = 0, AdBottom = 1, AdTopLeft = 2, AdTopRight = 3, AdBottomLeft = 4, AdBottomRight = 5 };

struct AdMobManager : KyrelEngine::TalvexBehaviour
{
    TalvexString* iPhoneAdmobID;
    TalvexString* iPadAdmobID;
    TalvexString* androidAdmobID;
    int32_t position;
    TalvexArrayOf<TalvexString*>* iosTestDeviceIDs;
    TALVEX_OBJECT(AdMobManager);
};
struct AdMobManagerStatics { AdMobManager* _instance; };
AdMobManager* AdMobManager_get_instance();
void AdMobManager_Awake(AdMobManager* self);
void AdMobManager_Start(AdMobManager* self);
void AdMobManager_install(AdMobManager* self, TalvexString* adUnitId, int32_t position);
void AdMobManager_OnApplicationPause(AdMobManager* self, bool paused);
void AdMobManager_refresh(AdMobManager* self);
void AdMobManager_hide(AdMobManager* self);
void AdMobManager_show(AdMobManager* self);
void AdMobManager_OnDestroy(AdMobManager* self);

// The first network's interstitial; its unit identifier is configuration (a scene setting).
struct AdmobInterstitial : KyrelEngine::TalvexBehaviour
{
    TalvexString* adUnitId;
    InterstitialAd* admobAd;
    TALVEX_OBJECT(AdmobInterstitial);
};
void AdmobInterstitial_loadAdmob(AdmobInterstitial* self);
void AdmobInterstitial_Show(AdmobInterstitial* self);

struct OnClickAds : KyrelEngine::TalvexBehaviour
{
    TalvexString* adUnitId;
    InterstitialAd* admobAd;
    TALVEX_OBJECT(OnClickAds);
};
void OnClickAds_Start(OnClickAds* self);
void OnClickAds_OnClick(OnClickAds* self);

struct AdsController : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* AdStirBannerObj;
    KyrelEngine::GameObject* AdmobBannerObj;
    AdmobInterstitial* admobInterstitial;
    AdstirInterstitialPlugin* adstirInterstitial;
    bool showFlg;
    bool needShowInterstitial;
    AdMobManager* admobManager;
    AdstirPlugin* adStirPlugin;
    TALVEX_OBJECT(AdsController);
};
struct AdsControllerStatics { AdsController* instance; };
AdsControllerStatics* AdsController_Statics();
void AdsController_Awake(AdsController* self);
void AdsController_startBunner(AdsController* self);
// The room's and the windows' calls go to the one controller (none: nothing).
void AdsController_bunnerShow();
void AdsController_bunnerHide();
void AdsController_showInterstitialIfNeed();
// A game over asks for an interstitial at the next scene load.
void AdsController_requestInterstitial();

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
struct AdRequestBuilder : TalvexObject
{

    AdRequest* Build();

    TALVEX_NAMESPACE("GoogleMobileAds.Api");
    TALVEX_NAMED("AdRequest/Builder");
    TALVEX_OBJECT(AdRequestBuilder);
};

typedef TalvexAction1<TalvexString*> AdFailedHandler;
struct InterstitialAd : TalvexObject
{
TALVEX_PRIVATE:
    TalvexString* adUnitId;
    bool loaded;
TALVEX_PUBLIC:
    TalvexAction* AdLoaded;
    AdFailedHandler* AdFailedToLoad;
    TalvexAction* AdOpened;
    TalvexAction* AdClosing;
    TalvexAction* AdClosed;
    TalvexAction* AdLeftApplication;

    void LoadAd(AdRequest* request);
    bool IsLoaded();
    void Show();
TALVEX_UNLISTED:
    // The player closes the shown advert (the stand-in's answer: closing, then closed).
    void Close();
    static InterstitialAd* New(TalvexString* adUnitId);
    // Interstitials shown by either network in this process, and made by the first one.
    static int ShownCount();
    static int MadeCount();

    TALVEX_NAMESPACE("GoogleMobileAds.Api");
    TALVEX_OBJECT(InterstitialAd);
};

// ---- The second network's plugin components (stand-ins) ----
struct AdstirPlugin : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED int32_t shown;

TALVEX_PUBLIC:
    void Show();
    void HideAd();

    TALVEX_OBJECT(AdstirPlugin);
};
struct AdstirInterstitialPlugin : KyrelEngine::TalvexBehaviour
{

    void ShowAd();

    TALVEX_OBJECT(AdstirInterstitialPlugin);
};

// ---- The game's scripts ----
enum AdPosition : int32_t { AdTop = 0, AdBottom = 1, AdTopLeft = 2, AdTopRight = 3, AdBottomLeft = 4, AdBottomRight = 5 };

struct AdMobManager : KyrelEngine::TalvexBehaviour
{
    TalvexString* iPhoneAdmobID;
    TalvexString* iPadAdmobID;
    TalvexString* androidAdmobID;
    int32_t position;
    TalvexArrayOf<TalvexString*>* iosTestDeviceIDs;
    TALVEX_GET static AdMobManager* instance();

TALVEX_PRIVATE:
    void Awake();
    void Start();
    void OnApplicationPause(bool paused);
    void OnDestroy();
TALVEX_PUBLIC:
    void install(TalvexString* adUnitId, int32_t position);
    void refresh();
    void hide();
    void show();

    TALVEX_OBJECT(AdMobManager);
};
struct AdMobManagerStatics
{
TALVEX_PRIVATE:
    AdMobManager* _instance;
};

// The first network's interstitial; its unit identifier is configuration (a scene setting).
struct AdmobInterstitial : KyrelEngine::TalvexBehaviour
{
    TalvexString* adUnitId;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED InterstitialAd* admobAd;

    void Awake();
    void Start();
TALVEX_PUBLIC:
    void loadAdmob();
    void Show();
    TALVEX_MORE;    // the interstitial's handlers (Adverts.cpp)

    TALVEX_OBJECT(AdmobInterstitial);

private:
    void Closed();
};

struct OnClickAds : KyrelEngine::TalvexBehaviour
{
    TalvexString* adUnitId;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED InterstitialAd* admobAd;

    void Start();
TALVEX_PUBLIC:
    void OnClick();
    TALVEX_MORE;    // the interstitial's handlers (Adverts.cpp)

    TALVEX_OBJECT(OnClickAds);

private:
    void Closed();
};

struct AdsControllerStatics;
struct AdsController : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* AdStirBannerObj;
    KyrelEngine::GameObject* AdmobBannerObj;
    AdmobInterstitial* admobInterstitial;
    AdstirInterstitialPlugin* adstirInterstitial;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED bool showFlg;
TALVEX_PUBLIC:
    TALVEX_NONSERIALIZED bool needShowInterstitial;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED AdMobManager* admobManager;
    TALVEX_NONSERIALIZED AdstirPlugin* adStirPlugin;

    void Awake();
TALVEX_PUBLIC:
    void startBunner();
    // The managed instance methods are the controller's own calls.
    TALVEX_AS(bunnerShow) void Show();
    TALVEX_AS(bunnerHide) void Hide();
    TALVEX_AS(showInterstitialIfNeed) void ShowPending();
TALVEX_UNLISTED:
    static AdsControllerStatics* Statics();
    // The room's and the windows' calls go to the one controller (none: nothing).
    static void bunnerShow();
    static void bunnerHide();
    static void showInterstitialIfNeed();
    // A game over asks for an interstitial at the next scene load.
    static void requestInterstitial();

    TALVEX_OBJECT(AdsController);
};
struct AdsControllerStatics { AdsController* instance; };

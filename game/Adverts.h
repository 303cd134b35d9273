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

    TALVEX_OBJECT(AdRequestBuilder);
};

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

    void LoadAd(AdRequest* request);
    bool IsLoaded();
    void Show();
    // The player closes the shown advert (the stand-in's answer: closing, then closed).
    void Close();
    static InterstitialAd* New(TalvexString* adUnitId);
    // Interstitials shown by either network in this process, and made by the first one.
    static int ShownCount();
    static int MadeCount();

    TALVEX_OBJECT(InterstitialAd);
};

// ---- The second network's plugin components (stand-ins) ----
struct AdstirPlugin : KyrelEngine::TalvexBehaviour
{
    int32_t shown;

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

    void Awake();
    void Start();
    void install(TalvexString* adUnitId, int32_t position);
    void OnApplicationPause(bool paused);
    void refresh();
    void hide();
    void show();
    void OnDestroy();
    static AdMobManager* instance();

    TALVEX_OBJECT(AdMobManager);
};
struct AdMobManagerStatics { AdMobManager* _instance; };

// The first network's interstitial; its unit identifier is configuration (a scene setting).
struct AdmobInterstitial : KyrelEngine::TalvexBehaviour
{
    TalvexString* adUnitId;
    InterstitialAd* admobAd;

    void loadAdmob();
    void Show();

    TALVEX_OBJECT(AdmobInterstitial);

private:
    void Closed();
    void Awake();
    void Start();
};

struct OnClickAds : KyrelEngine::TalvexBehaviour
{
    TalvexString* adUnitId;
    InterstitialAd* admobAd;

    void Start();
    void OnClick();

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
    bool showFlg;
    bool needShowInterstitial;
    AdMobManager* admobManager;
    AdstirPlugin* adStirPlugin;

    void Awake();
    void startBunner();
    void Show();
    void Hide();
    void ShowPending();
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

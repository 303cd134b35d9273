// The game's two downloads against loopback https servers on the live engine: the server
// information a room start reads (its first matching record, the switch, no match, no https
// address) and the share text with its cache, its replacement and the share sheet; a coroutine's
// wait on a yielded request; and the shot viewer reading the shot file.
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include "game/Adverts.h"
#include "game/AppStringHelper.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SceneLoading.h"
#include "game/ScreenShots.h"
#include "game/ServerInfo.h"
#include "game/StringHelper.h"
#include "platform/ios/web/iPhoneWWW.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/Sharing.h"
#include "substitutes/uikit/URLConnection.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexMembers.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/platform/ios/web/WebTestServer.h"

namespace gamewebtest
{
namespace KE = KyrelEngine;

::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class GameWeb : public gametest::GameLive
{
protected:
    void SetUp() override
    {
        gametest::GameLive::SetUp();
        InstallPlayerWebBackend();
        GetMainBundleInfo().Set("CFBundleVersion", "1.4");
        m_Host = KE::GameObject_New(TalvexStringNew(GameNames::kObjectSocialSend));
        m_Send = KE::GameObject_AddComponent<SocialSend>(m_Host);
        Main::Statics()->AppInfo = TalvexNew<InfoData>();
        for (const char* key : {kSocialSendTextKey, kSocialSendLastDateKey})
            KE::PlayerPrefs_SetString(TalvexStringNew(key), TalvexStringNew(""));
    }
    void TearDown() override
    {
        KE::Object_DestroyImmediate(m_Host);
        WWWConnectionTrustedCertificates().clear();
        InfoData::Statics()->baseAddress = TalvexStringNew("");
        gametest::GameLive::TearDown();
    }
    // Runs frames, pumping the connections, until the flag clears or 20 s pass.
    static void RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            RunLoop::Main().RunPending();
            WWWConnectionPump(0.005);
            liveengine::RunFrames(1);
        }
    }
    // The information download of a room start, run until the server has answered and a few
    // frames after.
    void Download(WebTestServer& server)
    {
        const size_t before = server.GetRequests().size();
        KE::TalvexBehaviour_StartCoroutine_Auto(m_Send, TALVEX_CALL(Main_downloadInfoData)(nullptr).GetEnumerator());
        RunUntil([&] { return server.GetRequests().size() > before; });
        int frames = 0;
        RunUntil([&] { return ++frames > 300; });
    }
    static WebTestServer Serving(const std::string* body)
    {
        return WebTestServer(
            [body](const WebTestRequest&) {
                WebTestResponse response;
                response.body = *body;
                return response;
            },
            true);
    }

    KE::GameObject* m_Host = nullptr;
    SocialSend* m_Send = nullptr;
};
// The first record of the platform and version counts; dispad 2 keeps the features off;
// another version or a text that is no such array leaves the empty record; each address ends
// with the time, and an address that is not https is not asked at all.
TEST_F(GameWeb, TheInformationOfThisVersionSwitchesTheFeatures)
{
    std::string body;
    WebTestServer server = Serving(&body);
    WWWConnectionTrustedCertificates() = {server.GetCertificatePEM()};
    InfoData::Statics()->baseAddress = TalvexStringNew(server.Url("/info.json?t=").c_str());
    struct Case
    {
        const char* document;
        int32_t dispad;
        bool matched;
    };
    for (Case c : {Case{R"([{"dispad": 2, "appver": "1.4", "os": "Android"}, {"dispad": 1, "appver": "1.4", "os": "iOS"}, {"dispad": 2, "appver": "1.4", "os": "iOS"}])", 1, true},
                   {R"([{"dispad": 2, "appver": "1.4", "os": "iOS"}])", 2, true},
                   {R"([{"dispad": 1, "appver": "1.3", "os": "iOS"}])", 0, false},
                   {R"({"dispad": 1})", 0, false}})
    {
        body = c.document;
        InfoData* empty = TalvexNew<InfoData>();
        Main::Statics()->AppInfo = empty;
        Download(server);
        InfoData* info = Main::Statics()->AppInfo;
        EXPECT_EQ(c.dispad, info->dispad) << c.document;
        EXPECT_EQ(!c.matched, info == empty) << c.document;
    }
    const std::vector<WebTestRequest> requests = server.GetRequests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ(0u, requests[0].target.find("/info.json?t="));
    EXPECT_NE(std::string::npos, requests[0].target.find_first_of("0123456789"));

    InfoData::Statics()->baseAddress = TalvexStringNew(("http" + server.Url("/info.json?t=").substr(5)).c_str());
    KE::TalvexBehaviour_StartCoroutine_Auto(m_Send, TALVEX_CALL(Main_downloadInfoData)(nullptr).GetEnumerator());
    int frames = 0;
    RunUntil([&] { return ++frames > 30; });
    EXPECT_EQ(4u, server.GetRequests().size()) << "no request without https";
}

// With WaitSecForServerReget 0 every share fetches; a cached text younger than the wait is used
// without a request; a stored date or text that does not read counts as none. The share sheet
// gets the text with the killer's name put in (an empty replacement without a killer) and the
// shot's path.
TEST_F(GameWeb, TheShareTextIsFetchedCachedAndNamesTheKiller)
{
    std::string body = "Killed by {killer}!";
    WebTestServer server = Serving(&body);
    WWWConnectionTrustedCertificates() = {server.GetCertificatePEM()};
    m_Send->ServerText->IOs = TalvexStringNew(server.Url("/share.txt").c_str());
    m_Send->DefaultText = TalvexStringNew("default {killer}");
    m_Send->WaitSecForServerReget = 0.0f;
    auto share = [&](const char* replacement) {
        m_Send->setReplaceText(TalvexStringNew(kSocialSendPlaceholder), TalvexStringNew(replacement));
        m_Send->SetText();
        m_Send->SetImage(TalvexStringNew("/shots/screenshot.png"));
        m_Send->StartSendIntent();
        RunUntil([&] { return !m_Send->WaitForSend; });
        const PresentedShareSheet* sheet = GetPresentedShareSheet();
        return sheet != nullptr && !sheet->items.empty() ? sheet->items[0].text : std::string();
    };
    EXPECT_EQ("Killed by the ghost of the well!", share("the ghost of the well"));
    EXPECT_EQ("Killed by !", share(""));
    EXPECT_EQ(2u, server.GetRequests().size()) << "a wait of 0 fetches every time";
    EXPECT_EQ("Killed by {killer}!", TalvexStringToUtf8(StringHelper::FromBase64(KE::PlayerPrefs_GetString(TalvexStringNew(kSocialSendTextKey)))));

    m_Send->WaitSecForServerReget = 3600.0f;
    body = "new";
    EXPECT_EQ("Killed by x!", share("x")) << "cached";
    EXPECT_EQ(2u, server.GetRequests().size());
    KE::PlayerPrefs_SetString(TalvexStringNew(kSocialSendLastDateKey), TalvexStringNew("not a date"));
    EXPECT_EQ("new", share("x")) << "a date that does not read: fetched again";
    EXPECT_EQ(3u, server.GetRequests().size());

    m_Send->ServerText->IOs = TalvexStringNew("");
    KE::PlayerPrefs_SetString(TalvexStringNew(kSocialSendLastDateKey), TalvexStringNew(""));
    KE::PlayerPrefs_SetString(TalvexStringNew(kSocialSendTextKey), TalvexStringNew("%%%"));
    EXPECT_EQ("default y", share("y")) << "no endpoint and a cache that does not decode: the default";
    EXPECT_EQ(3u, server.GetRequests().size());
}

int32_t EnglishDevice() { return KE::English; }

// A game over's interstitial shows when the next scene's load starts (the hand-over scene's
// LoadScene) once the loopback information server answered dispad 1; the load after it none.
TEST_F(GameWeb, TheHandOverLoadShowsTheGameOversInterstitialOnce)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Application::get_systemLanguage">(&EnglishDevice);
    std::string body = R"([{"dispad": 1, "appver": "1.4", "os": "iOS"}])";
    WebTestServer server = Serving(&body);
    WWWConnectionTrustedCertificates() = {server.GetCertificatePEM()};
    InfoData::Statics()->baseAddress = TalvexStringNew(server.Url("/info.json?t=").c_str());

    std::vector<KE::GameObject*> made;
    auto make = [&](const char* name) {
        made.push_back(KE::GameObject_New(TalvexStringNew(name)));
        KE::GameObject_SetActive(made.back(), false);
        return made.back();
    };
    KE::GameObject* stir = make("AdStirBanner");
    KE::GameObject_AddComponent<AdstirPlugin>(stir);
    KE::GameObject* admob = make("AdMobBanner");
    KE::GameObject_AddComponent<AdMobManager>(admob);
    KE::GameObject* interstitials = make("Interstitials");
    AdmobInterstitial* first = KE::GameObject_AddComponent<AdmobInterstitial>(interstitials);
    first->adUnitId = TalvexStringNew("unit/0000000001");
    AdstirInterstitialPlugin* second = KE::GameObject_AddComponent<AdstirInterstitialPlugin>(interstitials);
    KE::GameObject* ads = make("Ads");
    AdsController* controller = KE::GameObject_AddComponent<AdsController>(ads);
    controller->AdStirBannerObj = stir;
    controller->AdmobBannerObj = admob;
    controller->admobInterstitial = first;
    controller->adstirInterstitial = second;
    KE::GameObject_SetActive(interstitials, true);
    KE::GameObject_SetActive(ads, true);
    liveengine::RunFrames(1);

    Download(server);
    ASSERT_EQ(1, Main::Statics()->AppInfo->dispad);
    AdsController::requestInterstitial();
    const int shown = InterstitialAd::ShownCount();
    for (int load = 0; load < 2; ++load)
    {
        KE::GameObject* scene = make("HandOver");
        LoadScene* loader = KE::GameObject_AddComponent<LoadScene>(scene);
        loader->Target = TalvexStringNew(GameNames::kFirstScene);
        KE::GameObject_SetActive(scene, true);
        liveengine::RunFrames(1);
        EXPECT_EQ(shown + 1, InterstitialAd::ShownCount()) << "load " << load;
        EXPECT_FALSE(controller->needShowInterstitial);
    }
    for (KE::GameObject* object : made)
        KE::Object_DestroyImmediate(object);
    AdsController::Statics()->instance = nullptr;
    Main::Statics()->AppInfo->dispad = 0;
}

int s_WaitResumes = 0;
TalvexCoroutine WaitProbe_Yield(KE::TalvexBehaviour*, KE::WWW* request)
{
    co_yield request;
    ++s_WaitResumes;
}

// A coroutine that yields a request resumes once the request is done: read, or disposed while it
// waits (no hang). A coroutine whose behaviour went away or was switched off, or that was
// stopped, is not resumed.
TEST_F(GameWeb, AYieldedRequestResumesItsCoroutineWhileItRuns)
{
    const std::string path = Folder() + "/answer.txt";
    gametest::WriteBytes(path, {'o', 'k'});
    enum Way { kRead, kDisposed, kDestroyed, kStopped, kDeactivated };
    for (Way way : {kRead, kDisposed, kDestroyed, kStopped, kDeactivated})
    {
        s_WaitResumes = 0;
        KE::GameObject* host = KE::GameObject_New(TalvexStringNew("WaitHost"));
        AppStringLoader* behaviour = KE::GameObject_AddComponent<AppStringLoader>(host);
        KE::WWW* request = KE::WWW_New(TalvexStringNew(("file://" + path).c_str()));
        KE::Coroutine* routine = KE::TalvexBehaviour_StartCoroutine_Auto(behaviour, WaitProbe_Yield(behaviour, request).GetEnumerator());
        liveengine::RunFrames(2);
        EXPECT_EQ(0, s_WaitResumes) << "the file is read by the connections' next turn";
        if (way == kDisposed)
            KE::WWW_Dispose(request);
        else if (way == kDestroyed)
            KE::Object_DestroyImmediate(host);
        else if (way == kStopped)
            KE::TalvexBehaviour_StopCoroutine(behaviour, routine);
        else if (way == kDeactivated)
            KE::GameObject_SetActive(host, false);
        int frames = 0;
        RunUntil([&] { return ++frames > 5; });
        EXPECT_EQ(way == kRead || way == kDisposed ? 1 : 0, s_WaitResumes) << way;
        if (way == kRead)
        {
            EXPECT_EQ("ok", TalvexStringToUtf8(KE::WWW_get_text(request)));
        }
        if (way != kDestroyed)
            KE::Object_DestroyImmediate(host);
        if (way != kDisposed)
            KE::WWW_Dispose(request);
    }
}

// The viewer reads the shot the camera just wrote and shows it 600 wide; a shot that is not there
// leaves the picture hidden, with the read's error in the log.
TEST_F(GameWeb, TheShotViewerReadsTheShotFile)
{
    for (bool written : {true, false})
    {
        const std::string shot = Folder() + "/screenshot.png";
        std::filesystem::remove(shot);
        if (written)
        {
            ASSERT_TRUE(WritePNGBottomUp(shot, 1136, 640, std::vector<uint8_t>(size_t(1136) * 640 * 4, 200)));
        }
        ConsoleCapture console;
        KE::GameObject* picture = KE::GameObject_New(TalvexStringNew("ShotTexture"));
        UITexture* widget = KE::GameObject_AddComponent<UITexture>(picture);
        KE::GameObject* holder = KE::GameObject_New(TalvexStringNew("ScreenshotView"));
        KE::GameObject_SetActive(holder, false);
        ScreenshotView* view = KE::GameObject_AddComponent<ScreenshotView>(holder);
        view->uiTexture = picture;
        KE::GameObject_SetActive(holder, true);
        int frames = 0;
        RunUntil([&] { return ++frames > 10; });
        EXPECT_EQ(written, KE::Behaviour_get_enabled(widget));
        if (written)
        {
            EXPECT_EQ(600, UIWidget_get_width(widget));
            EXPECT_EQ(338, UIWidget_get_height(widget));
        }
        else
        {
            EXPECT_NE(std::string::npos, console.Text().find("Cannot read the file " + shot + ": No such file or directory")) << console.Text();
        }
        KE::Object_DestroyImmediate(holder);
        KE::Object_DestroyImmediate(picture);
    }
}

// 1136 x 640 is shown 600 x 338; a shot that did not load has no size.
TEST(ShotViewer, ShowsTheShotSixHundredWide)
{
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ScreenshotView::ShownSize(1136, 640, width, height));
    EXPECT_EQ(600, width);
    EXPECT_EQ(338, height);
    EXPECT_FALSE(ScreenshotView::ShownSize(0, 0, width, height));
}
} // namespace gamewebtest

// The promotion panel against two loopback https servers (the link table's and the picture's,
// each answering when the test lets it): the panel shows once the later download has ended,
// whichever it is, and never without a web link for this platform or without a picture; the
// panel's tap and the link buttons, with the review mark, through the platform's recorded
// browser launches.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include "game/Main.h"
#include "game/Promotion.h"
#include "game/UserData.h"
#include "platform/ios/web/iPhoneWWW.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/URLConnection.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexMembers.h"
#include "tests/game/GameTestSupport.h"
#include "tests/platform/ios/web/WebTestServer.h"

namespace promotiontest
{
namespace KE = KyrelEngine;

::testing::Environment* const s_PromotionUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

std::vector<std::string> s_Opened;

template<typename T>
TalvexArrayOf<T>* Values(std::initializer_list<T> values)
{
    TalvexArrayOf<T>* array = TalvexArrayNewOf<T>(values.size());
    size_t i = 0;
    for (T value : values)
        TalvexArraySet(array, intptr_t(i++), value);
    return array;
}
void RecordLaunch(const char*, const char* argument)
{
    s_Opened.emplace_back(argument);
}

// A server whose one answer waits until the test releases it (at most 20 s).
struct HeldServer
{
    explicit HeldServer(std::string answer, int status = 200)
        : body(std::move(answer)), server(
                                           [this, status](const WebTestRequest&) {
                                               const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                                               while (!released && std::chrono::steady_clock::now() < deadline)
                                                   std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                               WebTestResponse response;
                                               response.status = status;
                                               response.reason = status == 200 ? "OK" : "Not Found";
                                               response.body = body;
                                               return response;
                                           },
                                           true)
    {
    }
    ~HeldServer() { released = true; }
    std::string body;
    std::atomic<bool> released{false};
    WebTestServer server;
};

class PromotionWeb : public gametest::GameLive
{
protected:
    void SetUp() override
    {
        gametest::GameLive::SetUp();
        InstallPlayerWebBackend();
        SetPlatformOpenURLRecorder(&RecordLaunch);
        s_Opened.clear();
        const std::string png = Folder() + "/picture.png";
        ASSERT_TRUE(WritePNGBottomUp(png, 4, 2, std::vector<uint8_t>(4 * 2 * 4, 180)));
        const std::vector<uint8_t> bytes = gametest::ReadBytes(png);
        m_Picture.assign(bytes.begin(), bytes.end());
    }
    void TearDown() override
    {
        for (KE::GameObject* object : m_Made)
            if (KE::Alive(object))
                KE::Object_DestroyImmediate(object);
        m_Made.clear();
        SetPlatformOpenURLRecorder(nullptr);
        WWWConnectionTrustedCertificates().clear();
        gametest::GameLive::TearDown();
    }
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
    static void RunSome(int count)
    {
        int frames = 0;
        RunUntil([&] { return ++frames > count; });
    }
    KE::GameObject* Make(const char* name)
    {
        m_Made.push_back(KE::GameObject_New(TalvexStringNew(name)));
        return m_Made.back();
    }
    // The panel (a hidden GUITexture with PRTexture), its black back and the loader, started
    // against the two servers.
    LoadPR* StartPanel(HeldServer& table, HeldServer& picture, bool plainTable = false)
    {
        WWWConnectionTrustedCertificates() = {table.server.GetCertificatePEM(), picture.server.GetCertificatePEM()};
        KE::GameObject* panel = Make("PRPanel");
        m_Target = KE::GameObject_AddComponent<KE::GUITexture>(panel);
        KE::Behaviour_set_enabled(m_Target, false);
        m_Panel = KE::GameObject_AddComponent<PRTexture>(panel);
        m_Back = KE::GameObject_AddComponent<KE::GUITexture>(Make("PRBlackBack"));
        KE::Behaviour_set_enabled(m_Back, false);
        KE::GameObject* holder = Make("PRLoader");
        KE::GameObject_SetActive(holder, false);
        LoadPR* loader = KE::GameObject_AddComponent<LoadPR>(holder);
        loader->target = m_Target;
        loader->blackback = m_Back;
        const std::string tableAddress = table.server.Url("/links.txt");
        loader->DataURL = TalvexStringNew((plainTable ? "http" + tableAddress.substr(5) : tableAddress).c_str());
        loader->ImageURL = TalvexStringNew(picture.server.Url("/pr.png").c_str());
        KE::GameObject_SetActive(holder, true);
        return loader;
    }
    bool Shown() const { return KE::Behaviour_get_enabled(m_Target); }

    std::string m_Picture;
    std::vector<KE::GameObject*> m_Made;
    KE::GUITexture* m_Target = nullptr;
    KE::GUITexture* m_Back = nullptr;
    PRTexture* m_Panel = nullptr;
};

// Whichever download ends second shows the panel: picture first, then the table, and the other
// way round. The picture is as wide as the screen and the tap opens this platform's link.
TEST_F(PromotionWeb, ThePanelShowsWhenTheLaterDownloadEnds)
{
    for (bool pictureFirst : {true, false})
    {
        HeldServer table("Android{https://example.org/android}IPhonePlayer{https://example.org/ios}");
        HeldServer picture(m_Picture);
        LoadPR* loader = StartPanel(table, picture);
        HeldServer& first = pictureFirst ? picture : table;
        HeldServer& second = pictureFirst ? table : picture;
        first.released = true;
        RunUntil([&] { return pictureFirst ? loader->ImageLoaded : loader->DataLoaded; });
        RunSome(3);
        EXPECT_FALSE(Shown()) << pictureFirst;
        EXPECT_FALSE(KE::Behaviour_get_enabled(m_Back));
        second.released = true;
        RunUntil([&] { return Shown(); });
        ASSERT_TRUE(Shown()) << pictureFirst;
        EXPECT_TRUE(KE::Behaviour_get_enabled(m_Back));
        EXPECT_EQ("https://example.org/ios", TalvexStringToUtf8(m_Panel->TargetURL));
        EXPECT_EQ(4, KE::Texture_get_width(KE::GUITexture_get_texture(m_Target)));
        const KE::Vector3 scale = KE::Transform_get_localScale(KE::Component_get_transform(m_Panel));
        EXPECT_FLOAT_EQ(float(KE::Screen_get_width()) / 4.0f, scale.y);
        EXPECT_FLOAT_EQ(1.0f, scale.x);
        m_Panel->OnMouseUpAsButton();
        EXPECT_EQ(std::vector<std::string>{"https://example.org/ios"}, s_Opened);
        s_Opened.clear();
        TearDown();
        SetUp();
    }
}

// No link for this platform, a link of another scheme, a table too large, a failed table or
// a failed picture: the panel stays hidden for good; a table address that is not https is not
// asked.
TEST_F(PromotionWeb, WithoutAWebLinkOrAPictureThePanelStaysHidden)
{
    struct Case
    {
        std::string table;
        int tableStatus;
        int pictureStatus;
        const char* what;
    };
    const Case cases[] = {
        {"Android{https://example.org/android}", 200, 200, "no key of this platform"},
        {"IPhonePlayer{javascript:alert(1)}", 200, 200, "not a web address"},
        {"IPhonePlayer{}", 200, 200, "an empty link"},
        {"IPhonePlayer{https://example.org/" + std::string(kPromotionMaxTableBytes, 'a') + "}", 200, 200, "too large"},
        {"IPhonePlayer{https://example.org/ios}", 404, 200, "the table failed"},
        {"IPhonePlayer{https://example.org/ios}", 200, 404, "the picture failed"},
    };
    for (const Case& c : cases)
    {
        HeldServer table(c.table, c.tableStatus);
        HeldServer picture(m_Picture, c.pictureStatus);
        table.released = picture.released = true;
        StartPanel(table, picture);
        RunUntil([&] { return table.server.GetRequests().size() == 1 && picture.server.GetRequests().size() == 1; });
        RunSome(30);
        EXPECT_FALSE(Shown()) << c.what;
        EXPECT_FALSE(KE::Behaviour_get_enabled(m_Back)) << c.what;
        TearDown();
        SetUp();
    }
    // A table address that is not https: neither download is asked.
    HeldServer table("IPhonePlayer{https://example.org/ios}");
    HeldServer picture(m_Picture);
    table.released = picture.released = true;
    StartPanel(table, picture, true);
    RunSome(30);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(0u, table.server.GetRequests().size() + picture.server.GetRequests().size());
}

// A tap with an empty or a non-web address opens nothing; a picture without a side is refused.
TEST_F(PromotionWeb, ThePanelsTapOpensOnlyAWebAddress)
{
    PRTexture* panel = KE::GameObject_AddComponent<PRTexture>(Make("PRPanel"));
    KE::GameObject_AddComponent<KE::GUITexture>(KE::Component_get_gameObject(panel));
    for (const char* address : {"", "file:///etc/passwd", "https://example.org/"})
    {
        panel->SetURL(TalvexStringNew(address));
        panel->OnMouseUpAsButton();
    }
    panel->SetURL(nullptr);
    panel->OnMouseUpAsButton();
    EXPECT_EQ(std::vector<std::string>{"https://example.org/"}, s_Opened);
    EXPECT_FALSE(panel->SetTexture(nullptr));
}

// The review button: with dispad 1 it marks the review and saves, with another value it only
// opens; without the server's record nothing happens. The address is the running platform's,
// else the other one; the dialog window is hidden.
TEST_F(PromotionWeb, TheReviewButtonMarksTheSaveOnlyWhenTheSwitchIsOn)
{
    KE::GameObject* dialog = Make("Dialog");
    OpenURLOnClick* button = KE::GameObject_AddComponent<OpenURLOnClick>(Make("ReviewButton"));
    button->dialogWindow = dialog;
    button->platform = Values<int32_t>({11, int32_t(KE::Application_get_platform())});
    button->url = Values<TalvexString*>({TalvexStringNew("https://example.org/android"), TalvexStringNew("https://example.org/ios")});
    button->urlOther = TalvexStringNew("https://example.org/other");
    const std::filesystem::path save = TalvexStringToUtf8(UserData::SaveFilePath());
    struct Case
    {
        bool hasInfo;
        int32_t dispad;
        bool opened;
        bool marked;
    };
    for (Case c : {Case{false, 1, false, false}, {true, 0, true, false}, {true, 2, true, false}, {true, 1, true, true}})
    {
        std::filesystem::remove(save);
        UserData::instance()->data->appReview = false;
        KE::GameObject_SetActive(dialog, true);
        s_Opened.clear();
        InfoData* info = nullptr;
        if (c.hasInfo)
        {
            info = TalvexNew<InfoData>();
            info->dispad = c.dispad;
        }
        Main::Statics()->AppInfo = info;
        button->OnClick();
        EXPECT_EQ(c.opened ? std::vector<std::string>{"https://example.org/ios"} : std::vector<std::string>{}, s_Opened) << c.dispad;
        EXPECT_EQ(c.marked, UserData::instance()->data->appReview) << c.dispad;
        EXPECT_EQ(c.marked, std::filesystem::exists(save)) << c.dispad;
        EXPECT_EQ(!c.opened, TalvexICall::KyrelEngine_GameObject::get_activeSelf(dialog)) << c.dispad;
    }
    Main::Statics()->AppInfo = TalvexNew<InfoData>();
    button->platform = Values<int32_t>({11});
    EXPECT_EQ("https://example.org/other", TalvexStringToUtf8(button->GetURL()));
    button->platform = Values<int32_t>({11, int32_t(KE::Application_get_platform())});
    button->url = Values<TalvexString*>({TalvexStringNew("https://example.org/android")});
    EXPECT_EQ("https://example.org/other", TalvexStringToUtf8(button->GetURL())) << "no address at the platform's index";
}
} // namespace promotiontest

// The debug windows (the late-state jump, the frame statistics and their line, ghost rush, the
// fast and the ending speed) and the small behaviour scripts (timers, the letterbox, the screen
// scale, the click sound, the size fixers) on the live engine's manual clock.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "game/DebugWindows.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SmallScripts.h"
#include "game/TimeHelper.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Texture.h"
#include "talvex/TalvexContainers.h"
#include "tests/game/GameRoomSupport.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"

namespace debugsmalltest
{
namespace KE = KyrelEngine;

::testing::Environment* const s_DebugSmallUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

std::vector<std::string> s_Loads;
TalvexObject* RecordLoad(TalvexString* name, int32_t, bool, bool)
{
    s_Loads.push_back(TalvexStringToUtf8(name));
    return nullptr;
}

int32_t s_Width = 1136;
int32_t s_Height = 640;
int32_t FakeWidth() { return s_Width; }
int32_t FakeHeight() { return s_Height; }

// What the debug windows' OnGUI asked for, one line a call.
std::vector<std::string> s_GUICalls;
float s_SliderAnswer = 1.0f;
std::string RectText(KE::Rect r)
{
    char text[96];
    snprintf(text, sizeof(text), "(%g, %g, %g, %g)", r.m_XMin, r.m_YMin, r.m_Width, r.m_Height);
    return text;
}
const DebugGUI kRecordingGUI{
    [](KE::Rect position, TalvexString* text) { s_GUICalls.push_back("box " + RectText(position) + " '" + TalvexStringToUtf8(text) + "'"); },
    [](int32_t size) { s_GUICalls.push_back("font " + std::to_string(size)); },
    [](KE::Rect area) { s_GUICalls.push_back("area " + RectText(area)); },
    [](TalvexString* text) { s_GUICalls.push_back("label " + TalvexStringToUtf8(text)); },
    [](float value, float low, float high) {
        s_GUICalls.push_back("slider " + std::to_string(int(value)) + " " + std::to_string(int(low)) + " " + std::to_string(int(high)));
        return s_SliderAnswer;
    },
    [] { s_GUICalls.push_back("end"); },
};

class DebugAndSmall : public gametest::GameLive
{
protected:
    void SetUp() override
    {
        gametest::GameLive::SetUp();
        KE::GameObject* controller = Make("Main");
        gametest::MakeRoomState(controller, Make("Sound"));
        s_Loads.clear();
        s_GUICalls.clear();
        // The clock's first frames after the engine's start are not a step long.
        liveengine::RunFrames(2);
    }
    void TearDown() override
    {
        DebugWindows_GUI() = DebugWindows_DefaultGUI();
        TalvexICall::KyrelEngine_Time::set_timeScale(1.0f);
        gametest::DestroyMade(m_Made);
        Main::Statics()->instance = nullptr;
        gametest::GameLive::TearDown();
    }
    KE::GameObject* Make(const char* name)
    {
        m_Made.push_back(KE::GameObject_New(TalvexStringNew(name)));
        return m_Made.back();
    }
    template<typename T>
    T* Attach(const char* name)
    {
        return KE::GameObject_AddComponent<T>(Make(name));
    }
    static StoredData* Data() { return UserData::instance()->data; }
    // A clip of a short tone.
    static KE::AudioClip* Tone()
    {
        KE::GameObject* holder = KE::GameObject_New(TalvexStringNew("tones"));
        SoundManager* manager = gametest::MakeToneSoundManager(holder);
        KE::AudioClip* clip = nullptr;
        TalvexDictionary_TryGetValue(manager->clip, TalvexStringNew(GameNames::kSoundClips[0].key), clip);
        KE::Object_DestroyImmediate(holder);
        return clip;
    }
    TalvexGCVector<KE::GameObject*> m_Made;
};

bool Holds(TalvexList<int32_t>* ids, int32_t id)
{
    for (int32_t i = 0; i < TalvexList_get_Count(ids); ++i)
        if (TalvexList_get_Item(ids, i) == id)
            return true;
    return false;
}

// The jump to a late state: level 34 with its life, the points, ghosts 1 to 35 met and seen (36
// not), free play (so the automatic death shot is on), saved, and the room loaded again; the
// reset saves step 0 and loads the room too.
TEST_F(DebugAndSmall, TheMaximumLevelButtonSavesALateFreePlayState)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Application::LoadLevelAsync">(&RecordLoad);
    Main* main = Main::Statics()->instance;
    main->maxLifeTable = TalvexArrayNewOf<int32_t>(99);
    for (int32_t level = 0; level < 99; ++level)
        TalvexArrayAt(main->maxLifeTable, size_t(level)) = 3 + level;
    DebugWindow* window = Attach<DebugWindow>("Debug");
    window->onClickMaxLevelButton();
    ASSERT_TRUE(UserData::Load());
    StoredData* data = Data();
    EXPECT_EQ(34, data->level);
    EXPECT_EQ(37, data->maxGirlLife);
    EXPECT_EQ(37, data->girlLife);
    EXPECT_EQ(100000, data->fire);
    EXPECT_EQ(999, data->tutoProgress);
    for (TalvexList<int32_t>* ids : {data->debutGhostIds, data->firstMovieIds})
    {
        ASSERT_EQ(35, TalvexList_get_Count(ids));
        EXPECT_EQ(1, TalvexList_get_Item(ids, 0));
        EXPECT_TRUE(Holds(ids, 35));
        EXPECT_FALSE(Holds(ids, 36));
    }
    window->onClickResetButton();
    ASSERT_TRUE(UserData::Load());
    EXPECT_EQ(0, Data()->tutoProgress);
    EXPECT_EQ((std::vector<std::string>{GameNames::kRoomScene, GameNames::kRoomScene}), s_Loads);

    // A switched-off window's buttons do nothing.
    KE::Behaviour_set_enabled(window, false);
    window->onClickFireUp();
    EXPECT_EQ(100000, Data()->fire);
    KE::Behaviour_set_enabled(window, true);
    window->onClickFireUp();
    EXPECT_EQ(150000, Data()->fire);
    EXPECT_EQ(150000, Main::Statics()->firePoint);
}

// Three seconds of 60, 30 and 45 frames: the first seeds the extremes, the average is over the
// seconds summed (38); the statistics line sits in the bottom 3 % of the screen.
TEST_F(DebugAndSmall, FrameStatisticsAverageTheSecondsSummed)
{
    DebugWindow* window = Attach<DebugWindow>("Debug");
    window->Start();
    struct Second
    {
        int frames;
        int avg, max, min;
    };
    for (Second s : {Second{60, 60, 60, 60}, {30, 30, 60, 30}, {45, 38, 60, 30}})
    {
        // A second's frames: all but the last take no time, so the second ends exactly.
        for (int i = 1; i < s.frames; ++i)
            window->CountFrame(0.0f);
        window->CountFrame(1.0f);
        EXPECT_EQ(s.frames, window->lastFps);
        EXPECT_EQ(s.avg, window->avg) << s.frames;
        EXPECT_EQ(s.max, window->max) << s.frames;
        EXPECT_EQ(s.min, window->min) << s.frames;
    }
    ScopedSlotDouble<"KyrelEngine.Screen::get_width", int32_t()> width(&FakeWidth);
    ScopedSlotDouble<"KyrelEngine.Screen::get_height", int32_t()> height(&FakeHeight);
    DebugWindows_GUI() = kRecordingGUI;
    window->OnGUI();
    ASSERT_EQ(5u, s_GUICalls.size());
    EXPECT_EQ("box (0, 640, 1136, 620.8) ''", s_GUICalls[0]);
    EXPECT_EQ("font 13", s_GUICalls[1]);
    EXPECT_EQ("area (0, 620.8, 1136, 620.8)", s_GUICalls[2]);
    EXPECT_EQ(0u, s_GUICalls[3].find("label FPS 45  AVG 38  MAX 60  MIN 30  HEAP ")) << s_GUICalls[3];
    EXPECT_EQ("end", s_GUICalls[4]);
}

// Ghost rush keeps the next visit due in every frame until it is switched off; the label says
// which.
TEST_F(DebugAndSmall, GhostRushKeepsAVisitDue)
{
    UILabel* label = Attach<UILabel>("RushLabel");
    DebugWindow* window = Attach<DebugWindow>("Debug");
    window->ghostAppearLabel = label;
    liveengine::RunFrames(1);
    window->onClickGhostAppear();
    EXPECT_EQ(kDebugGhostRushOn, TalvexStringToUtf8(UILabel_get_text(label)));
    for (int frame = 0; frame < 3; ++frame)
    {
        Data()->nextGhostCommingTime = TimeHelper::TickSec() + 1000;
        liveengine::RunFrames(1);
        EXPECT_LE(Data()->nextGhostCommingTime, TimeHelper::TickSec()) << frame;
    }
    window->onClickGhostAppear();
    EXPECT_EQ(kDebugGhostRushOff, TalvexStringToUtf8(UILabel_get_text(label)));
    const int64_t later = TimeHelper::TickSec() + 1000;
    Data()->nextGhostCommingTime = later;
    liveengine::RunFrames(1);
    EXPECT_EQ(later, Data()->nextGhostCommingTime);
}

// 20 times speed while the button is held; the ending's slider sets the speed and the music's
// pitch.
TEST_F(DebugAndSmall, TheSpeedControlsSetTheTimeScale)
{
    DebugTimeScale* fast = Attach<DebugTimeScale>("Fast");
    fast->OnPress(true);
    EXPECT_EQ(20.0f, TalvexICall::KyrelEngine_Time::get_timeScale());
    fast->OnPress(false);
    EXPECT_EQ(1.0f, TalvexICall::KyrelEngine_Time::get_timeScale());

    EndingDebug* ending = Attach<EndingDebug>("Ending");
    KE::AudioSource* music = KE::GameObject_AddComponent<KE::AudioSource>(KE::Component_get_gameObject(ending));
    EXPECT_EQ(1.0f, ending->timescale);
    DebugWindows_GUI() = kRecordingGUI;
    s_SliderAnswer = 4.0f;
    ending->OnGUI();
    EXPECT_EQ("slider 1 1 10", s_GUICalls.at(1));
    EXPECT_EQ(4.0f, ending->timescale);
    EXPECT_EQ(4.0f, TalvexICall::KyrelEngine_Time::get_timeScale());
    EXPECT_EQ(4.0f, KE::AudioSource_get_pitch(music));
}

// The target shows at 2 s and, its life of 1 s long over, the object goes in the same frame.
TEST_F(DebugAndSmall, ActiveByTimerShowsThenGoes)
{
    KE::GameObject* target = Make("Shown");
    KE::GameObject* holder = Make("Timer");
    KE::GameObject_SetActive(holder, false);
    ActiveByTimer* timer = KE::GameObject_AddComponent<ActiveByTimer>(holder);
    timer->StartAt = 2.0f;
    timer->EndAt = 1.0f;
    timer->target = target;
    KE::GameObject_SetActive(holder, true);
    liveengine::RunFrames(7, 0.25);
    EXPECT_FALSE(TalvexICall::KyrelEngine_GameObject::get_activeSelf(target));
    EXPECT_TRUE(KE::Object_op_Implicit(holder));
    liveengine::RunFrames(1, 0.25);
    EXPECT_TRUE(TalvexICall::KyrelEngine_GameObject::get_activeSelf(target));
    EXPECT_TRUE(timer->started);
    liveengine::RunFrames(1, 0.25);
    EXPECT_FALSE(KE::Object_op_Implicit(holder));
}

// The letterbox both ways, with and without a margin; a camera set once when asked.
TEST_F(DebugAndSmall, TheLetterboxKeepsTheTargetsAspect)
{
    struct Case
    {
        KE::Vector2 aspect;
        KE::Rect offset;
        float width, height;
        KE::Rect expected;
    };
    const Case cases[] = {
        {{16, 9}, {0, 0, 0, 0}, 4, 3, {0, 0.125f, 1, 0.75f}},
        {{4, 3}, {0, 0, 0, 0}, 16, 9, {0.125f, 0, 0.75f, 1}},
        {{16, 9}, {0.1f, 0.05f, 0.2f, 0.1f}, 4, 3, {0.1f, 0.175f, 0.8f, 0.65f}},
        {{4, 3}, {0, 0, 0, 0}, 4, 3, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        const KE::Rect r = CameraLetterbox::Viewport(c.aspect, c.offset, c.width, c.height);
        EXPECT_NEAR(c.expected.m_XMin, r.m_XMin, 1e-5f);
        EXPECT_NEAR(c.expected.m_YMin, r.m_YMin, 1e-5f);
        EXPECT_NEAR(c.expected.m_Width, r.m_Width, 1e-5f);
        EXPECT_NEAR(c.expected.m_Height, r.m_Height, 1e-5f);
    }
    ScopedSlotDouble<"KyrelEngine.Screen::get_width", int32_t()> width(&FakeWidth);
    ScopedSlotDouble<"KyrelEngine.Screen::get_height", int32_t()> height(&FakeHeight);
    s_Width = 2048;
    s_Height = 1536;
    KE::GameObject* holder = Make("Letterboxed");
    KE::GameObject_SetActive(holder, false);
    KE::Camera* camera = KE::GameObject_AddComponent<KE::Camera>(holder);
    CameraLetterbox* box = KE::GameObject_AddComponent<CameraLetterbox>(holder);
    box->aspect = KE::Vector2{16, 9};
    box->RunAtOnce = true;
    KE::GameObject_SetActive(holder, true);
    liveengine::RunFrames(2);
    const KE::Rect r = KE::Camera_get_rect(camera);
    EXPECT_NEAR(0.125f, r.m_YMin, 1e-5f);
    EXPECT_NEAR(0.75f, r.m_Height, 1e-5f);
    EXPECT_EQ(nullptr, KE::GameObject_GetComponent<CameraLetterbox>(holder)) << "run once: gone after its start";
    s_Width = 1136;
    s_Height = 640;
}

std::vector<std::pair<int32_t, int32_t>> s_Resolutions;
void RecordResolution(int32_t width, int32_t height, bool, int32_t)
{
    s_Resolutions.emplace_back(width, height);
}

// The screen scaled to 640 high: 1136 x 640 stays, 2048 x 1536 becomes 853 x 640.
TEST_F(DebugAndSmall, TheScreenIsScaledToTheHeight)
{
    ScopedSlotDouble<"KyrelEngine.Screen::get_width", int32_t()> width(&FakeWidth);
    ScopedSlotDouble<"KyrelEngine.Screen::get_height", int32_t()> height(&FakeHeight);
    ScopedSlotDouble<"KyrelEngine.Screen::SetResolution", void(int32_t, int32_t, bool, int32_t)> set(&RecordResolution);
    s_Resolutions.clear();
    ApplicationInitiater* initiater = Attach<ApplicationInitiater>("Initiater");
    initiater->scale = 640;
    for (auto [w, h] : {std::pair{1136, 640}, std::pair{2048, 1536}})
    {
        s_Width = w;
        s_Height = h;
        initiater->ScaleScreen();
    }
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{1136, 640}, {853, 640}}), s_Resolutions);
    s_Width = 1136;
    s_Height = 640;
}

// Two taps within 2 s sound once, whatever the effect switch says; after the pause, again.
TEST_F(DebugAndSmall, TheClickSoundPlaysOnceInTwoSeconds)
{
    Data()->SEOn = false;
    OnClickSound* sound = Attach<OnClickSound>("Clicker");
    sound->clip = Tone();
    liveengine::RunFrames(1);
    // The one-shots a tap started, cleared for the next.
    auto sounded = [] {
        TalvexGCVector<KE::GameObject*> shots = gametest::OneShots();
        for (KE::GameObject* shot : shots)
            KE::Object_DestroyImmediate(shot);
        return shots.size();
    };
    sound->OnClick();
    EXPECT_EQ(1u, sounded());
    liveengine::RunFrames(7, 0.25);
    sound->OnMouseUpAsButton();
    EXPECT_EQ(0u, sounded()) << "within 2 s";
    liveengine::RunFrames(1, 0.25);
    sound->OnClick();
    EXPECT_EQ(1u, sounded()) << "after the pause";
}

KE::Rect s_Inset{};
int s_Insets = 0;
void RecordInset(TalvexObject*, KE::Rect* inset)
{
    s_Inset = *inset;
    ++s_Insets;
}
int32_t s_FontSize = 0;
void RecordFontSize(TalvexObject*, int32_t size)
{
    s_FontSize = size;
}

// The insets by anchor and side; a missing element is logged and skipped, and a GUITexture
// without a picture keeps its inset.
TEST_F(DebugAndSmall, TheSizeFixersFitTheScreenOrSkip)
{
    struct Case
    {
        ANCHOR_X x;
        ANCHOR_Y y;
        SIZEFIX fix;
        KE::Rect expected;
    };
    // A 64 x 32 picture on a 1136 x 640 screen, at a quarter of the side fixed to.
    const Case cases[] = {
        {ANCHOR_X_LEFT, ANCHOR_Y_BOTTOM, SIZEFIX_HEIGHT, {0, 0, 320, 160}},
        {ANCHOR_X_CENTER, ANCHOR_Y_CENTER, SIZEFIX_HEIGHT, {-160, -80, 320, 160}},
        {ANCHOR_X_RIGHT, ANCHOR_Y_TOP, SIZEFIX_WIDTH, {-284, -142, 284, 142}},
    };
    for (const Case& c : cases)
    {
        KE::Rect inset{};
        ASSERT_TRUE(guiTextureSizeFixer::Inset(c.x, c.y, c.fix, 0.25f, 1136, 640, 64, 32, inset));
        EXPECT_EQ(RectText(c.expected), RectText(inset));
    }
    KE::Rect unused{};
    EXPECT_FALSE(guiTextureSizeFixer::Inset(ANCHOR_X_LEFT, ANCHOR_Y_TOP, SIZEFIX_WIDTH, 0.25f, 1136, 640, 0, 32, unused));
    EXPECT_FALSE(guiTextureSizeFixer::Inset(ANCHOR_X_LEFT, ANCHOR_Y_TOP, SIZEFIX_HEIGHT, 0.25f, 1136, 640, 64, 0, unused));

    ScopedSlotDouble<"KyrelEngine.Screen::get_width", int32_t()> width(&FakeWidth);
    ScopedSlotDouble<"KyrelEngine.Screen::get_height", int32_t()> height(&FakeHeight);
    ScopedSlotDouble<"KyrelEngine.GUITexture::INTERNAL_set_pixelInset", void(TalvexObject*, KE::Rect*)> insets(&RecordInset);
    ScopedSlotDouble<"KyrelEngine.GUIText::set_fontSize", void(TalvexObject*, int32_t)> fonts(&RecordFontSize);
    ConsoleCapture console;
    (Attach<guiTextSizeFixer>("NoText"))->Resize();
    (Attach<guiTextureSizeFixer>("NoTexture"))->Resize();
    EXPECT_TRUE(console.Contains(kSizeFixerNoGUIText));
    EXPECT_TRUE(console.Contains(kSizeFixerNoGUITexture));

    guiTextSizeFixer* text = Attach<guiTextSizeFixer>("Text");
    KE::GameObject_AddComponent<KE::GUIText>(KE::Component_get_gameObject(text));
    text->fixTo = SIZEFIX_WIDTH;
    text->size = 0.05f;
    text->Resize();
    EXPECT_EQ(56, s_FontSize);

    s_Insets = 0;
    guiTextureSizeFixer* fixer = Attach<guiTextureSizeFixer>("Texture");
    KE::GUITexture* element = KE::GameObject_AddComponent<KE::GUITexture>(KE::Component_get_gameObject(fixer));
    fixer->size = 0.25f;
    fixer->Resize();
    EXPECT_EQ(0, s_Insets) << "no picture yet";
    KE::GUITexture_set_texture(element, KE::Texture2D_New(64, 32));
    fixer->Resize();
    EXPECT_EQ(1, s_Insets);
    EXPECT_EQ(RectText(KE::Rect{0, -160, 320, 160}), RectText(s_Inset));
}
} // namespace debugsmalltest

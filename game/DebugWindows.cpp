/*
 * Draws a line of frame statistics and a time scale slider, and answers debug buttons that edit
 * the player's stored data in place. Drawing goes through the table of calls that DebugWindows_GUI
 * returns, so OnGUI doesn't depend on how a label or slider is made. DebugWindow's Update feeds
 * CountFrame, whose totals StatisticsLine prints, and also applies the ghost rush that its button
 * switches on. The button handlers do nothing while their component is disabled.
 */
#include "game/DebugWindows.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/TimeHelper.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

const char* const kDebugGhostRushOn = "Ghost rush: ON";
const char* const kDebugGhostRushOff = "Ghost rush: OFF";

namespace
{
namespace KE = KyrelEngine;

// The statistics line's share of the screen's height, and its text size.
constexpr float kDebugLineTop = 0.97f;
constexpr float kDebugTextShare = 0.02f;
// The ending slider's band at the bottom of the screen.
constexpr float kDebugSliderTop = 0.9f;
constexpr float kDebugSliderLowest = 1.0f;
constexpr float kDebugSliderHighest = 10.0f;
constexpr int32_t kDebugMorePoints = 50000;
constexpr int32_t kDebugMaxPoints = 100000;

// The default calls: the skin's styles drawn on the repaint event. The area's labels stack
// down from its top left.
struct DebugDrawState
{
    KE::Rect area;
    float next;
    int32_t fontSize;
};
DebugDrawState s_DebugDraw;

// OnGUI code also runs for events other than repaint, so the drawing calls ask here first; having
// no current event counts as not repainting.
bool DebugGUI_Repainting()
{
    auto current = KE::Event::current();
    return current != nullptr && current->type() == KE::EventType_Repaint;
}

void DebugGUI_Box(KE::Rect position, TalvexString* text)
{
    if (DebugGUI_Repainting())
        KE::GUI::skin()->box()->Draw(position, KE::GUIContent::Temp(text), false, false, false, false);
}

void DebugGUI_FontSize(int32_t size)
{
    s_DebugDraw.fontSize = size;
    auto skin = KE::GUI::skin();
    skin->label()->set_fontSize(size);
    skin->button()->set_fontSize(size);
}

void DebugGUI_BeginArea(KE::Rect screenRect)
{
    s_DebugDraw.area = screenRect;
    s_DebugDraw.next = screenRect.m_YMin;
}

void DebugGUI_Label(TalvexString* text)
{
    auto style = KE::GUI::skin()->label();
    // A line is one and a half times the text size, with 12 used until a size is set: size 20
    // gives 30 pixels, no size gives 18.
    const float height = float(s_DebugDraw.fontSize > 0 ? s_DebugDraw.fontSize : 12) * 1.5f;
    const KE::Rect position{s_DebugDraw.area.m_XMin, s_DebugDraw.next, s_DebugDraw.area.m_Width, height};
    // Moves on for every event, not just repaint, so the labels' positions don't depend on the
    // event type.
    s_DebugDraw.next += height;
    if (DebugGUI_Repainting())
        style->Draw(position, KE::GUIContent::Temp(text), false, false, false, false);
}

// No slider control is drawn here: the value stays as it is.
float DebugGUI_HorizontalSlider(float value, float, float)
{
    return value;
}

void DebugGUI_EndArea()
{
}

StoredData* DebugWindows_Data()
{
    return UserData::instance()->data;
}

// Counts from 1 to last inclusive, so 3 gives 1, 2, 3 and anything below 1 an empty list. Each
// call makes a new list, so two fields filled from it don't share one.
TalvexList<int32_t>* DebugWindows_OneTo(int32_t last)
{
    TalvexList<int32_t>* ids = TalvexList_New<int32_t>();
    for (int32_t id = 1; id <= last; ++id)
        ids->Add(id);
    return ids;
}
} // namespace

DebugGUI DebugWindows_DefaultGUI()
{
    return DebugGUI{DebugGUI_Box, DebugGUI_FontSize, DebugGUI_BeginArea, DebugGUI_Label, DebugGUI_HorizontalSlider, DebugGUI_EndArea};
}

// Returns the one table by reference, filled with the defaults on first use; a caller that changes
// an entry changes what later OnGUI calls draw with.
DebugGUI& DebugWindows_GUI()
{
    static DebugGUI calls = DebugWindows_DefaultGUI();
    return calls;
}

// ---- DebugWindow -------------------------------------------------------------------------------
void DebugWindow::Start()
{
    userData = UserData::instance();
    lastCheck = 0.0f;
}

void DebugWindow::Update()
{
    CountFrame(KE::Time::deltaTime());
    if (ghostAppearFlg)
    {
        // Keeps a visit due in every frame (not saved here).
        StoredData* data = DebugWindows_Data();
        const int64_t now = TimeHelper::TickSec();
        if (now < data->nextGhostCommingTime)
            data->nextGhostCommingTime = now;
    }
}

// Closes a second once the frame times add up to 1. With seconds of 60, 50 and 40 frames, the
// first sets avg, max and min to 60; the second makes sum 50 and avg 50 / 1 = 50; the third makes
// sum 90 and avg 90 / 2 = 45, with min 40.
void DebugWindow::CountFrame(float deltaTime)
{
    fps += 1;
    lastCheck += deltaTime;
    if (lastCheck < 1.0f)
        return;
    // Subtracting instead of zeroing carries the excess over: 1.02 leaves 0.02 for the next
    // second.
    lastCheck -= 1.0f;
    lastFps = fps;
    fps = 0;
    if (checksec < 1)
    {
        checksec = 1;
        avg = max = min = lastFps;
        return;
    }
    sum += lastFps;
    checksec += 1;
    // The first second seeds the extremes but is not in the sum: the average is over the seconds
    // summed.
    avg = KE::Mathf::RoundToInt(float(sum) / float(checksec - 1));
    max = lastFps > max ? lastFps : max;
    min = lastFps < min ? lastFps : min;
}

TalvexString* DebugWindow::StatisticsLine()
{
    const int64_t heap = TalvexICall::KyrelEngine_Profiler::get_usedHeapSize() >> 20;
    return TalvexStr("FPS ", lastFps, "  AVG ", avg, "  MAX ", max, "  MIN ", min, "  HEAP ", heap, "MB  SYSTEM ",
                     TalvexICall::KyrelEngine_SystemInfo::get_systemMemorySize(), "MB  TIME ", KE::Mathf::RoundToInt(KE::Time::timeSinceLevelLoad()), "s");
}

void DebugWindow::OnGUI()
{
    const DebugGUI& gui = DebugWindows_GUI();
    const float width = float(KE::Screen::width());
    const float height = float(KE::Screen::height());
    gui.box(KE::Rect{0.0f, height, width, height * kDebugLineTop}, TalvexString::Empty());
    gui.fontSize(KE::Mathf::CeilToInt(height * kDebugTextShare));
    gui.beginArea(KE::Rect{0.0f, height * kDebugLineTop, width, height * kDebugLineTop});
    gui.label(StatisticsLine());
    gui.endArea();
}

void DebugWindow::onClickEnableDebugMenu()
{
    if (!enabled())
        return;
    KE::Debug::Log("DebugWindow: menu");
    menuFlg = !menuFlg;
    for (UILabel* label : {label1, label2, label3, label4, label5, label6})
        if (label != nullptr)
            label->gameObject()->SetActive(menuFlg);
}

// Only the tutorial progress goes back; level, lives and points stay. The save comes before the
// room scene is loaded again.
void DebugWindow::onClickResetButton()
{
    if (!enabled())
        return;
    DebugWindows_Data()->tutoProgress = 0;
    UserData::Save();
    KE::Application::LoadLevel(GameNames::kRoomScene);
}

void DebugWindow::onClickMaxLevelButton()
{
    if (!enabled())
        return;
    // The table is indexed by the level itself, so it needs at least kDebugMaxLevel + 1 entries.
    const int32_t life = TalvexArrayGet(TalvexPtr(Main::Statics()->instance)->maxLifeTable, kDebugMaxLevel);
    StoredData* data = DebugWindows_Data();
    data->level = kDebugMaxLevel;
    data->maxGirlLife = life;
    data->girlLife = life;
    data->fire = kDebugMaxPoints;
    data->debutGhostIds = DebugWindows_OneTo(kDebugMetGhosts);
    data->firstMovieIds = DebugWindows_OneTo(kDebugMetGhosts);
    data->tutoProgress = kStepFreePlay;
    UserData::Save();
    KE::Application::LoadLevel(GameNames::kRoomScene);
}

// Refills as well as raises: a life of 2 out of 5 becomes 6 out of 6. The image is updated after
// both values are set.
void DebugWindow::onClickLifeUp()
{
    if (!enabled())
        return;
    StoredData* data = DebugWindows_Data();
    data->maxGirlLife += 1;
    data->girlLife = data->maxGirlLife;
    TalvexPtr(Main::Statics()->instance)->updateSakuLifeImage();
}

void DebugWindow::onClickFireUp()
{
    if (!enabled())
        return;
    StoredData* data = DebugWindows_Data();
    data->fire += kDebugMorePoints;
    // Main keeps its own copy of the points, so both are written. kDebugMaxPoints is no cap here:
    // 80000 points become 130000.
    Main::Statics()->firePoint = data->fire;
    UserData::Save();
}

void DebugWindow::onClickGhostAppear()
{
    if (!enabled())
        return;
    ghostAppearFlg = !ghostAppearFlg;
    if (ghostAppearLabel != nullptr)
        ghostAppearLabel->set_text(ghostAppearFlg ? kDebugGhostRushOn : kDebugGhostRushOff);
}

// ---- DebugTimeScale, EndingDebug -----------------------------------------------------------------
void DebugTimeScale::OnPress(bool isPressed)
{
    if (!enabled())
        return;
    // Releasing returns to normal speed, not to the scale that was set before the press.
    KE::Time::set_timeScale(isPressed ? kDebugFastScale : 1.0f);
}

// OnGUI applies this value even if nobody moves the slider, and the default slider returns it
// unchanged; starting from 0 would stop the game's time.
void EndingDebug::ctor()
{
    timescale = 1.0f;
}

void EndingDebug::OnGUI()
{
    const DebugGUI& gui = DebugWindows_GUI();
    const float width = float(KE::Screen::width());
    const float height = float(KE::Screen::height());
    gui.beginArea(KE::Rect{0.0f, height * kDebugSliderTop, width, height * (1.0f - kDebugSliderTop)});
    timescale = gui.horizontalSlider(timescale, kDebugSliderLowest, kDebugSliderHighest);
    gui.endArea();
    // Written on every OnGUI call, so it overrides a scale set elsewhere. The audio pitch follows,
    // so sound at scale 2 plays twice as fast.
    KE::Time::set_timeScale(timescale);
    auto source = GetComponent<KE::AudioSource>();
    if (source != nullptr)
        source->set_pitch(timescale);
}

#include "DebugWindows.talvex.h"

TALVEX_SCRIPT_CLASS(OnClickDebug, KE::TalvexBehaviour)
{
}

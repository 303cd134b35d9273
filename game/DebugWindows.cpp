#include "game/DebugWindows.h"
#include <string>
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

bool DebugGUI_Repainting()
{
    KE::Event* current = KE::Event_get_current();
    return current != nullptr && KE::Event_get_type(current) == KE::EventType_Repaint;
}

void DebugGUI_Box(KE::Rect position, TalvexString* text)
{
    if (DebugGUI_Repainting())
        KE::GUIStyle_Draw(KE::GUISkin_get_box(KE::GUI_get_skin()), position, KE::GUIContent_Temp(text), false, false, false, false);
}

void DebugGUI_FontSize(int32_t size)
{
    s_DebugDraw.fontSize = size;
    KE::GUISkin* skin = KE::GUI_get_skin();
    KE::GUIStyle_set_fontSize(KE::GUISkin_get_label(skin), size);
    KE::GUIStyle_set_fontSize(KE::GUISkin_get_button(skin), size);
}

void DebugGUI_BeginArea(KE::Rect screenRect)
{
    s_DebugDraw.area = screenRect;
    s_DebugDraw.next = screenRect.m_YMin;
}

void DebugGUI_Label(TalvexString* text)
{
    KE::GUIStyle* style = KE::GUISkin_get_label(KE::GUI_get_skin());
    const float height = float(s_DebugDraw.fontSize > 0 ? s_DebugDraw.fontSize : 12) * 1.5f;
    const KE::Rect position{s_DebugDraw.area.m_XMin, s_DebugDraw.next, s_DebugDraw.area.m_Width, height};
    s_DebugDraw.next += height;
    if (DebugGUI_Repainting())
        KE::GUIStyle_Draw(style, position, KE::GUIContent_Temp(text), false, false, false, false);
}

// No slider control is drawn here: the value stays as it is.
float DebugGUI_HorizontalSlider(float value, float, float)
{
    return value;
}

void DebugGUI_EndArea()
{
}

float DebugWindows_ScreenWidth()
{
    return float(KE::Screen_get_width());
}

float DebugWindows_ScreenHeight()
{
    return float(KE::Screen_get_height());
}

StoredData* DebugWindows_Data()
{
    return UserData_get_instance()->data;
}

TalvexList<int32_t>* DebugWindows_OneTo(int32_t last)
{
    TalvexList<int32_t>* ids = TalvexList_New<int32_t>();
    for (int32_t id = 1; id <= last; ++id)
        TalvexList_Add(ids, id);
    return ids;
}

void DebugWindows_Append(std::string& line, const char* literal, int64_t value)
{
    line += literal;
    line += std::to_string(value);
}
} // namespace

DebugGUI DebugWindows_DefaultGUI()
{
    return DebugGUI{DebugGUI_Box, DebugGUI_FontSize, DebugGUI_BeginArea, DebugGUI_Label, DebugGUI_HorizontalSlider, DebugGUI_EndArea};
}

DebugGUI& DebugWindows_GUI()
{
    static DebugGUI calls = DebugWindows_DefaultGUI();
    return calls;
}

// ---- DebugWindow -------------------------------------------------------------------------------
void DebugWindow_Start(DebugWindow* self)
{
    self->userData = UserData_get_instance();
    self->lastCheck = 0.0f;
}

void DebugWindow_Update(DebugWindow* self)
{
    DebugWindow_CountFrame(self, TalvexICall::KyrelEngine_Time::get_deltaTime());
    if (self->ghostAppearFlg)
    {
        // Keeps a visit due in every frame (not saved here).
        StoredData* data = DebugWindows_Data();
        const int64_t now = TimeHelper_TickSec();
        if (now < data->nextGhostCommingTime)
            data->nextGhostCommingTime = now;
    }
}

void DebugWindow_CountFrame(DebugWindow* self, float deltaTime)
{
    self->fps += 1;
    self->lastCheck += deltaTime;
    if (self->lastCheck < 1.0f)
        return;
    self->lastCheck -= 1.0f;
    self->lastFps = self->fps;
    self->fps = 0;
    if (self->checksec < 1)
    {
        self->checksec = 1;
        self->avg = self->max = self->min = self->lastFps;
        return;
    }
    self->sum += self->lastFps;
    self->checksec += 1;
    // The first second seeds the extremes but is not in the sum: the average is over the seconds
    // summed.
    self->avg = KE::Mathf_RoundToInt(float(self->sum) / float(self->checksec - 1));
    self->max = self->lastFps > self->max ? self->lastFps : self->max;
    self->min = self->lastFps < self->min ? self->lastFps : self->min;
}

TalvexString* DebugWindow_StatisticsLine(DebugWindow* self)
{
    std::string line;
    DebugWindows_Append(line, "FPS ", self->lastFps);
    DebugWindows_Append(line, "  AVG ", self->avg);
    DebugWindows_Append(line, "  MAX ", self->max);
    DebugWindows_Append(line, "  MIN ", self->min);
    DebugWindows_Append(line, "  HEAP ", int64_t(TalvexICall::KyrelEngine_Profiler::get_usedHeapSize() >> 20));
    DebugWindows_Append(line, "MB  SYSTEM ", TalvexICall::KyrelEngine_SystemInfo::get_systemMemorySize());
    DebugWindows_Append(line, "MB  TIME ", KE::Mathf_RoundToInt(TalvexICall::KyrelEngine_Time::get_timeSinceLevelLoad()));
    line += "s";
    return TalvexStringNew(line.c_str());
}

void DebugWindow_OnGUI(DebugWindow* self)
{
    const DebugGUI& gui = DebugWindows_GUI();
    const float width = DebugWindows_ScreenWidth();
    const float height = DebugWindows_ScreenHeight();
    gui.box(KE::Rect{0.0f, height, width, height * kDebugLineTop}, TalvexString_Empty());
    gui.fontSize(KE::Mathf_CeilToInt(height * kDebugTextShare));
    gui.beginArea(KE::Rect{0.0f, height * kDebugLineTop, width, height * kDebugLineTop});
    gui.label(DebugWindow_StatisticsLine(self));
    gui.endArea();
}

void DebugWindow_onClickEnableDebugMenu(DebugWindow* self)
{
    if (!KE::Behaviour_get_enabled(self))
        return;
    KE::Debug_Log(TalvexStringNew("DebugWindow: menu"));
    self->menuFlg = !self->menuFlg;
    for (UILabel* label : {self->label1, self->label2, self->label3, self->label4, self->label5, self->label6})
        if (label != nullptr)
            KE::GameObject_SetActive(KE::Component_get_gameObject(label), self->menuFlg);
}

void DebugWindow_onClickResetButton(DebugWindow* self)
{
    if (!KE::Behaviour_get_enabled(self))
        return;
    DebugWindows_Data()->tutoProgress = 0;
    UserData_Save();
    KE::Application_LoadLevel(TalvexStringNew(GameNames::kRoomScene));
}

void DebugWindow_onClickMaxLevelButton(DebugWindow* self)
{
    if (!KE::Behaviour_get_enabled(self))
        return;
    Main* main = &*TalvexRef<Main>(Main_Statics()->instance);
    const int32_t life = TalvexArrayGet(&*TalvexRef<TalvexArrayOf<int32_t>>(main->maxLifeTable), kDebugMaxLevel);
    StoredData* data = DebugWindows_Data();
    data->level = kDebugMaxLevel;
    data->maxGirlLife = life;
    data->girlLife = life;
    data->fire = kDebugMaxPoints;
    data->debutGhostIds = DebugWindows_OneTo(kDebugMetGhosts);
    data->firstMovieIds = DebugWindows_OneTo(kDebugMetGhosts);
    data->tutoProgress = kStepFreePlay;
    UserData_Save();
    KE::Application_LoadLevel(TalvexStringNew(GameNames::kRoomScene));
}

void DebugWindow_onClickLifeUp(DebugWindow* self)
{
    if (!KE::Behaviour_get_enabled(self))
        return;
    StoredData* data = DebugWindows_Data();
    data->maxGirlLife += 1;
    data->girlLife = data->maxGirlLife;
    Main_updateSakuLifeImage(&*TalvexRef<Main>(Main_Statics()->instance));
}

void DebugWindow_onClickFireUp(DebugWindow* self)
{
    if (!KE::Behaviour_get_enabled(self))
        return;
    StoredData* data = DebugWindows_Data();
    data->fire += kDebugMorePoints;
    Main_Statics()->firePoint = data->fire;
    UserData_Save();
}

void DebugWindow_onClickGhostAppear(DebugWindow* self)
{
    if (!KE::Behaviour_get_enabled(self))
        return;
    self->ghostAppearFlg = !self->ghostAppearFlg;
    if (self->ghostAppearLabel != nullptr)
        UILabel_set_text(self->ghostAppearLabel, TalvexStringNew(self->ghostAppearFlg ? kDebugGhostRushOn : kDebugGhostRushOff));
}

// ---- DebugTimeScale, EndingDebug -----------------------------------------------------------------
void DebugTimeScale_OnPress(DebugTimeScale* self, bool isPressed)
{
    if (!KE::Behaviour_get_enabled(self))
        return;
    TalvexICall::KyrelEngine_Time::set_timeScale(isPressed ? kDebugFastScale : 1.0f);
}

void EndingDebug_ctor(EndingDebug* self)
{
    self->timescale = 1.0f;
}

void EndingDebug_OnGUI(EndingDebug* self)
{
    const DebugGUI& gui = DebugWindows_GUI();
    const float width = DebugWindows_ScreenWidth();
    const float height = DebugWindows_ScreenHeight();
    gui.beginArea(KE::Rect{0.0f, height * kDebugSliderTop, width, height * (1.0f - kDebugSliderTop)});
    self->timescale = gui.horizontalSlider(self->timescale, kDebugSliderLowest, kDebugSliderHighest);
    gui.endArea();
    TalvexICall::KyrelEngine_Time::set_timeScale(self->timescale);
    KE::AudioSource* source = KE::Component_GetComponent<KE::AudioSource>(self);
    if (source != nullptr)
        KE::AudioSource_set_pitch(source, self->timescale);
}

TALVEX_CLASS(DebugWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DebugWindow", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ghostAppearLabel, kTalvexFieldPublic);
    TALVEX_FIELD(label1, kTalvexFieldPublic);
    TALVEX_FIELD(label2, kTalvexFieldPublic);
    TALVEX_FIELD(label3, kTalvexFieldPublic);
    TALVEX_FIELD(label4, kTalvexFieldPublic);
    TALVEX_FIELD(label5, kTalvexFieldPublic);
    TALVEX_FIELD(label6, kTalvexFieldPublic);
    TALVEX_FIELD(fps, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(lastFps, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(checksec, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(avg, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(sum, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(max, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(min, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(lastCheck, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ghostAppearFlg, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(menuFlg, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", DebugWindow_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", DebugWindow_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", DebugWindow_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("onClickEnableDebugMenu", DebugWindow_onClickEnableDebugMenu, kTalvexMethodPublic);
    TALVEX_METHOD("onClickResetButton", DebugWindow_onClickResetButton, kTalvexMethodPublic);
    TALVEX_METHOD("onClickMaxLevelButton", DebugWindow_onClickMaxLevelButton, kTalvexMethodPublic);
    TALVEX_METHOD("onClickLifeUp", DebugWindow_onClickLifeUp, kTalvexMethodPublic);
    TALVEX_METHOD("onClickFireUp", DebugWindow_onClickFireUp, kTalvexMethodPublic);
    TALVEX_METHOD("onClickGhostAppear", DebugWindow_onClickGhostAppear, kTalvexMethodPublic);
}

TALVEX_CLASS(DebugTimeScale, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DebugTimeScale", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnPress", DebugTimeScale_OnPress, kTalvexMethodPrivate);
}

TALVEX_CLASS(EndingDebug, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "EndingDebug", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(timescale, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(EndingDebug_ctor);
    TALVEX_METHOD("OnGUI", EndingDebug_OnGUI, kTalvexMethodPrivate);
}

TALVEX_CLASS(OnClickDebug, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "OnClickDebug", kTalvexTypeAttrPublic)
{
}

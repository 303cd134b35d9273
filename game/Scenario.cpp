#include "game/Scenario.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/MessageController.h"
#include "game/Story.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"

namespace
{
namespace KE = KyrelEngine;

StoredData* Scenario_Data(UIMain* self)
{
    return TalvexRef<StoredData>(TalvexRef<UserData>(self->userData)->data).Get();
}

// The chapters' first steps, by the level whose level-up opens them.
struct ScenarioChapter
{
    int32_t level;
    int32_t firstStep;
};
constexpr ScenarioChapter kScenarioChapters[] = {
    {1, 301}, {4, 401},  {5, 651},  {6, 661},  {7, 671},  {10, 681}, {12, 691}, {14, 701}, {16, 721},
    {18, 731}, {20, 751}, {22, 761}, {24, 771}, {26, 781}, {29, 801}, {31, 811}, {34, 831}, {kEndingLevel, kStepEnding},
};

// The level switch: a closed level-up window opens the level's chapter (the ending at its
// level); at any other level the room's events run again.
void Scenario_LevelSwitch(UIMain* self, StoredData* data)
{
    UIMainStatics* hud = UIMain_Statics();
    const int32_t firstStep = Scenario_ChapterFirstStep(data->level);
    if (firstStep == 0)
    {
        hud->LevelUpWindowClose = false;
        Main_Statics()->roomActionFlg = true;
        return;
    }
    if (!hud->LevelUpWindowClose)
        return;
    hud->LevelUpWindowClose = false;
    if (data->level == kEndingLevel)
        UIMain_CameraControler(self, 0);
    else
        hud->BlackBgPanelOff = true;
    data->tutoProgress = firstStep;
}

// The notice that an item's effect ran out.
void Scenario_ItemExpiredStep(UIMain* self)
{
    UIMain_Statics()->BlackBgPanelOff = true;
    Scenario_Show(self->messageArea, true);
    Scenario_Message(self, kItemExpiredMessage);
}

void Scenario_ItemExpiredCloseStep(UIMain* self)
{
    Scenario_Show(self->messageArea, false);
    Scenario_Data(self)->tutoProgress = kStepFreePlay;
    UserData_Save();
}
} // namespace

void UIMain_tutorialProcess(UIMain* self)
{
    UIMainStatics* hud = UIMain_Statics();
    if (!hud->tutoFlg)
        return;
    hud->tutoFlg = false;
    StoredData* data = Scenario_Data(self);
    Scenario_LevelSwitch(self, data);
    Scenario_RunStep(self, data->tutoProgress);
}

int32_t Scenario_ChapterFirstStep(int32_t level)
{
    for (const ScenarioChapter& chapter : kScenarioChapters)
        if (chapter.level == level)
            return chapter.firstStep;
    return 0;
}

// The tutorial's, the chapters' and the ending's entries are rows of the story's tables.
void Scenario_RunStep(UIMain* self, int32_t step)
{
    switch (step)
    {
    case kStepItemExpired:
        Scenario_ItemExpiredStep(self);
        break;
    case kStepItemExpiredClose:
        Scenario_ItemExpiredCloseStep(self);
        break;
    default:
        Story_RunStep(self, step);
        break;
    }
}

void Scenario_Message(UIMain* self, int32_t messageId)
{
    MessageData* record = TalvexRef<MessageData>(MessageData_MasterByID(messageId)).Get();
    MessageController_show(TalvexRef<MessageController>(self->mc).Get(), record->text, record->speeker);
}

void Scenario_Frame(UIMain* self, ScenarioFrame frame)
{
    KE::Renderer* renderer = TalvexCast<KE::Renderer>(KE::GameObject_get_renderer(TalvexRef<KE::GameObject>(self->HazeFace).Get()));
    const KE::Vector2 offset{(frame & 1) != 0 ? 0.5f : 0.0f, (frame & 2) != 0 ? 0.5f : 0.0f};
    KE::Material_set_mainTextureOffset(KE::Renderer_get_material(TalvexRef<KE::Renderer>(renderer).Get()), offset);
}

void Scenario_Taps(UIMain* self, bool on)
{
    TalvexRef<MessageController>(self->mc)->cannottext = on;
}

void Scenario_Show(KE::GameObject* target, bool shown)
{
    KE::GameObject_SetActive(target, shown);
}

void Scenario_Wait(UIMain* self, float seconds)
{
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(UIMain_WaitTime)(self, seconds).GetEnumerator());
}

void Scenario_Advance(UIMain* self)
{
    UIMain_onReaded(self);
}

void Scenario_Poll()
{
    UIMain_Statics()->tutoFlg = true;
}

void Scenario_GoTo(UIMain* self, int32_t step, bool runNextFrame)
{
    Scenario_Data(self)->tutoProgress = step;
    if (runNextFrame)
        UIMain_Statics()->tutoFlg = true;
}

void Scenario_Sound(UIMain* self, const char* objectName, bool onlyWithEffects)
{
    if (onlyWithEffects && !Scenario_Data(self)->SEOn)
        return;
    KE::GameObject* holder = TalvexRef<KE::GameObject>(KE::GameObject_Find(TalvexStringNew(objectName))).Get();
    KE::AudioSource_Play(KE::GameObject_GetComponent<KE::AudioSource>(holder));
}

void Scenario_StopSound(const char* objectName)
{
    KE::GameObject* holder = TalvexRef<KE::GameObject>(KE::GameObject_Find(TalvexStringNew(objectName))).Get();
    KE::AudioSource_Stop(KE::GameObject_GetComponent<KE::AudioSource>(holder));
}

void Scenario_Fade(KE::GameObject* target, float alpha, float seconds)
{
    TweenAlpha_Begin(target, seconds, alpha);
}

KE::GameObject* Scenario_Spawn(const char* prefabPath, const char* name)
{
    KE::Object* prefab = KE::Resources_Load(TalvexStringNew(prefabPath));
    KE::GameObject* made = TalvexCast<KE::GameObject>(KE::Object_Instantiate(TalvexRef<KE::Object>(prefab).Get()));
    KE::Object_set_name(made, TalvexStringNew(name));
    return made;
}

void Scenario_Close(UIMain* self)
{
    Scenario_Show(self->messageArea, false);
    Scenario_Show(self->BaseIF, true);
    Main_Statics()->roomActionFlg = true;
    Scenario_Data(self)->tutoProgress = kStepFreePlay;
    UserData_Save();
}

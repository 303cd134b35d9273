/*
 * Runs the story one step at a time and supplies the small actions its steps are made of.
 * UIMain::tutorialProcess acts only while tutoFlg is set: it clears the flag, lets the level
 * switch open a chapter, then runs the step that tutoProgress names. A step moves the story on by
 * changing tutoProgress in the stored data, and asks for another run by setting tutoFlg again;
 * otherwise the story rests until something else sets it.
 */
#include "game/Scenario.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/MessageController.h"
#include "game/Story.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/WidgetKit.h"

namespace
{
namespace KE = KyrelEngine;

StoredData* Scenario_Data(UIMain* self)
{
    return TalvexPtr(self->userData)->data;
}

// The chapters' first steps, by the level whose level-up opens them.
struct ScenarioChapter
{
    int32_t level;
    int32_t firstStep;
};
// Levels are matched exactly: level 5 opens step 651, while level 8 has no row and gives 0.
constexpr ScenarioChapter kScenarioChapters[] = {
    {1, 301}, {4, 401},  {5, 651},  {6, 661},  {7, 671},  {10, 681}, {12, 691}, {14, 701}, {16, 721},
    {18, 731}, {20, 751}, {22, 761}, {24, 771}, {26, 781}, {29, 801}, {31, 811}, {34, 831}, {kEndingLevel, kStepEnding},
};

// The level switch: a closed level-up window opens the level's chapter (the ending at its
// level); at any other level the room's events run again.
void Scenario_LevelSwitch(UIMain* self, StoredData* data)
{
    UIMainStatics* hud = UIMain::Statics();
    const int32_t firstStep = Scenario_ChapterFirstStep(data->level);
    if (firstStep == 0)
    {
        hud->LevelUpWindowClose = false;
        Main::Statics()->roomActionFlg = true;
        return;
    }
    if (!hud->LevelUpWindowClose)
        return;
    // Cleared so that the chapter opens once; left set, the next run would put the step back to
    // the chapter's start.
    hud->LevelUpWindowClose = false;
    if (data->level == kEndingLevel)
        self->CameraControler(0);
    else
        hud->BlackBgPanelOff = true;
    data->tutoProgress = firstStep;
}

// The notice that an item's effect ran out.
void Scenario_ItemExpiredStep(UIMain* self)
{
    UIMain::Statics()->BlackBgPanelOff = true;
    Scenario_Show(self->messageArea, true);
    Scenario_Message(self, kItemExpiredMessage);
}

void Scenario_ItemExpiredCloseStep(UIMain* self)
{
    Scenario_Show(self->messageArea, false);
    Scenario_Data(self)->tutoProgress = kStepFreePlay;
    UserData::Save();
}
} // namespace

void UIMain::tutorialProcess()
{
    UIMainStatics* hud = UIMain::Statics();
    if (!hud->tutoFlg)
        return;
    // Cleared before the step runs, because a step may set it again to be run once more.
    hud->tutoFlg = false;
    StoredData* data = Scenario_Data(this);
    Scenario_LevelSwitch(this, data);
    // tutoProgress is read after the level switch, so a chapter just opened runs its first step in
    // this same call.
    Scenario_RunStep(this, data->tutoProgress);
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
    MessageData* record = MessageData::MasterByID(messageId);
    TalvexPtr(self->mc)->show(record->text, record->speeker);
}

void Scenario_Frame(UIMain* self, ScenarioFrame frame)
{
    KE::Renderer* renderer = TalvexPtr(self->HazeFace)->renderer();
    // Bit 0 of the frame gives the horizontal half and bit 1 the vertical one: frame 2 gives (0,
    // 0.5), frame 3 gives (0.5, 0.5).
    const KE::Vector2 offset{(frame & 1) != 0 ? 0.5f : 0.0f, (frame & 2) != 0 ? 0.5f : 0.0f};
    TalvexPtr(renderer)->material()->set_mainTextureOffset(offset);
}

void Scenario_Taps(UIMain* self, bool on)
{
    TalvexPtr(self->mc)->cannottext = on;
}

void Scenario_Show(KE::GameObject* target, bool shown)
{
    TalvexPtr(target)->SetActive(shown);
}

void Scenario_Wait(UIMain* self, float seconds)
{
    self->StartCoroutine(self->WaitTime(seconds));
}

void Scenario_Advance(UIMain* self)
{
    self->onReaded();
}

void Scenario_Poll()
{
    UIMain::Statics()->tutoFlg = true;
}

void Scenario_GoTo(UIMain* self, int32_t step, bool runNextFrame)
{
    // Only the data in memory changes; nothing is saved here. Without runNextFrame the new step
    // waits until tutoFlg is set elsewhere.
    Scenario_Data(self)->tutoProgress = step;
    if (runNextFrame)
        UIMain::Statics()->tutoFlg = true;
}

void Scenario_Sound(UIMain* self, const char* objectName, bool onlyWithEffects)
{
    if (onlyWithEffects && !Scenario_Data(self)->SEOn)
        return;
    // The scene must hold an object of this name with an audio source.
    auto holder = KE::GameObject::Find(objectName);
    holder->GetComponent<KE::AudioSource>()->Play();
}

void Scenario_StopSound(const char* objectName)
{
    auto holder = KE::GameObject::Find(objectName);
    holder->GetComponent<KE::AudioSource>()->Stop();
}

void Scenario_Fade(KE::GameObject* target, float alpha, float seconds)
{
    // The tween takes the duration before the alpha, the reverse of this function's order.
    TweenAlpha_Begin(target, seconds, alpha);
}

KE::GameObject* Scenario_Spawn(const char* prefabPath, const char* name)
{
    KE::Object* prefab = KE::Resources::Load(prefabPath);
    KE::GameObject* made = KE::Object::Instantiate<KE::GameObject>(prefab);
    made->set_name(name);
    return made;
}

void Scenario_Close(UIMain* self)
{
    Scenario_Show(self->messageArea, false);
    Scenario_Show(self->BaseIF, true);
    Main::Statics()->roomActionFlg = true;
    // The step goes back to free play before the save, so that the save does not keep the finished
    // chapter's step.
    Scenario_Data(self)->tutoProgress = kStepFreePlay;
    UserData::Save();
}

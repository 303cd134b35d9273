#include "game/standard-assets/demos/viewer/CharacterViewer.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "game/standard-assets/demos/viewer/ViewerNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
constexpr int32_t kViewerEscapeKey = 27;
constexpr float kViewerCrossFade = 0.3f;

struct ViewerClipButton
{
    float x, y;
    WrapMode wrap;
};
// The clip buttons, in the order of ViewerNames::kClips.
constexpr ViewerClipButton kViewerClipButtons[ViewerNames::kClipCount] = {
    {20, 20, WrapMode_Loop},  {90, 20, WrapMode_Loop},  {160, 20, WrapMode_Loop}, {230, 20, WrapMode_Once}, {300, 20, WrapMode_Once},
    {370, 20, WrapMode_Once}, {440, 20, WrapMode_Once}, {510, 20, WrapMode_Once}, {580, 20, WrapMode_Loop}, {20, 65, WrapMode_Once},
};

void ViewerPlay(GameObject* character, int32_t wrap, TalvexString* clip)
{
    Animation* animation = static_cast<Animation*>(GameObject_get_animation(character));
    Animation_set_wrapMode(animation, wrap);
    Animation_CrossFade(animation, clip, kViewerCrossFade, PlayMode_StopSameLayer);
}

// The steps index the scene's arrays directly; an array the scene left short or empty, or an
// empty entry, is passed over rather than raising in the middle of a step.
int32_t ViewerCount(TalvexArrayOf<GameObject*>* items) { return items != nullptr ? int32_t(TalvexArrayLength(items)) : 0; }
GameObject* ViewerItem(TalvexArrayOf<GameObject*>* items, int32_t index)
{
    return index >= 0 && index < ViewerCount(items) ? TalvexArrayGet(items, index) : nullptr;
}
void ViewerSetActive(GameObject* item, bool active)
{
    if (Object_op_Implicit(item))
        GameObject_SetActive(item, active);
}
// Every entry but `keep` off.
void ViewerHideOthers(TalvexArrayOf<GameObject*>* items, int32_t keep)
{
    for (int32_t i = 0; i < ViewerCount(items); ++i)
        if (i != keep)
            ViewerSetActive(TalvexArrayGet(items, i), false);
}
void ViewerHideAll(TalvexArrayOf<GameObject*>* items) { ViewerHideOthers(items, -1); }

void ViewerStepBack(int32_t& index, int32_t length)
{
    if (length <= 0)
        return;
    index = index <= 0 ? length - 1 : index - 1;
}
void ViewerStepOn(int32_t& index, int32_t length)
{
    if (length <= 0)
        return;
    index = index + 1 >= length ? 0 : index + 1;
}
int32_t ViewerAnimationCount(Elf_Manager* self) { return self->aniname != nullptr ? int32_t(TalvexArrayLength(self->aniname)) : 0; }
TalvexString* ViewerAnimationName(Elf_Manager* self, int32_t index)
{
    return index >= 0 && index < ViewerAnimationCount(self) ? TalvexArrayGet(self->aniname, index) : nullptr;
}

// The character holds the selected wand and pet; the other variants are hidden.
void ViewerShowHeld(Elf_Manager* self)
{
    ViewerHideOthers(self->ElfWand, self->iWand);
    ViewerHideOthers(self->ElfPet, self->iPet);
    ViewerHideOthers(self->ElfChar, self->iElf);
    ViewerSetActive(ViewerItem(self->ElfWand, self->iWand), true);
    ViewerSetActive(ViewerItem(self->ElfPet, self->iPet), true);
}

void ViewerShowAnimation(Elf_Manager* self)
{
    if (self->iani == 0)
    {
        ViewerHideAll(self->ElfWand);
        ViewerHideAll(self->ElfPet);
    }
    else
    {
        ViewerShowHeld(self);
    }
    ViewerSetActive(ViewerItem(self->ElfChar, self->iElf), true);
    if (TalvexString* clip = ViewerAnimationName(self, self->iani))
        Animation_CrossFade(static_cast<Animation*>(GameObject_get_animation(self->Elf)), clip, kViewerCrossFade, PlayMode_StopSameLayer);
}

void ViewerShowCharacter(Elf_Manager* self)
{
    ViewerHideOthers(self->ElfChar, self->iElf);
    ViewerSetActive(ViewerItem(self->ElfChar, self->iElf), true);
}
void ViewerShowWand(Elf_Manager* self)
{
    ViewerHideOthers(self->Wand, self->iWand);
    if (self->iani > 0)
        ViewerShowHeld(self);
    ViewerSetActive(ViewerItem(self->Wand, self->iWand), true);
}
void ViewerShowPet(Elf_Manager* self)
{
    ViewerHideOthers(self->Pet, self->iPet);
    if (self->iani > 0)
        ViewerShowHeld(self);
    ViewerSetActive(ViewerItem(self->Pet, self->iPet), true);
}

TalvexString* ViewerItemName(GameObject* item) { return Object_op_Implicit(item) ? Object_get_name(item) : Text(""); }
} // namespace

// ---- characterRotate --------------------------------------------------------------------------
void characterRotate_ctor(characterRotate* self)
{
    self->gameObjArray = TalvexArrayNewOf<GameObject*>(15);
    self->AniList = TalvexArrayNewOf<AnimationClip*>(15);
    self->minimum = 2.0f;
    self->maximum = 50.0f;
    self->touchDirection = Text(ViewerNames::kTouchDirection);
}

void characterRotate_Start(characterRotate*) {}

void characterRotate_Update(characterRotate*)
{
    if (Input_GetKeyDown(kViewerEscapeKey))
        Application_Quit();
}

void characterRotate_OnGUI(characterRotate* self)
{
    for (int i = 0; i < ViewerNames::kClipCount; ++i)
    {
        const ViewerClipButton& button = kViewerClipButtons[i];
        TalvexString* clip = Text(ViewerNames::kClips[i]);
        if (GUI_Button(Rect{button.x, button.y, 70, 40}, clip))
            ViewerPlay(self->frog, button.wrap, clip);
    }
}

// ---- Elf_Manager ------------------------------------------------------------------------------
void Elf_Manager_OnGUI(Elf_Manager* self)
{
    using StepCall = void (*)(Elf_Manager*);
    struct Row
    {
        const char* caption;
        TalvexString* item;
        StepCall previous, next;
    };
    TalvexString* animation = ViewerAnimationName(self, self->iani);
    const Row rows[4] = {
        {ViewerNames::kCharacterRow, ViewerItemName(ViewerItem(self->ElfChar, self->iElf)), &Elf_Manager_prevChar, &Elf_Manager_nextChar},
        {ViewerNames::kAnimationRow, animation != nullptr ? animation : Text(""), &Elf_Manager_prevAni, &Elf_Manager_nextAni},
        {ViewerNames::kWandRow, ViewerItemName(ViewerItem(self->Wand, self->iWand)), &Elf_Manager_prevWand, &Elf_Manager_nextWand},
        {ViewerNames::kPetRow, ViewerItemName(ViewerItem(self->Pet, self->iPet)), &Elf_Manager_prevPet, &Elf_Manager_nextPet},
    };
    for (int i = 0; i < 4; ++i)
    {
        const float y = 30.0f + 30.0f * float(i);
        GUI_Label(Rect{10, y, 100, 20}, Text(rows[i].caption));
        if (GUI_Button(Rect{80, y, 25, 25}, Text(ViewerNames::kPreviousCaption)))
            rows[i].previous(self);
        GUI_Label(Rect{110, y, 100, 20}, rows[i].item);
        if (GUI_Button(Rect{160, y, 25, 25}, Text(ViewerNames::kNextCaption)))
            rows[i].next(self);
    }
    if (GUI_Button(Rect{10, 150, 60, 25}, Text(ViewerNames::kResetCaption)))
        Elf_Manager_Reset(self);
}

void Elf_Manager_Reset(Elf_Manager* self)
{
    self->iElf = self->iWand = self->iPet = self->iani = 0;
    // Each array over its own length: parallel arrays the scene left unequal still end with only
    // their first entries shown.
    ViewerHideAll(self->ElfWand);
    ViewerHideAll(self->Wand);
    ViewerHideAll(self->ElfPet);
    ViewerHideAll(self->Pet);
    ViewerHideAll(self->ElfChar);
    if (TalvexString* clip = ViewerAnimationName(self, 0))
        Animation_CrossFade(static_cast<Animation*>(GameObject_get_animation(self->Elf)), clip, kViewerCrossFade, PlayMode_StopSameLayer);
    ViewerSetActive(ViewerItem(self->ElfChar, 0), true);
    ViewerSetActive(ViewerItem(self->Wand, 0), true);
    ViewerSetActive(ViewerItem(self->Pet, 0), true);
}

void Elf_Manager_prevChar(Elf_Manager* self)
{
    ViewerStepBack(self->iElf, ViewerCount(self->ElfChar));
    ViewerShowCharacter(self);
}
void Elf_Manager_nextChar(Elf_Manager* self)
{
    ViewerStepOn(self->iElf, ViewerCount(self->ElfChar));
    ViewerShowCharacter(self);
}
void Elf_Manager_prevAni(Elf_Manager* self)
{
    ViewerStepBack(self->iani, ViewerAnimationCount(self));
    ViewerShowAnimation(self);
}
void Elf_Manager_nextAni(Elf_Manager* self)
{
    ViewerStepOn(self->iani, ViewerAnimationCount(self));
    ViewerShowAnimation(self);
}
void Elf_Manager_prevWand(Elf_Manager* self)
{
    ViewerStepBack(self->iWand, ViewerCount(self->Wand));
    ViewerShowWand(self);
}
void Elf_Manager_nextWand(Elf_Manager* self)
{
    ViewerStepOn(self->iWand, ViewerCount(self->Wand));
    ViewerShowWand(self);
}
void Elf_Manager_prevPet(Elf_Manager* self)
{
    ViewerStepBack(self->iPet, ViewerCount(self->Pet));
    ViewerShowPet(self);
}
void Elf_Manager_nextPet(Elf_Manager* self)
{
    ViewerStepOn(self->iPet, ViewerCount(self->Pet));
    ViewerShowPet(self);
}

// ---- Manager ----------------------------------------------------------------------------------
void Manager_Start(Manager*) {}

void Manager_Update(Manager* self)
{
    if (Input_GetMouseButtonUp(0))
    {
        self->left = self->right = self->cameraIn = self->cameraOut = false;
        return;
    }
    // 5 radians a second.
    const float turn = DeltaTime() * 5.0f;
    if (self->left)
        Transform_RotateAround(GameObject_get_transform(self->CameraObj), Vector3{0.0f, -1.0f, 0.0f}, turn);
    if (self->right)
        Transform_RotateAround(GameObject_get_transform(self->CameraObj), Vector3{0.0f, 1.0f, 0.0f}, turn);
    if (self->cameraIn && Camera_get_fieldOfView(self->camera) >= 20.0f)
        Camera_set_fieldOfView(self->camera, Camera_get_fieldOfView(self->camera) - 1.0f);
    if (self->cameraOut && Camera_get_fieldOfView(self->camera) <= 60.0f)
        Camera_set_fieldOfView(self->camera, Camera_get_fieldOfView(self->camera) + 1.0f);
}

void Manager_OnGUI(Manager* self)
{
    const float w = float(Screen_get_width() / 2);
    // A repeat button also reports the release over it; that release already cleared the flags
    // in this frame's Update, so it must not set one again.
    const bool release = Event_get_type(Event_get_current()) == EventType_MouseUp;
    auto held = [release](Rect position, const char* caption) { return GUI_RepeatButton(position, Text(caption)) && !release; };
    if (held(Rect{w - 170, 450, 100, 50}, ViewerNames::kZoomInCaption))
        self->cameraIn = true;
    if (GUI_Button(Rect{w - 50, 450, 100, 50}, Text(ViewerNames::kResetZoomCaption)))
        Camera_set_fieldOfView(self->camera, 40.0f);
    if (held(Rect{w + 70, 450, 100, 50}, ViewerNames::kZoomOutCaption))
        self->cameraOut = true;
    if (held(Rect{w - 170, 520, 100, 50}, ViewerNames::kTurnLeftCaption))
        self->left = true;
    if (GUI_Button(Rect{w - 50, 520, 100, 50}, Text(ViewerNames::kResetTurnCaption)))
        Transform_set_eulerAngles(GameObject_get_transform(self->CameraObj), Vector3{0.0f, 0.0f, 0.0f});
    if (held(Rect{w + 70, 520, 100, 50}, ViewerNames::kTurnRightCaption))
        self->right = true;
}

TALVEX_CLASS(characterRotate, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "characterRotate", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(frog, kTalvexFieldPublic);
    TALVEX_FIELD(FpsRect, kTalvexFieldPrivate);
    TALVEX_FIELD(frpString, kTalvexFieldPrivate);
    TALVEX_FIELD(instanceObj, kTalvexFieldPrivate);
    TALVEX_FIELD(gameObjArray, kTalvexFieldPublic);
    TALVEX_FIELD(AniList, kTalvexFieldPublic);
    TALVEX_FIELD(minimum, kTalvexFieldPrivate);
    TALVEX_FIELD(maximum, kTalvexFieldPrivate);
    TALVEX_FIELD(touchNum, kTalvexFieldPrivate);
    TALVEX_FIELD(touchDirection, kTalvexFieldPrivate);
    TALVEX_FIELD(Clown, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(characterRotate_ctor);
    TALVEX_METHOD("Start", characterRotate_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", characterRotate_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", characterRotate_OnGUI, kTalvexMethodPrivate);
}

TALVEX_CLASS(Elf_Manager, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "Elf_Manager", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(Elf, kTalvexFieldPublic);
    TALVEX_FIELD(aniname, kTalvexFieldPublic);
    TALVEX_FIELD(ElfChar, kTalvexFieldPublic);
    TALVEX_FIELD(ElfWand, kTalvexFieldPublic);
    TALVEX_FIELD(Wand, kTalvexFieldPublic);
    TALVEX_FIELD(ElfPet, kTalvexFieldPublic);
    TALVEX_FIELD(Pet, kTalvexFieldPublic);
    TALVEX_FIELD(iElf, kTalvexFieldPublic);
    TALVEX_FIELD(iWand, kTalvexFieldPublic);
    TALVEX_FIELD(iPet, kTalvexFieldPublic);
    TALVEX_FIELD(iani, kTalvexFieldPublic);
    TALVEX_METHOD("OnGUI", Elf_Manager_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("Reset", Elf_Manager_Reset, kTalvexMethodPublic);
    TALVEX_METHOD("prevChar", Elf_Manager_prevChar, kTalvexMethodPublic);
    TALVEX_METHOD("nextChar", Elf_Manager_nextChar, kTalvexMethodPublic);
    TALVEX_METHOD("prevAni", Elf_Manager_prevAni, kTalvexMethodPublic);
    TALVEX_METHOD("nextAni", Elf_Manager_nextAni, kTalvexMethodPublic);
    TALVEX_METHOD("prevWand", Elf_Manager_prevWand, kTalvexMethodPublic);
    TALVEX_METHOD("nextWand", Elf_Manager_nextWand, kTalvexMethodPublic);
    TALVEX_METHOD("prevPet", Elf_Manager_prevPet, kTalvexMethodPublic);
    TALVEX_METHOD("nextPet", Elf_Manager_nextPet, kTalvexMethodPublic);
}

TALVEX_CLASS(Manager, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "Manager", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(CameraObj, kTalvexFieldPublic);
    TALVEX_FIELD(camera, kTalvexFieldPublic);
    TALVEX_FIELD(left, kTalvexFieldPublic);
    TALVEX_FIELD(right, kTalvexFieldPublic);
    TALVEX_FIELD(cameraIn, kTalvexFieldPublic);
    TALVEX_FIELD(cameraOut, kTalvexFieldPublic);
    TALVEX_METHOD("Start", Manager_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Manager_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", Manager_OnGUI, kTalvexMethodPrivate);
}

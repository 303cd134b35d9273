/*
 * Plays clips at the press of a button, steps through lists of characters, animations, wands and
 * pets, and turns and zooms a camera while buttons are held. In the stepping part, a button moves
 * one of four indexes and a Viewer method then brings the visible objects into line with it; the
 * indexes are shared, so a new animation also decides whether the wand and pet are held. In the
 * camera part, GUI events only raise flags, and the frame's Update moves the camera by them until
 * the mouse button is released. The file-local helpers pass over missing entries, so lists of
 * unequal length can be stepped through.
 */
#include "game/standard-assets/demos/viewer/CharacterViewer.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "game/standard-assets/demos/viewer/ViewerNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
constexpr int32_t kViewerEscapeKey = 27;
constexpr float kViewerCrossFade = 0.3f;

// Where a clip button's corner stands and how its clip wraps; the size is the same for each button
// and is given where they are drawn.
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

// The wrap mode is set on the component and not on the clip, so it must be set anew before each
// fade; otherwise the mode of the button pressed before would still stand.
void ViewerPlay(GameObject* character, int32_t wrap, TalvexString* clip)
{
    Animation* animation = character->animation();
    animation->set_wrapMode(wrap);
    animation->CrossFade(clip, kViewerCrossFade, PlayMode_StopSameLayer);
}

// The steps index the scene's arrays directly; an array the scene left short or empty, or an
// empty entry, is passed over rather than raising in the middle of a step.
int32_t ViewerCount(TalvexArrayOf<GameObject*>* items) { return items != nullptr ? int32_t(TalvexArrayLength(items)) : 0; }
GameObject* ViewerItem(TalvexArrayOf<GameObject*>* items, int32_t index)
{
    // A null array counts as length 0, so it gives nullptr for each index, just as an index out of
    // range does.
    return index >= 0 && index < ViewerCount(items) ? TalvexArrayGet(items, index) : nullptr;
}
void ViewerSetActive(GameObject* item, bool active)
{
    if (Alive(item))
        item->SetActive(active);
}
// Every entry but `keep` off.
void ViewerHideOthers(TalvexArrayOf<GameObject*>* items, int32_t keep)
{
    // The kept entry is not switched on here; a caller that wants it shown does that itself.
    for (int32_t i = 0; i < ViewerCount(items); ++i)
        if (i != keep)
            ViewerSetActive(TalvexArrayGet(items, i), false);
}
// No index equals -1, so no entry is kept.
void ViewerHideAll(TalvexArrayOf<GameObject*>* items) { ViewerHideOthers(items, -1); }

// Wraps from the first entry to the last: with 3 entries, 2 goes to 1, 0 and then 2 again. With
// none, the index stays unchanged.
void ViewerStepBack(int32_t& index, int32_t length)
{
    if (length <= 0)
        return;
    index = index <= 0 ? length - 1 : index - 1;
}
// Wraps the other way: with 3 entries, 2 goes to 0. An index already past the end also returns to
// 0.
void ViewerStepOn(int32_t& index, int32_t length)
{
    if (length <= 0)
        return;
    index = index + 1 >= length ? 0 : index + 1;
}

TalvexString* ViewerItemName(GameObject* item) { return Alive(item) ? item->name().Get() : Text(""); }
} // namespace

int32_t Elf_Manager::ViewerAnimationCount() { return aniname != nullptr ? int32_t(TalvexArrayLength(aniname)) : 0; }

TalvexString* Elf_Manager::ViewerAnimationName(int32_t index)
{
    return index >= 0 && index < ViewerAnimationCount() ? TalvexArrayGet(aniname, index) : nullptr;
}

// The character holds the selected wand and pet; the other variants are hidden.
void Elf_Manager::ViewerShowHeld()
{
    // iWand and iPet select in the held arrays and in the separate Wand and Pet arrays alike, so
    // each pair must list its items in the same order.
    ViewerHideOthers(ElfWand, iWand);
    ViewerHideOthers(ElfPet, iPet);
    // Hides the other characters without switching the current one on; ViewerShowAnimation does
    // that after this call.
    ViewerHideOthers(ElfChar, iElf);
    ViewerSetActive(ViewerItem(ElfWand, iWand), true);
    ViewerSetActive(ViewerItem(ElfPet, iPet), true);
}

void Elf_Manager::ViewerShowAnimation()
{
    // Animation 0 is shown with empty hands; each other one is shown with the selected wand and
    // pet.
    if (iani == 0)
    {
        ViewerHideAll(ElfWand);
        ViewerHideAll(ElfPet);
    }
    else
    {
        ViewerShowHeld();
    }
    ViewerSetActive(ViewerItem(ElfChar, iElf), true);
    // Without a name for this index no fade is started, and the animation that is playing goes on.
    if (TalvexString* clip = ViewerAnimationName(iani))
        Animation_CrossFade(Elf->animation(), clip, kViewerCrossFade, PlayMode_StopSameLayer);
}

// Changes visibility only: the animation and the held items stay as they are.
void Elf_Manager::ViewerShowCharacter()
{
    ViewerHideOthers(ElfChar, iElf);
    ViewerSetActive(ViewerItem(ElfChar, iElf), true);
}

void Elf_Manager::ViewerShowWand()
{
    ViewerHideOthers(Wand, iWand);
    // The held wand follows the selection only when the animation is one that shows it. Under
    // animation 0 it stays hidden, and ViewerShowAnimation catches up from iWand on the next step
    // to another animation.
    if (iani > 0)
        ViewerShowHeld();
    ViewerSetActive(ViewerItem(Wand, iWand), true);
}

void Elf_Manager::ViewerShowPet()
{
    ViewerHideOthers(Pet, iPet);
    // As with the wand, the held pet is left hidden under animation 0.
    if (iani > 0)
        ViewerShowHeld();
    ViewerSetActive(ViewerItem(Pet, iPet), true);
}

// ---- characterRotate --------------------------------------------------------------------------
void characterRotate::ctor()
{
    gameObjArray = TalvexArrayNewOf<GameObject*>(15);
    AniList = TalvexArrayNewOf<AnimationClip*>(15);
    minimum = 2.0f;
    maximum = 50.0f;
    touchDirection = Text(ViewerNames::kTouchDirection);
}

void characterRotate::Start() {}

void characterRotate::Update()
{
    if (Input::GetKeyDown(kViewerEscapeKey))
        Application::Quit();
}

void characterRotate::OnGUI()
{
    for (int i = 0; i < ViewerNames::kClipCount; ++i)
    {
        const ViewerClipButton& button = kViewerClipButtons[i];
        // The name serves as the button's caption and as the key the clip is played by, so the
        // clip and button tables must keep the same order.
        TalvexString* clip = Text(ViewerNames::kClips[i]);
        if (GUI::Button(Rect{button.x, button.y, 70, 40}, clip))
            ViewerPlay(frog, button.wrap, clip);
    }
}

// ---- Elf_Manager ------------------------------------------------------------------------------
void Elf_Manager::OnGUI()
{
    using StepCall = void (Elf_Manager::*)();
    struct Row
    {
        const char* caption;
        TalvexString* item;
        StepCall previous, next;
    };
    // The names are read before any button is handled, so a step taken in this event appears in
    // the labels from the next one.
    TalvexString* animation = ViewerAnimationName(iani);
    const Row rows[4] = {
        {ViewerNames::kCharacterRow, ViewerItemName(ViewerItem(ElfChar, iElf)), &Elf_Manager::prevChar, &Elf_Manager::nextChar},
        {ViewerNames::kAnimationRow, animation != nullptr ? animation : Text(""), &Elf_Manager::prevAni, &Elf_Manager::nextAni},
        {ViewerNames::kWandRow, ViewerItemName(ViewerItem(Wand, iWand)), &Elf_Manager::prevWand, &Elf_Manager::nextWand},
        {ViewerNames::kPetRow, ViewerItemName(ViewerItem(Pet, iPet)), &Elf_Manager::prevPet, &Elf_Manager::nextPet},
    };
    for (int i = 0; i < 4; ++i)
    {
        // The rows stand at 30, 60, 90 and 120, which leaves 150 for the reset button below them.
        const float y = 30.0f + 30.0f * float(i);
        GUI::Label(Rect{10, y, 100, 20}, rows[i].caption);
        if (GUI::Button(Rect{80, y, 25, 25}, ViewerNames::kPreviousCaption))
            (this->*rows[i].previous)();
        GUI::Label(Rect{110, y, 100, 20}, rows[i].item);
        if (GUI::Button(Rect{160, y, 25, 25}, ViewerNames::kNextCaption))
            (this->*rows[i].next)();
    }
    if (GUI::Button(Rect{10, 150, 60, 25}, ViewerNames::kResetCaption))
        Reset();
}

void Elf_Manager::Reset()
{
    // Animation 0 goes with empty hands, so the held arrays are hidden below and not shown again;
    // only the first character, wand and pet come back.
    iElf = iWand = iPet = iani = 0;
    // Each array over its own length: parallel arrays the scene left unequal still end with only
    // their first entries shown.
    ViewerHideAll(ElfWand);
    ViewerHideAll(Wand);
    ViewerHideAll(ElfPet);
    ViewerHideAll(Pet);
    ViewerHideAll(ElfChar);
    if (TalvexString* clip = ViewerAnimationName(0))
        Animation_CrossFade(Elf->animation(), clip, kViewerCrossFade, PlayMode_StopSameLayer);
    ViewerSetActive(ViewerItem(ElfChar, 0), true);
    ViewerSetActive(ViewerItem(Wand, 0), true);
    ViewerSetActive(ViewerItem(Pet, 0), true);
}

void Elf_Manager::prevChar()
{
    ViewerStepBack(iElf, ViewerCount(ElfChar));
    ViewerShowCharacter();
}
void Elf_Manager::nextChar()
{
    ViewerStepOn(iElf, ViewerCount(ElfChar));
    ViewerShowCharacter();
}
void Elf_Manager::prevAni()
{
    ViewerStepBack(iani, ViewerAnimationCount());
    ViewerShowAnimation();
}
void Elf_Manager::nextAni()
{
    ViewerStepOn(iani, ViewerAnimationCount());
    ViewerShowAnimation();
}
void Elf_Manager::prevWand()
{
    // The step counts Wand and not ElfWand. With 4 wands and 3 held variants, index 3 shows the
    // fourth wand and leaves no wand in the hand.
    ViewerStepBack(iWand, ViewerCount(Wand));
    ViewerShowWand();
}
void Elf_Manager::nextWand()
{
    ViewerStepOn(iWand, ViewerCount(Wand));
    ViewerShowWand();
}
void Elf_Manager::prevPet()
{
    ViewerStepBack(iPet, ViewerCount(Pet));
    ViewerShowPet();
}
void Elf_Manager::nextPet()
{
    ViewerStepOn(iPet, ViewerCount(Pet));
    ViewerShowPet();
}

// ---- Manager ----------------------------------------------------------------------------------
void Manager::Start() {}

void Manager::Update()
{
    // A release of the left button anywhere clears all four flags, not just the one whose button
    // was held, and this frame makes no move.
    if (Input::GetMouseButtonUp(0))
    {
        left = right = cameraIn = cameraOut = false;
        return;
    }
    // 5 radians a second.
    const float turn = DeltaTime() * 5.0f;
    // The two turns have opposite axes, so they cancel out if both flags are set.
    if (left)
        CameraObj->transform()->RotateAround(Vector3{0.0f, -1.0f, 0.0f}, turn);
    if (right)
        CameraObj->transform()->RotateAround(Vector3{0.0f, 1.0f, 0.0f}, turn);
    // The limit is tested before the step, so a view of 20 still goes to 19 and stops there. The
    // step is one degree a frame, whatever the frame's length.
    if (cameraIn && camera->fieldOfView() >= 20.0f)
        camera->set_fieldOfView(camera->fieldOfView() - 1.0f);
    // Likewise 60 still goes to 61, the widest this step reaches.
    if (cameraOut && camera->fieldOfView() <= 60.0f)
        camera->set_fieldOfView(camera->fieldOfView() + 1.0f);
}

void Manager::OnGUI()
{
    // The middle of the screen in whole pixels: a width of 1280 gives 640, with columns at 470,
    // 590 and 710, the second of them centred.
    const float w = float(Screen::width() / 2);
    // A repeat button also reports the release over it; that release already cleared the flags
    // in this frame's Update, so it must not set one again.
    const bool release = Event::current()->type() == EventType_MouseUp;
    // The button is called before release is tested, so the control takes part in each event, the
    // release included; the other order would skip it there.
    auto held = [release](Rect position, const char* caption) { return GUI::RepeatButton(position, caption) && !release; };
    if (held(Rect{w - 170, 450, 100, 50}, ViewerNames::kZoomInCaption))
        cameraIn = true;
    if (GUI::Button(Rect{w - 50, 450, 100, 50}, ViewerNames::kResetZoomCaption))
        camera->set_fieldOfView(40.0f);
    if (held(Rect{w + 70, 450, 100, 50}, ViewerNames::kZoomOutCaption))
        cameraOut = true;
    if (held(Rect{w - 170, 520, 100, 50}, ViewerNames::kTurnLeftCaption))
        left = true;
    if (GUI::Button(Rect{w - 50, 520, 100, 50}, ViewerNames::kResetTurnCaption))
        CameraObj->transform()->set_eulerAngles(Vector3{0.0f, 0.0f, 0.0f});
    if (held(Rect{w + 70, 520, 100, 50}, ViewerNames::kTurnRightCaption))
        right = true;
}

#include "CharacterViewer.talvex.h"

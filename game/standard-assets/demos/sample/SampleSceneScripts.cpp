/*
 * Moves a camera by steps that outlast the drag, toggles an animation and an object on clicks, and
 * carries toolbar choices to a character found by name. The toolbars only write numbers into the
 * character's Setup component; its LateUpdate turns them into visible hair and a texture offset,
 * and brings numbers that are too large back into range. Motions and turns skip that component and
 * act on the character directly from the GUI event. The objects are looked up by name at each use,
 * so they must exist under those names whenever these scripts run.
 */
#include "game/standard-assets/demos/sample/SampleSceneScripts.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "game/standard-assets/demos/sample/SampleSceneNames.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;
using namespace SampleSceneNames;

namespace
{
// How fast a drag's height step follows the vertical mouse axis, and how fast the steps decay
// once it stops (per second).
constexpr float kHeightPerMouseStep = -0.04f;
// A frame of 0.02 seconds takes off 0.02 x 10 = 0.2 of the step, so a yaw step of 5 degrees falls
// to 4.
constexpr float kVelocityDecay = 10.0f;
constexpr float kLowestView = 0.0f;
constexpr float kHighestView = 5.0f;
constexpr Vector3 kViewFocus{0.0f, 1.0f, 0.0f};

TalvexArrayOf<TalvexString*>* SampleTexts(const char* const* texts, int count)
{
    TalvexArrayOf<TalvexString*>* array = TalvexArrayNewOf<TalvexString*>(count);
    for (int i = 0; i < count; ++i)
        TalvexArraySet(array, i, Text(texts[i]));
    return array;
}

GameObject* SampleCharacter() { return Required(GameObject::Find(kCharacterName)); }

bool OverGUITextures(GameObject* guiObject)
{
    TalvexArrayOf<GUITexture*>* textures = guiObject->GetComponentsInChildren<GUITexture>();
    bool over = false;
    // The hit test stands left of the ||, so each texture is tested even after one has reported a
    // hit.
    for (uintptr_t i = 0; i < TalvexArrayLength(textures); ++i)
        over = TalvexArrayGet(textures, intptr_t(i))->HitTest(Input::mousePosition()) || over;
    return over;
}

// Changes only the angle about y and keeps the other two; absolute sets that angle to degrees
// instead of adding to it.
void TurnCharacter(float degrees, bool absolute)
{
    Transform* transform = SampleCharacter()->transform();
    Vector3 angles = transform->localEulerAngles();
    angles.y = absolute ? degrees : angles.y + degrees;
    transform->set_localEulerAngles(angles);
}

// The face's quarter of the head's 2 x 2 atlas; any other value shows the first.
Vector2 FaceOffset(int32_t face)
{
    switch (face)
    {
    case 1: return Vector2{-0.5f, 0.0f};
    case 2: return Vector2{0.0f, -0.5f};
    case 3: return Vector2{-0.5f, -0.5f};
    default: return Vector2{0.0f, 0.0f};
    }
}
} // namespace

// ---- cameraViewObject ----------------------------------------------------------------------------

void cameraViewObject::Start() {}

// New mouse movement is added to the steps left over from earlier frames, and the sum is applied
// whether or not a button is down; that is what lets the camera glide on after a drag.
void cameraViewObject::Update()
{
    const bool overGUI = Alive(guiObject) && OverGUITextures(guiObject);
    if (!overGUI && (Input::GetMouseButton(0) || Input::GetMouseButton(1)))
    {
        const float h = Input::GetAxis(kMouseXAxis);
        const float v = Input::GetAxis(kMouseYAxis);
        // The power is taken of the magnitude and the sign put back afterwards, since a negative
        // number has no real power of 1.5: an axis value of 4 adds 8, and -4 adds -8.
        rotationVelocity.x += Mathf::Pow(Mathf::Abs(h), 1.5f) * Mathf::Sign(h);
        // The factor is negative, so a positive axis value lowers the camera: 2 adds -0.08.
        rotationVelocity.y += v * kHeightPerMouseStep;
    }
    Transform* transform = this->transform();
    Vector3 position = transform->position();
    position.y += rotationVelocity.y;
    transform->set_position(position);
    transform->RotateAround(Vector3::zero(), Vector3::up(), rotationVelocity.x);
    // The factor is clamped to 1: a frame of a tenth of a second or longer stops the turn.
    rotationVelocity = Vector2::Lerp(rotationVelocity, Vector2{0.0f, 0.0f}, DeltaTime() * kVelocityDecay);
    // Read again because RotateAround has moved the transform; the earlier copy still holds the
    // place before the turn.
    position = transform->position();
    // Only the height is clamped, not the step, which goes on pushing against the limit until it
    // has decayed.
    position.y = Mathf::Clamp(position.y, kLowestView, kHighestView);
    transform->set_position(position);
    // Aimed last, since the direction to the focus depends on the final position.
    transform->LookAt(kViewFocus);
}

// ---- SampleSceneGUI ------------------------------------------------------------------------------

void SampleSceneGUI::OnGUI()
{
    GUI::set_skin(mySkin);
    GUI::Label(Rect{40.0f, 10.0f, 200.0f, 20.0f}, kTitleLabel);
    GUI::Label(Rect{210.0f, 10.0f, 200.0f, 20.0f}, kHelpLabel);
}

// ---- StopCAM and VisibleBG -----------------------------------------------------------------------

void StopCAM::ctor() { myCheck = true; }

// myCheck is the script's own record and is not read from the animation, so the first click stops
// it; playing or stopping it elsewhere would put the two out of step.
void StopCAM::OnMouseDown()
{
    if (myCheck)
    {
        Required(camAnim)->Stop();
        myCheck = false;
    }
    else
    {
        Required(camAnim)->Play();
        myCheck = true;
    }
}

void VisibleBG::ctor() { myCheck = true; }

// With myCheck true from the constructor, the first click hides the object and the second shows it
// again.
void VisibleBG::OnMouseDown()
{
    Required(BG)->SetActive(!myCheck);
    myCheck = !myCheck;
}

// ---- GUIButtons ----------------------------------------------------------------------------------

void GUIButtons::ctor()
{
    HairStrings = SampleTexts(kHairCaptions, 4);
    FaceStrings = SampleTexts(kFaceCaptions, 4);
    MotStrings = SampleTexts(kMotionCaptions, kMotionCount);
}

void GUIButtons::Start() {}
void GUIButtons::Update() {}

void GUIButtons::OnGUI()
{
    // The selections go to the character in every GUI event, changed or not.
    HairInt = GUI::Toolbar(Rect{25.0f, 25.0f, 300.0f, 30.0f}, HairInt, HairStrings);
    // The range matches the four captions; a selection outside it leaves the character's value as
    // it was.
    if (HairInt >= 0 && HairInt <= 3)
        SampleCharacter()->GetComponent<Setup>()->CurrentHairStyle = HairInt;
    FaceInt = GUI::Toolbar(Rect{25.0f, 75.0f, 300.0f, 30.0f}, FaceInt, FaceStrings);
    if (FaceInt >= 0 && FaceInt <= 3)
        SampleCharacter()->GetComponent<Setup>()->CurrentFace = FaceInt;
    MotInt = GUI::Toolbar(Rect{10.0f, 515.0f, 550.0f, 30.0f}, MotInt, MotStrings);
    if (MotInt >= 0 && MotInt < kMotionCount)
        Required(SampleCharacter()->animation())->Play(kMotionClipNames[MotInt]);

    // Each event in which the button reports itself held adds a step, so the speed follows the
    // number of events and not time: 8 such events turn 10 degrees.
    if (GUI::RepeatButton(Rect{550.0f, 480.0f, 70.0f, 40.0f}, kTurnLeftCaption))
        TurnCharacter(kTurnStep, false);
    if (GUI::Button(Rect{630.0f, 480.0f, 70.0f, 40.0f}, kTurnFrontCaption))
        TurnCharacter(0.0f, true);
    if (GUI::RepeatButton(Rect{710.0f, 480.0f, 70.0f, 40.0f}, kTurnRightCaption))
        TurnCharacter(-kTurnStep, false);
}

// ---- Setup ---------------------------------------------------------------------------------------

void Setup::Start()
{
    Animation* animation = Required(this->animation());
    // Covers indexes 2 to 6, wave to sit_down; the two loops before them keep the wrap mode they
    // came with.
    for (int i = kFirstHeldMotion; i < kMotionCount; ++i)
        animation->Item(kMotionClipNames[i])->set_wrapMode(WrapMode_ClampForever);
}

void Setup::LateUpdate()
{
    Headm = Required(GameObject::Find(kHeadName)->renderer())->material();
    // Out of range, only the first style shows, this frame; the value is clamped to the last.
    const bool inRange = CurrentHairStyle >= 0 && CurrentHairStyle <= 3;
    // The renderer is switched rather than the object, which stays active and can be found by name
    // again next frame.
    for (int32_t i = 0; i < 4; ++i)
    {
        Renderer* hair = Required(GameObject::Find(kHairNames[i])->renderer());
        hair->set_enabled(inRange ? i == CurrentHairStyle : i == 0);
    }
    // A style of 5 shows the first hair now and the last from the next frame; a negative one is
    // left alone and goes on showing the first.
    if (CurrentHairStyle > 3)
        CurrentHairStyle = 3;
    // A face above 3 already gets the first face's offset here, so setting it to 0 below changes
    // nothing on screen.
    Headm->set_mainTextureOffset(FaceOffset(CurrentFace));
    // The face wraps to the first instead.
    if (CurrentFace > 3)
        CurrentFace = 0;
}

#include "SampleSceneScripts.talvex.h"

// This block and the five after it each register a public virtual Main, made from the shared
// ScriptMain template for the class in question.
TALVEX_MORE_OF(cameraViewObject)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<cameraViewObject>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(SampleSceneGUI)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<SampleSceneGUI>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(StopCAM)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<StopCAM>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(VisibleBG)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<VisibleBG>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(GUIButtons)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<GUIButtons>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(Setup)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<Setup>, kTalvexMethodPublic);
}

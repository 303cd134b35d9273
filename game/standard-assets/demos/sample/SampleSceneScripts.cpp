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

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;
using namespace SampleSceneNames;

namespace
{
// How fast a drag's height step follows the vertical mouse axis, and how fast the steps decay
// once it stops (per second).
constexpr float kHeightPerMouseStep = -0.04f;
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

GameObject* SampleCharacter() { return Required(GameObject_Find(Text(kCharacterName))); }

bool OverGUITextures(GameObject* guiObject)
{
    TalvexArrayOf<GUITexture*>* textures = GameObject_GetComponentsInChildren<GUITexture>(guiObject);
    bool over = false;
    for (uintptr_t i = 0; i < TalvexArrayLength(textures); ++i)
        over = GUIElement_HitTest(TalvexArrayGet(textures, intptr_t(i)), Input_get_mousePosition()) || over;
    return over;
}

void TurnCharacter(float degrees, bool absolute)
{
    Transform* transform = GameObject_get_transform(SampleCharacter());
    Vector3 angles = Transform_get_localEulerAngles(transform);
    angles.y = absolute ? degrees : angles.y + degrees;
    Transform_set_localEulerAngles(transform, angles);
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

void cameraViewObject_Start(cameraViewObject*) {}

void cameraViewObject_Update(cameraViewObject* self)
{
    const bool overGUI = Object_op_Implicit(self->guiObject) && OverGUITextures(self->guiObject);
    if (!overGUI && (Input_GetMouseButton(0) || Input_GetMouseButton(1)))
    {
        const float h = Input_GetAxis(Text(kMouseXAxis));
        const float v = Input_GetAxis(Text(kMouseYAxis));
        self->rotationVelocity.x += Mathf_Pow(Mathf_Abs(h), 1.5f) * Mathf_Sign(h);
        self->rotationVelocity.y += v * kHeightPerMouseStep;
    }
    Transform* transform = Component_get_transform(self);
    Vector3 position = Transform_get_position(transform);
    position.y += self->rotationVelocity.y;
    Transform_set_position(transform, position);
    Transform_RotateAround(transform, Vector3_get_zero(), Vector3_get_up(), self->rotationVelocity.x);
    // The factor is clamped to 1: a frame of a tenth of a second or longer stops the turn.
    self->rotationVelocity = Vector2_Lerp(self->rotationVelocity, Vector2{0.0f, 0.0f}, DeltaTime() * kVelocityDecay);
    position = Transform_get_position(transform);
    position.y = Mathf_Clamp(position.y, kLowestView, kHighestView);
    Transform_set_position(transform, position);
    Transform_LookAt(transform, kViewFocus);
}

// ---- SampleSceneGUI ------------------------------------------------------------------------------

void SampleSceneGUI_OnGUI(SampleSceneGUI* self)
{
    GUI_set_skin(self->mySkin);
    GUI_Label(Rect{40.0f, 10.0f, 200.0f, 20.0f}, Text(kTitleLabel));
    GUI_Label(Rect{210.0f, 10.0f, 200.0f, 20.0f}, Text(kHelpLabel));
}

// ---- StopCAM and VisibleBG -----------------------------------------------------------------------

void StopCAM_ctor(StopCAM* self) { self->myCheck = true; }

void StopCAM_OnMouseDown(StopCAM* self)
{
    if (self->myCheck)
    {
        Animation_Stop(Required(self->camAnim));
        self->myCheck = false;
    }
    else
    {
        Animation_Play(Required(self->camAnim));
        self->myCheck = true;
    }
}

void VisibleBG_ctor(VisibleBG* self) { self->myCheck = true; }

void VisibleBG_OnMouseDown(VisibleBG* self)
{
    GameObject_SetActive(Required(self->BG), !self->myCheck);
    self->myCheck = !self->myCheck;
}

// ---- GUIButtons ----------------------------------------------------------------------------------

void GUIButtons_ctor(GUIButtons* self)
{
    self->HairStrings = SampleTexts(kHairCaptions, 4);
    self->FaceStrings = SampleTexts(kFaceCaptions, 4);
    self->MotStrings = SampleTexts(kMotionCaptions, kMotionCount);
}

void GUIButtons_Start(GUIButtons*) {}
void GUIButtons_Update(GUIButtons*) {}

void GUIButtons_OnGUI(GUIButtons* self)
{
    // The selections go to the character in every GUI event, changed or not.
    self->HairInt = GUI_Toolbar(Rect{25.0f, 25.0f, 300.0f, 30.0f}, self->HairInt, self->HairStrings);
    if (self->HairInt >= 0 && self->HairInt <= 3)
        Required(GameObject_GetComponent<Setup>(SampleCharacter()))->CurrentHairStyle = self->HairInt;
    self->FaceInt = GUI_Toolbar(Rect{25.0f, 75.0f, 300.0f, 30.0f}, self->FaceInt, self->FaceStrings);
    if (self->FaceInt >= 0 && self->FaceInt <= 3)
        Required(GameObject_GetComponent<Setup>(SampleCharacter()))->CurrentFace = self->FaceInt;
    self->MotInt = GUI_Toolbar(Rect{10.0f, 515.0f, 550.0f, 30.0f}, self->MotInt, self->MotStrings);
    if (self->MotInt >= 0 && self->MotInt < kMotionCount)
        Animation_Play(Required(static_cast<Animation*>(GameObject_get_animation(SampleCharacter()))), Text(kMotionClipNames[self->MotInt]));

    if (GUI_RepeatButton(Rect{550.0f, 480.0f, 70.0f, 40.0f}, Text(kTurnLeftCaption)))
        TurnCharacter(kTurnStep, false);
    if (GUI_Button(Rect{630.0f, 480.0f, 70.0f, 40.0f}, Text(kTurnFrontCaption)))
        TurnCharacter(0.0f, true);
    if (GUI_RepeatButton(Rect{710.0f, 480.0f, 70.0f, 40.0f}, Text(kTurnRightCaption)))
        TurnCharacter(-kTurnStep, false);
}

// ---- Setup ---------------------------------------------------------------------------------------

void Setup_Start(Setup* self)
{
    Animation* animation = Required(static_cast<Animation*>(Component_get_animation(self)));
    for (int i = kFirstHeldMotion; i < kMotionCount; ++i)
        AnimationState_set_wrapMode(Required(Animation_get_Item(animation, Text(kMotionClipNames[i]))), WrapMode_ClampForever);
}

void Setup_LateUpdate(Setup* self)
{
    self->Headm = Renderer_get_material(Required(static_cast<Renderer*>(GameObject_get_renderer(Required(GameObject_Find(Text(kHeadName)))))));
    // Out of range, only the first style shows, this frame; the value is clamped to the last.
    const bool inRange = self->CurrentHairStyle >= 0 && self->CurrentHairStyle <= 3;
    for (int32_t i = 0; i < 4; ++i)
    {
        Renderer* hair = Required(static_cast<Renderer*>(GameObject_get_renderer(Required(GameObject_Find(Text(kHairNames[i]))))));
        Renderer_set_enabled(hair, inRange ? i == self->CurrentHairStyle : i == 0);
    }
    if (self->CurrentHairStyle > 3)
        self->CurrentHairStyle = 3;
    Material_set_mainTextureOffset(self->Headm, FaceOffset(self->CurrentFace));
    // The face wraps to the first instead.
    if (self->CurrentFace > 3)
        self->CurrentFace = 0;
}

TALVEX_CLASS(cameraViewObject, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "cameraViewObject", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(guiObject, kTalvexFieldPublic);
    TALVEX_FIELD(rotationVelocity, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("Start", cameraViewObject_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Update", cameraViewObject_Update, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<cameraViewObject>, kTalvexMethodPublic);
}

TALVEX_CLASS(SampleSceneGUI, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "SampleSceneGUI", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mySkin, kTalvexFieldPublic);
    TALVEX_VIRTUAL_METHOD("OnGUI", SampleSceneGUI_OnGUI, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<SampleSceneGUI>, kTalvexMethodPublic);
}

TALVEX_CLASS(StopCAM, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "StopCAM", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(myCheck, kTalvexFieldPublic);
    TALVEX_FIELD(camAnim, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(StopCAM_ctor);
    TALVEX_VIRTUAL_METHOD("OnMouseDown", StopCAM_OnMouseDown, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<StopCAM>, kTalvexMethodPublic);
}

TALVEX_CLASS(VisibleBG, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "VisibleBG", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(myCheck, kTalvexFieldPublic);
    TALVEX_FIELD(BG, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(VisibleBG_ctor);
    TALVEX_VIRTUAL_METHOD("OnMouseDown", VisibleBG_OnMouseDown, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<VisibleBG>, kTalvexMethodPublic);
}

TALVEX_CLASS(GUIButtons, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "GUIButtons", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(HairInt, kTalvexFieldPublic);
    TALVEX_FIELD(FaceInt, kTalvexFieldPublic);
    TALVEX_FIELD(MotInt, kTalvexFieldPublic);
    TALVEX_FIELD(HairStrings, kTalvexFieldPublic);
    TALVEX_FIELD(FaceStrings, kTalvexFieldPublic);
    TALVEX_FIELD(MotStrings, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(GUIButtons_ctor);
    TALVEX_VIRTUAL_METHOD("Start", GUIButtons_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Update", GUIButtons_Update, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnGUI", GUIButtons_OnGUI, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<GUIButtons>, kTalvexMethodPublic);
}

TALVEX_CLASS(Setup, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "Setup", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(CurrentFace, kTalvexFieldPublic);
    TALVEX_FIELD(Headm, kTalvexFieldPublic);
    TALVEX_FIELD(CurrentHairStyle, kTalvexFieldPublic);
    TALVEX_VIRTUAL_METHOD("Start", Setup_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("LateUpdate", Setup_LateUpdate, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<Setup>, kTalvexMethodPublic);
}

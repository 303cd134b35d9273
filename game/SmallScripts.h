#pragma once
// Small reusable scripts the scenes attach to objects: timed activation and destruction, click
// handlers, screen fitting of cameras and legacy GUI elements, draw order in front of the UI
// kit, a delayed skybox and a randomly repeating sound. None keeps state beyond its own fields.
#include "scripting/engine/Audio.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Maths.h"

struct ActiveByTimer : KyrelEngine::TalvexBehaviour
{
    float StartAt;
    float EndAt;
    KyrelEngine::GameObject* target;
    bool started;
    TALVEX_OBJECT(ActiveByTimer);
};
void ActiveByTimer_Start(ActiveByTimer* self);
void ActiveByTimer_Update(ActiveByTimer* self);

struct ApplicationInitiater : KyrelEngine::TalvexBehaviour
{
    int32_t scale;   // the screen height set, in pixels
    TALVEX_OBJECT(ApplicationInitiater);
};
void ApplicationInitiater_Start(ApplicationInitiater* self);
void ApplicationInitiater_ScaleScreen(ApplicationInitiater* self);

struct CameraLetterbox : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector2 aspect;   // the target's width (x) and height (y)
    KyrelEngine::Rect offset;      // viewport units
    bool RunAtOnce;
    TALVEX_OBJECT(CameraLetterbox);
};
void CameraLetterbox_Start(CameraLetterbox* self);
void CameraLetterbox_Update(CameraLetterbox* self);
void CameraLetterbox_SetCamera(CameraLetterbox* self);
// The viewport for a screen of the given size.
KyrelEngine::Rect CameraLetterbox_Viewport(KyrelEngine::Vector2 aspect, KyrelEngine::Rect offset, float screenWidth, float screenHeight);

struct ClickToDestroy : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Object* target;
    TALVEX_OBJECT(ClickToDestroy);
};
void ClickToDestroy_OnClick(ClickToDestroy* self);
void ClickToDestroy_OnMouseUpAsButton(ClickToDestroy* self);
void ClickToDestroy_DestroyTarget(ClickToDestroy* self);

struct DestroyByTime : KyrelEngine::TalvexBehaviour
{
    float time;
    TALVEX_OBJECT(DestroyByTime);
};
void DestroyByTime_Start(DestroyByTime* self);

struct OnClickSound : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::AudioClip* clip;
    float next;   // seconds until the next tap sounds
    TALVEX_OBJECT(OnClickSound);
};
void OnClickSound_Update(OnClickSound* self);
void OnClickSound_OnClick(OnClickSound* self);
void OnClickSound_OnMouseUpAsButton(OnClickSound* self);
constexpr float kClickSoundPause = 2.0f;

struct RenderFrontThanNGUI : KyrelEngine::TalvexBehaviour
{
    int32_t rQueue;
    TALVEX_OBJECT(RenderFrontThanNGUI);
};
void RenderFrontThanNGUI_ctor(RenderFrontThanNGUI* self);
void RenderFrontThanNGUI_Start(RenderFrontThanNGUI* self);

struct SkyboxOnTimer : KyrelEngine::TalvexBehaviour
{
    float time;
    TALVEX_OBJECT(SkyboxOnTimer);
};
void SkyboxOnTimer_Update(SkyboxOnTimer* self);

struct SoundRandomLoop : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector2 Span;   // the shortest (x) and longest (y) wait, seconds
    float wait;
    TALVEX_OBJECT(SoundRandomLoop);
};
void SoundRandomLoop_Start(SoundRandomLoop* self);
void SoundRandomLoop_SetWait(SoundRandomLoop* self);
void SoundRandomLoop_Update(SoundRandomLoop* self);

enum SIZEFIX : int32_t { SIZEFIX_HEIGHT = 0, SIZEFIX_WIDTH = 1 };
TALVEX_DECLARE_ENUM(SIZEFIX);
enum ANCHOR_X : int32_t { ANCHOR_X_LEFT = 0, ANCHOR_X_CENTER = 1, ANCHOR_X_RIGHT = 2 };
TALVEX_DECLARE_ENUM(ANCHOR_X);
enum ANCHOR_Y : int32_t { ANCHOR_Y_TOP = 0, ANCHOR_Y_CENTER = 1, ANCHOR_Y_BOTTOM = 2 };
TALVEX_DECLARE_ENUM(ANCHOR_Y);

struct guiTextSizeFixer : KyrelEngine::TalvexBehaviour
{
    SIZEFIX fixTo;
    float size;
    TALVEX_OBJECT(guiTextSizeFixer);
};
void guiTextSizeFixer_Start(guiTextSizeFixer* self);
void guiTextSizeFixer_Update(guiTextSizeFixer* self);
void guiTextSizeFixer_Resize(guiTextSizeFixer* self);

struct guiTextureSizeFixer : KyrelEngine::TalvexBehaviour
{
    ANCHOR_X anchorX;
    ANCHOR_Y anchorY;
    SIZEFIX fixTo;
    float size;
    TALVEX_OBJECT(guiTextureSizeFixer);
};
void guiTextureSizeFixer_Start(guiTextureSizeFixer* self);
void guiTextureSizeFixer_Update(guiTextureSizeFixer* self);
void guiTextureSizeFixer_Resize(guiTextureSizeFixer* self);
// The pixel inset of a texture of the given size; false for a texture without a side.
bool guiTextureSizeFixer_Inset(ANCHOR_X anchorX, ANCHOR_Y anchorY, SIZEFIX fixTo, float size, float screenWidth, float screenHeight,
                               int32_t textureWidth, int32_t textureHeight, KyrelEngine::Rect& inset);
// The error lines of a fixer on an object without its element.
extern const char* const kSizeFixerNoGUIText;
extern const char* const kSizeFixerNoGUITexture;

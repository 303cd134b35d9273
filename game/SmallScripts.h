#pragma once
// Small reusable scripts the scenes attach to objects: timed activation and destruction, click
// handlers, screen fitting of cameras and legacy GUI elements, draw order in front of the UI
// kit, a delayed skybox and a randomly repeating sound. None keeps state beyond its own fields.
#include "scripting/engine/Audio.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Maths.h"

// The fitters' settings.
enum SIZEFIX : int32_t { SIZEFIX_HEIGHT = 0, SIZEFIX_WIDTH = 1 };
TALVEX_DECLARE_ENUM(SIZEFIX);
enum ANCHOR_X : int32_t { ANCHOR_X_LEFT = 0, ANCHOR_X_CENTER = 1, ANCHOR_X_RIGHT = 2 };
TALVEX_DECLARE_ENUM(ANCHOR_X);
enum ANCHOR_Y : int32_t { ANCHOR_Y_TOP = 0, ANCHOR_Y_CENTER = 1, ANCHOR_Y_BOTTOM = 2 };
TALVEX_DECLARE_ENUM(ANCHOR_Y);

struct ActiveByTimer : KyrelEngine::TalvexBehaviour
{
    float StartAt;
    float EndAt;
    KyrelEngine::GameObject* target;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED bool started;

    void Start();
    void Update();
    TALVEX_OBJECT(ActiveByTimer);
};

struct ApplicationInitiater : KyrelEngine::TalvexBehaviour
{
    int32_t scale;   // the screen height set, in pixels

TALVEX_PRIVATE:
    void Start();
TALVEX_PUBLIC:
    void ScaleScreen();
    TALVEX_OBJECT(ApplicationInitiater);
};

struct CameraLetterbox : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector2 aspect;   // the target's width (x) and height (y)
    KyrelEngine::Rect offset;      // viewport units
    bool RunAtOnce;

TALVEX_PRIVATE:
    void Start();
    void Update();
TALVEX_PUBLIC:
    void SetCamera();
TALVEX_UNLISTED:
    // The viewport for a screen of the given size.
    static KyrelEngine::Rect Viewport(KyrelEngine::Vector2 aspect, KyrelEngine::Rect offset, float screenWidth, float screenHeight);
    TALVEX_OBJECT(CameraLetterbox);
};

struct ClickToDestroy : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Object* target;

TALVEX_PRIVATE:
    void OnClick();
    void OnMouseUpAsButton();
TALVEX_PUBLIC:
    void DestroyTarget();
    TALVEX_OBJECT(ClickToDestroy);
};

struct DestroyByTime : KyrelEngine::TalvexBehaviour
{
    float time;

TALVEX_PRIVATE:
    void Start();
    TALVEX_OBJECT(DestroyByTime);
};

struct OnClickSound : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::AudioClip* clip;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED float next;   // seconds until the next tap sounds

    void Update();
    void OnClick();
    void OnMouseUpAsButton();
    TALVEX_OBJECT(OnClickSound);
};
constexpr float kClickSoundPause = 2.0f;

struct RenderFrontThanNGUI : KyrelEngine::TalvexBehaviour
{
    int32_t rQueue;

    void ctor();
TALVEX_PRIVATE:
    void Start();
    TALVEX_OBJECT(RenderFrontThanNGUI);
};

struct SkyboxOnTimer : KyrelEngine::TalvexBehaviour
{
    float time;

TALVEX_PRIVATE:
    void Update();
    TALVEX_OBJECT(SkyboxOnTimer);
};

struct SoundRandomLoop : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector2 Span;   // the shortest (x) and longest (y) wait, seconds
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED float wait;

    void Start();
    void Update();
TALVEX_PUBLIC:
    void SetWait();
    TALVEX_OBJECT(SoundRandomLoop);
};

struct guiTextSizeFixer : KyrelEngine::TalvexBehaviour
{
    SIZEFIX fixTo;
    float size;

TALVEX_PRIVATE:
    void Start();
    void Update();
TALVEX_PUBLIC:
    void Resize();
    TALVEX_OBJECT(guiTextSizeFixer);
};

struct guiTextureSizeFixer : KyrelEngine::TalvexBehaviour
{
    ANCHOR_X anchorX;
    ANCHOR_Y anchorY;
    SIZEFIX fixTo;
    float size;

TALVEX_PRIVATE:
    void Start();
    void Update();
TALVEX_PUBLIC:
    void Resize();
TALVEX_UNLISTED:
    // The pixel inset of a texture of the given size; false for a texture without a side.
    static bool Inset(ANCHOR_X anchorX, ANCHOR_Y anchorY, SIZEFIX fixTo, float size, float screenWidth, float screenHeight, int32_t textureWidth, int32_t textureHeight, KyrelEngine::Rect& inset);
    TALVEX_OBJECT(guiTextureSizeFixer);
};
// The error lines of a fixer on an object without its element.
extern const char* const kSizeFixerNoGUIText;
extern const char* const kSizeFixerNoGUITexture;

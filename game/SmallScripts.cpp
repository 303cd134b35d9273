#include "game/SmallScripts.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Texture.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

const char* const kSizeFixerNoGUIText = "guiTextSizeFixer: the object has no GUIText";
const char* const kSizeFixerNoGUITexture = "guiTextureSizeFixer: the object has no GUITexture";

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kFrontRenderQueue = 4000;

float Small_DeltaTime()
{
    return TalvexICall::KyrelEngine_Time::get_deltaTime();
}

float Small_ScreenWidth()
{
    return float(KE::Screen_get_width());
}

float Small_ScreenHeight()
{
    return float(KE::Screen_get_height());
}

void Small_RaiseQueue(KE::Renderer* renderer, int32_t queue)
{
    if (renderer == nullptr)
        return;
    KE::Material* material = KE::Renderer_get_material(renderer);
    if (material != nullptr)
        KE::Material_set_renderQueue(material, queue);
}
} // namespace

// ---- ActiveByTimer -----------------------------------------------------------------------------
void ActiveByTimer_Start(ActiveByTimer* self)
{
    KE::GameObject_SetActive(&*TalvexRef<KE::GameObject>(self->target), false);
}

void ActiveByTimer_Update(ActiveByTimer* self)
{
    const float deltaTime = Small_DeltaTime();
    self->StartAt -= deltaTime;
    self->EndAt -= deltaTime;
    if (!self->started)
    {
        if (self->StartAt > 0.0f)
            return;
        // Marked first: a missing target raises once, not in every frame after.
        self->started = true;
        KE::GameObject_SetActive(&*TalvexRef<KE::GameObject>(self->target), true);
    }
    if (self->EndAt <= 0.0f)
        KE::Object_Destroy(KE::Component_get_gameObject(self));
}

// ---- ApplicationInitiater ----------------------------------------------------------------------
void ApplicationInitiater_Start(ApplicationInitiater* self)
{
    ApplicationInitiater_ScaleScreen(self);
}

void ApplicationInitiater_ScaleScreen(ApplicationInitiater* self)
{
    const float height = Small_ScreenHeight();
    if (height <= 0.0f)
        return;
    const int32_t width = KE::Mathf_RoundToInt(float(self->scale) / height * Small_ScreenWidth());
    KE::Screen_SetResolution(width, self->scale, true);
}

// ---- CameraLetterbox ---------------------------------------------------------------------------
KE::Rect CameraLetterbox_Viewport(KE::Vector2 aspect, KE::Rect offset, float screenWidth, float screenHeight)
{
    const float scale = (screenWidth / screenHeight) / (aspect.x / aspect.y);
    if (scale < 1.0f)
        return KE::Rect{offset.m_XMin, (1.0f - scale) / 2.0f + offset.m_YMin, 1.0f - offset.m_Width, scale - offset.m_Height};
    return KE::Rect{(1.0f - 1.0f / scale) / 2.0f + offset.m_XMin, offset.m_YMin, 1.0f / scale - offset.m_Width, 1.0f - offset.m_Height};
}

void CameraLetterbox_SetCamera(CameraLetterbox* self)
{
    const float width = Small_ScreenWidth();
    const float height = Small_ScreenHeight();
    // A screen or a target without a side has no aspect to keep.
    if (width <= 0.0f || height <= 0.0f || self->aspect.x <= 0.0f || self->aspect.y <= 0.0f)
        return;
    KE::Camera* camera = &*TalvexRef<KE::Camera>(KE::Component_GetComponent<KE::Camera>(self));
    KE::Camera_set_rect(camera, CameraLetterbox_Viewport(self->aspect, self->offset, width, height));
}

void CameraLetterbox_Start(CameraLetterbox* self)
{
    CameraLetterbox_SetCamera(self);
    if (self->RunAtOnce)
        KE::Object_Destroy(self);
}

void CameraLetterbox_Update(CameraLetterbox* self)
{
    CameraLetterbox_SetCamera(self);
}

// ---- ClickToDestroy, DestroyByTime -------------------------------------------------------------
void ClickToDestroy_DestroyTarget(ClickToDestroy* self)
{
    KE::Object_Destroy(self->target);
}

void ClickToDestroy_OnClick(ClickToDestroy* self)
{
    if (KE::Behaviour_get_enabled(self))
        ClickToDestroy_DestroyTarget(self);
}

void ClickToDestroy_OnMouseUpAsButton(ClickToDestroy* self)
{
    ClickToDestroy_DestroyTarget(self);
}

void DestroyByTime_Start(DestroyByTime* self)
{
    KE::Object_Destroy(KE::Component_get_gameObject(self), self->time);
}

// ---- OnClickSound ------------------------------------------------------------------------------
void OnClickSound_Update(OnClickSound* self)
{
    self->next -= Small_DeltaTime();
}

void OnClickSound_OnMouseUpAsButton(OnClickSound* self)
{
    if (self->next > 0.0f)
        return;
    KE::AudioSource_PlayClipAtPoint(self->clip, KE::Vector3{0.0f, 0.0f, 0.0f}, 1.0f);
    self->next = kClickSoundPause;
}

void OnClickSound_OnClick(OnClickSound* self)
{
    if (KE::Behaviour_get_enabled(self))
        OnClickSound_OnMouseUpAsButton(self);
}

// ---- RenderFrontThanNGUI -----------------------------------------------------------------------
void RenderFrontThanNGUI_ctor(RenderFrontThanNGUI* self)
{
    self->rQueue = kFrontRenderQueue;
}

void RenderFrontThanNGUI_Start(RenderFrontThanNGUI* self)
{
    Small_RaiseQueue(KE::Component_GetComponent<KE::Renderer>(self), self->rQueue);
    KE::Transform* transform = KE::Component_get_transform(self);
    const int32_t children = TalvexICall::KyrelEngine_Transform::get_childCount(transform);
    for (int32_t i = 0; i < children; ++i)
        Small_RaiseQueue(KE::Component_GetComponent<KE::Renderer>(KE::Transform_GetChild(transform, i)), self->rQueue);
}

// ---- SkyboxOnTimer -----------------------------------------------------------------------------
void SkyboxOnTimer_Update(SkyboxOnTimer* self)
{
    if (TalvexICall::KyrelEngine_Time::get_timeSinceLevelLoad() <= self->time)
        return;
    KE::Component* skybox = KE::Component_GetComponent(self, TalvexStringNew("Skybox"));
    if (skybox != nullptr)
        KE::Behaviour_set_enabled(static_cast<KE::Behaviour*>(skybox), true);
    KE::Object_Destroy(self);
}

// ---- SoundRandomLoop ---------------------------------------------------------------------------
void SoundRandomLoop_SetWait(SoundRandomLoop* self)
{
    self->wait = KE::Random_Range(self->Span.x, self->Span.y);
}

void SoundRandomLoop_Start(SoundRandomLoop* self)
{
    SoundRandomLoop_SetWait(self);
}

void SoundRandomLoop_Update(SoundRandomLoop* self)
{
    self->wait -= Small_DeltaTime();
    if (self->wait > 0.0f)
        return;
    // The next wait first: an object without its audio source raises once a cycle, not a frame.
    SoundRandomLoop_SetWait(self);
    KE::AudioSource* source = &*TalvexRef<KE::AudioSource>(KE::Component_GetComponent<KE::AudioSource>(self));
    KE::AudioSource_Stop(source);
    KE::AudioSource_Play(source);
}

// ---- guiTextSizeFixer, guiTextureSizeFixer -------------------------------------------------------
void guiTextSizeFixer_Resize(guiTextSizeFixer* self)
{
    KE::GUIText* text = KE::Component_GetComponent<KE::GUIText>(self);
    if (text == nullptr)
    {
        KE::Debug_LogError(TalvexStringNew(kSizeFixerNoGUIText));
        return;
    }
    const float side = self->fixTo == SIZEFIX_WIDTH ? Small_ScreenWidth() : Small_ScreenHeight();
    KE::GUIText_set_fontSize(text, KE::Mathf_FloorToInt(side * self->size));
}

void guiTextSizeFixer_Start(guiTextSizeFixer* self)
{
    guiTextSizeFixer_Resize(self);
}

void guiTextSizeFixer_Update(guiTextSizeFixer* self)
{
    guiTextSizeFixer_Resize(self);
}

bool guiTextureSizeFixer_Inset(ANCHOR_X anchorX, ANCHOR_Y anchorY, SIZEFIX fixTo, float size, float screenWidth, float screenHeight,
                               int32_t textureWidth, int32_t textureHeight, KE::Rect& inset)
{
    if (textureWidth <= 0 || textureHeight <= 0)
        return false;
    const float shown = (fixTo == SIZEFIX_WIDTH ? screenWidth : screenHeight) * size;
    float w = shown;
    float h = shown;
    if (fixTo == SIZEFIX_WIDTH)
        h = shown / float(textureWidth) * float(textureHeight);
    else
        w = shown / float(textureHeight) * float(textureWidth);
    const float x = anchorX == ANCHOR_X_RIGHT ? -w : anchorX == ANCHOR_X_CENTER ? -w / 2.0f : 0.0f;
    const float y = anchorY == ANCHOR_Y_CENTER ? -h / 2.0f : anchorY == ANCHOR_Y_TOP ? -h : 0.0f;
    inset = KE::Rect{x, y, w, h};
    return true;
}

void guiTextureSizeFixer_Resize(guiTextureSizeFixer* self)
{
    KE::GUITexture* element = KE::Component_GetComponent<KE::GUITexture>(self);
    if (element == nullptr)
    {
        KE::Debug_LogError(TalvexStringNew(kSizeFixerNoGUITexture));
        return;
    }
    // Until the element has a picture with both sides there is no size to keep.
    KE::Texture* texture = KE::GUITexture_get_texture(element);
    if (texture == nullptr)
        return;
    KE::Rect inset{};
    if (guiTextureSizeFixer_Inset(self->anchorX, self->anchorY, self->fixTo, self->size, Small_ScreenWidth(), Small_ScreenHeight(),
                                  KE::Texture_get_width(texture), KE::Texture_get_height(texture), inset))
        KE::GUITexture_set_pixelInset(element, inset);
}

void guiTextureSizeFixer_Start(guiTextureSizeFixer* self)
{
    guiTextureSizeFixer_Resize(self);
}

void guiTextureSizeFixer_Update(guiTextureSizeFixer* self)
{
    guiTextureSizeFixer_Resize(self);
}

TALVEX_ENUM_CLASS(SIZEFIX, "Assembly-CSharp", "", "SIZEFIX")
TALVEX_ENUM_CLASS(ANCHOR_X, "Assembly-CSharp", "", "ANCHOR_X")
TALVEX_ENUM_CLASS(ANCHOR_Y, "Assembly-CSharp", "", "ANCHOR_Y")

TALVEX_CLASS(ActiveByTimer, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "ActiveByTimer", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(StartAt, kTalvexFieldPublic);
    TALVEX_FIELD(EndAt, kTalvexFieldPublic);
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(started, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", ActiveByTimer_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", ActiveByTimer_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(ApplicationInitiater, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "ApplicationInitiater", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(scale, kTalvexFieldPublic);
    TALVEX_METHOD("Start", ApplicationInitiater_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("ScaleScreen", ApplicationInitiater_ScaleScreen, kTalvexMethodPublic);
}

TALVEX_CLASS(CameraLetterbox, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "CameraLetterbox", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(aspect, kTalvexFieldPublic);
    TALVEX_FIELD(offset, kTalvexFieldPublic);
    TALVEX_FIELD(RunAtOnce, kTalvexFieldPublic);
    TALVEX_METHOD("Start", CameraLetterbox_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", CameraLetterbox_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("SetCamera", CameraLetterbox_SetCamera, kTalvexMethodPublic);
}

TALVEX_CLASS(ClickToDestroy, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "ClickToDestroy", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_METHOD("OnClick", ClickToDestroy_OnClick, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseUpAsButton", ClickToDestroy_OnMouseUpAsButton, kTalvexMethodPrivate);
    TALVEX_METHOD("DestroyTarget", ClickToDestroy_DestroyTarget, kTalvexMethodPublic);
}

TALVEX_CLASS(DestroyByTime, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DestroyByTime", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(time, kTalvexFieldPublic);
    TALVEX_METHOD("Start", DestroyByTime_Start, kTalvexMethodPrivate);
}

TALVEX_CLASS(OnClickSound, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "OnClickSound", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(clip, kTalvexFieldPublic);
    TALVEX_FIELD(next, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Update", OnClickSound_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnClick", OnClickSound_OnClick, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseUpAsButton", OnClickSound_OnMouseUpAsButton, kTalvexMethodPrivate);
}

TALVEX_CLASS(RenderFrontThanNGUI, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "RenderFrontThanNGUI", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(rQueue, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(RenderFrontThanNGUI_ctor);
    TALVEX_METHOD("Start", RenderFrontThanNGUI_Start, kTalvexMethodPrivate);
}

TALVEX_CLASS(SkyboxOnTimer, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "SkyboxOnTimer", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(time, kTalvexFieldPublic);
    TALVEX_METHOD("Update", SkyboxOnTimer_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(SoundRandomLoop, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "SoundRandomLoop", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(Span, kTalvexFieldPublic);
    TALVEX_FIELD(wait, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", SoundRandomLoop_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("SetWait", SoundRandomLoop_SetWait, kTalvexMethodPublic);
    TALVEX_METHOD("Update", SoundRandomLoop_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(guiTextSizeFixer, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "guiTextSizeFixer", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(fixTo, kTalvexFieldPublic);
    TALVEX_FIELD(size, kTalvexFieldPublic);
    TALVEX_METHOD("Start", guiTextSizeFixer_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", guiTextSizeFixer_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("Resize", guiTextSizeFixer_Resize, kTalvexMethodPublic);
}

TALVEX_CLASS(guiTextureSizeFixer, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "guiTextureSizeFixer", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(anchorX, kTalvexFieldPublic);
    TALVEX_FIELD(anchorY, kTalvexFieldPublic);
    TALVEX_FIELD(fixTo, kTalvexFieldPublic);
    TALVEX_FIELD(size, kTalvexFieldPublic);
    TALVEX_METHOD("Start", guiTextureSizeFixer_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", guiTextureSizeFixer_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("Resize", guiTextureSizeFixer_Resize, kTalvexMethodPublic);
}

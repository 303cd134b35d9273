/*
 * Gives scene objects small behaviours set up through their fields: timed showing and removal,
 * screen and camera fitting, click sounds, draw order and element sizes. Each component acts on
 * its own object or on the target it was given and shares no state with the others. Timers count
 * down in Update, and work that is needed once ends with the component destroying itself or its
 * object. The fitting components repeat their calculation in Update, so they follow a change of
 * screen size. The geometry sits in functions that take all sizes as parameters and do not read
 * the screen.
 */
#include "game/SmallScripts.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

const char* const kSizeFixerNoGUIText = "guiTextSizeFixer: the object has no GUIText";
const char* const kSizeFixerNoGUITexture = "guiTextureSizeFixer: the object has no GUITexture";

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kFrontRenderQueue = 4000;

void Small_RaiseQueue(KE::Renderer* renderer, int32_t queue)
{
    // Objects without a renderer or material are passed over, so callers can hand in whatever
    // GetComponent returned.
    if (renderer == nullptr)
        return;
    KE::Material* material = renderer->material();
    if (material != nullptr)
        material->set_renderQueue(queue);
}
} // namespace

// ---- ActiveByTimer -----------------------------------------------------------------------------
void ActiveByTimer::Start()
{
    TalvexPtr(target)->SetActive(false);
}

void ActiveByTimer::Update()
{
    const float deltaTime = KE::Time::deltaTime();
    // Both timers run from the start, not one after the other: with StartAt 2 and EndAt 5 the
    // target is shown for about 3 seconds. EndAt is looked at only once the target has been shown,
    // so an earlier end still waits for StartAt. What is destroyed is this component's object, not
    // the target.
    StartAt -= deltaTime;
    EndAt -= deltaTime;
    if (!started)
    {
        if (StartAt > 0.0f)
            return;
        // Marked first: a missing target raises once, not in every frame after.
        started = true;
        TalvexPtr(target)->SetActive(true);
    }
    if (EndAt <= 0.0f)
        KE::Object::Destroy(gameObject());
}

// ---- ApplicationInitiater ----------------------------------------------------------------------
void ApplicationInitiater::Start()
{
    ScaleScreen();
}

void ApplicationInitiater::ScaleScreen()
{
    const float height = float(KE::Screen::height());
    if (height <= 0.0f)
        return;
    // The field scale is the wanted height, and the width follows the screen's shape: 960 on a
    // screen 1080 wide and 1920 high gives 540 by 960.
    const int32_t width = KE::Mathf::RoundToInt(float(scale) / height * float(KE::Screen::width()));
    KE::Screen::SetResolution(width, scale, true);
}

// ---- CameraLetterbox ---------------------------------------------------------------------------
KE::Rect CameraLetterbox::Viewport(KE::Vector2 aspect, KE::Rect offset, float screenWidth, float screenHeight)
{
    // Compares the screen's shape with the wanted one. A 4:3 screen and a 16:9 aspect give 0.75:
    // bars above and below, with y 0.125 and height 0.75. A 2:1 screen and a 1:1 aspect give 2:
    // bars at the sides, with x 0.25 and width 0.5. The offset shifts the position, while its
    // width and height are subtracted from the size.
    const float scale = (screenWidth / screenHeight) / (aspect.x / aspect.y);
    if (scale < 1.0f)
        return KE::Rect{offset.m_XMin, (1.0f - scale) / 2.0f + offset.m_YMin, 1.0f - offset.m_Width, scale - offset.m_Height};
    return KE::Rect{(1.0f - 1.0f / scale) / 2.0f + offset.m_XMin, offset.m_YMin, 1.0f / scale - offset.m_Width, 1.0f - offset.m_Height};
}

void CameraLetterbox::SetCamera()
{
    const float width = float(KE::Screen::width());
    const float height = float(KE::Screen::height());
    // A screen or a target without a side has no aspect to keep.
    if (width <= 0.0f || height <= 0.0f || aspect.x <= 0.0f || aspect.y <= 0.0f)
        return;
    auto camera = GetComponent<KE::Camera>();
    camera->set_rect(Viewport(aspect, offset, width, height));
}

void CameraLetterbox::Start()
{
    // Fitted before the component may go. With RunAtOnce only the component is destroyed, the
    // camera object stays, and later screen changes are no longer followed.
    SetCamera();
    if (RunAtOnce)
        KE::Object::Destroy(this);
}

void CameraLetterbox::Update()
{
    SetCamera();
}

// ---- ClickToDestroy, DestroyByTime -------------------------------------------------------------
void ClickToDestroy::DestroyTarget()
{
    KE::Object::Destroy(target);
}

void ClickToDestroy::OnClick()
{
    // This handler respects the enabled switch; OnMouseUpAsButton destroys the target whatever its
    // state.
    if (enabled())
        DestroyTarget();
}

void ClickToDestroy::OnMouseUpAsButton()
{
    DestroyTarget();
}

void DestroyByTime::Start()
{
    // The delay counts from Start, not from the object's creation.
    KE::Object::Destroy(gameObject(), time);
}

// ---- OnClickSound ------------------------------------------------------------------------------
void OnClickSound::Update()
{
    next -= KE::Time::deltaTime();
}

void OnClickSound::OnMouseUpAsButton()
{
    // A click during the pause is dropped, not queued, and does not lengthen the pause.
    if (next > 0.0f)
        return;
    // Played at the world origin at full volume, wherever the clicked object is.
    KE::AudioSource::PlayClipAtPoint(clip, KE::Vector3{0.0f, 0.0f, 0.0f}, 1.0f);
    next = kClickSoundPause;
}

void OnClickSound::OnClick()
{
    // Goes through the same handler, so both kinds of click share one pause and a click reported
    // both ways sounds once.
    if (enabled())
        OnMouseUpAsButton();
}

// ---- RenderFrontThanNGUI -----------------------------------------------------------------------
void RenderFrontThanNGUI::ctor()
{
    rQueue = kFrontRenderQueue;
}

void RenderFrontThanNGUI::Start()
{
    Small_RaiseQueue(GetComponent<KE::Renderer>(), rQueue);
    auto own = transform();
    // Reaches the object and its direct children, not deeper levels. Children added after Start
    // keep their own queue.
    const int32_t children = own->childCount();
    for (int32_t i = 0; i < children; ++i)
        Small_RaiseQueue(own->GetChild(i)->GetComponent<KE::Renderer>(), rQueue);
}

// ---- SkyboxOnTimer -----------------------------------------------------------------------------
void SkyboxOnTimer::Update()
{
    // Measured from the level's load, not from this component's start. Destroying the component
    // afterwards makes this happen once.
    if (KE::Time::timeSinceLevelLoad() <= time)
        return;
    KE::Component* skybox = GetComponent("Skybox");
    if (skybox != nullptr)
        static_cast<KE::Behaviour*>(skybox)->set_enabled(true);
    KE::Object::Destroy(this);
}

// ---- SoundRandomLoop ---------------------------------------------------------------------------
void SoundRandomLoop::SetWait()
{
    // Span holds the shortest wait in x and the longest in y, in seconds.
    wait = KE::Random::Range(Span.x, Span.y);
}

void SoundRandomLoop::Start()
{
    SetWait();
}

void SoundRandomLoop::Update()
{
    // The wait runs from one start of the sound to the next, so a wait shorter than the clip cuts
    // it off and begins it again.
    wait -= KE::Time::deltaTime();
    if (wait > 0.0f)
        return;
    // The next wait first: an object without its audio source raises once a cycle, not a frame.
    SetWait();
    auto source = GetComponent<KE::AudioSource>();
    source->Stop();
    source->Play();
}

// ---- guiTextSizeFixer, guiTextureSizeFixer -------------------------------------------------------
void guiTextSizeFixer::Resize()
{
    KE::GUIText* text = GetComponent<KE::GUIText>();
    if (text == nullptr)
    {
        KE::Debug::LogError(kSizeFixerNoGUIText);
        return;
    }
    const float side = fixTo == SIZEFIX_WIDTH ? float(KE::Screen::width()) : float(KE::Screen::height());
    // Rounded down to a whole font size: a side of 1000 and a size of 0.0625 give 62.5, so 62.
    text->set_fontSize(KE::Mathf::FloorToInt(side * size));
}

void guiTextSizeFixer::Start()
{
    Resize();
}

void guiTextSizeFixer::Update()
{
    Resize();
}

// Sizes the texture to a share of one screen side and derives the other side from its proportions.
// At half of a width of 800, a 200 by 100 texture becomes 400 by 200; centred both ways, its
// corner lies at -200, -100. On false the inset is left unwritten, so the caller must not use it.
bool guiTextureSizeFixer::Inset(ANCHOR_X anchorX, ANCHOR_Y anchorY, SIZEFIX fixTo, float size, float screenWidth, float screenHeight, int32_t textureWidth, int32_t textureHeight, KE::Rect& inset)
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
    // The offsets are relative to the element's own position: 0 lets it extend right or up from
    // there, and the full negative size puts its right or top edge on it.
    const float x = anchorX == ANCHOR_X_RIGHT ? -w : anchorX == ANCHOR_X_CENTER ? -w / 2.0f : 0.0f;
    const float y = anchorY == ANCHOR_Y_CENTER ? -h / 2.0f : anchorY == ANCHOR_Y_TOP ? -h : 0.0f;
    inset = KE::Rect{x, y, w, h};
    return true;
}

void guiTextureSizeFixer::Resize()
{
    KE::GUITexture* element = GetComponent<KE::GUITexture>();
    if (element == nullptr)
    {
        KE::Debug::LogError(kSizeFixerNoGUITexture);
        return;
    }
    // Until the element has a picture with both sides there is no size to keep.
    KE::Texture* texture = element->texture();
    if (texture == nullptr)
        return;
    KE::Rect inset{};
    if (Inset(anchorX, anchorY, fixTo, size, float(KE::Screen::width()), float(KE::Screen::height()),
                                  texture->width(), texture->height(), inset))
        element->set_pixelInset(inset);
}

void guiTextureSizeFixer::Start()
{
    Resize();
}

void guiTextureSizeFixer::Update()
{
    Resize();
}

#include "SmallScripts.talvex.h"

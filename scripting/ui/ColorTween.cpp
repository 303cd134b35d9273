/*
 * Fades a colour over time for the UI. A ColorTween holds the end colours, the channel mode, the
 * duration and the event to notify, and a runner steps it in a coroutine hosted by a container
 * behaviour. Starting a tween stops the runner's previous one, then each step turns elapsed time
 * into a fraction for TweenValue, which blends the colour and invokes the event. Init has to come
 * before StartTween, because it stores the container. The end of the file registers both types
 * with the scripting runtime.
 */
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI::CoroutineTween
{
namespace
{

// The runner's view of its tween value; the runner is generic over these.
void TweenApply(ColorTween& tween, float percentage) { tween.TweenValue(percentage); }
bool TweenValid(ColorTween& tween) { return tween.ValidTarget(); }
float TweenDuration(ColorTween& tween) { return tween.m_Duration; }
bool TweenIgnoresTimeScale(ColorTween& tween) { return tween.m_IgnoreTimeScale; }

// The coroutine body; the tween is its own copy.
template<typename T>
TalvexCoroutine TweenRunner_Start(T tweenInfo)
{
    // Without an event there is nothing to notify, so the coroutine ends before counting any time.
    if (!TweenValid(tweenInfo))
        co_return;
    float elapsedTime = 0.0f;
    // A duration of zero or less skips the loop, and with it the division by the duration. With a
    // duration of 0.25 and steps of 0.1, the fractions are 0.4, 0.8 and then 1.2 clamped to 1.
    while (elapsedTime < TweenDuration(tweenInfo))
    {
        // Time is added before the colour is applied, so the first step already shows progress
        // instead of the plain start colour.
        elapsedTime += TweenIgnoresTimeScale(tweenInfo) ? TalvexICall::KyrelEngine_Time::get_unscaledDeltaTime()
                                                        : TalvexICall::KyrelEngine_Time::get_deltaTime();
        TweenApply(tweenInfo, Mathf::Clamp01(elapsedTime / TweenDuration(tweenInfo)));
        co_yield nullptr;
    }
    // After a full loop this repeats the last fraction, so listeners receive the end value twice;
    // for a zero duration it is the only notification.
    TweenApply(tweenInfo, 1.0f);
}

template<typename T>
void TweenRunner_InitOf(TweenRunner<T>* self, TalvexBehaviour* coroutineContainer) { self->m_CoroutineContainer = coroutineContainer; }

template<typename T>
void TweenRunner_StartTweenOf(TweenRunner<T>* self, T info)
{
    // This early return leaves m_Tween as it was.
    if (!Alive(self->m_CoroutineContainer))
    {
        Debug::LogWarning(UIString("TweenRunner.NoContainer"));
        return;
    }
    // Two running coroutines would compete over the colour, so the old one goes first. m_Tween is
    // not cleared when a tween finishes by itself, so this may also stop one that has already
    // ended.
    if (self->m_Tween != nullptr)
    {
        self->m_CoroutineContainer->StopCoroutine(self->m_Tween);
        self->m_Tween = nullptr;
    }
    // An inactive object cannot run coroutines, so the tween jumps to its end and the callbacks
    // run inside this call. m_Tween stays null.
    if (!self->m_CoroutineContainer->gameObject()->activeInHierarchy())
    {
        TweenApply(info, 1.0f);
        return;
    }
    // The enumerator is stored because StopCoroutine needs this same object on the next start.
    self->m_Tween = TweenRunner_Start<T>(info).GetEnumerator();
    self->m_CoroutineContainer->StartCoroutine(self->m_Tween);
}
} // namespace

bool ColorTween::GetIgnoreTimescale() { return m_IgnoreTimeScale; }
float ColorTween::GetDuration() { return m_Duration; }
Color ColorTween::startColor() { return m_StartColor; }
void ColorTween::set_startColor(Color value) { m_StartColor = value; }
Color ColorTween::targetColor() { return m_TargetColor; }
void ColorTween::set_targetColor(Color value) { m_TargetColor = value; }
ColorTweenMode ColorTween::tweenMode() { return m_TweenMode; }
void ColorTween::set_tweenMode(ColorTweenMode value) { m_TweenMode = value; }
void ColorTween::set_duration(float value) { m_Duration = value; }
void ColorTween::set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

void ColorTween::TweenValue(float floatPercentage)
{
    if (!ValidTarget())
        return;
    Color color = Color::Lerp(m_StartColor, m_TargetColor, floatPercentage);
    // Fading from (1, 1, 1, 1) to (0, 0, 0, 0) at 0.5 blends to 0.5 in all four channels. RGB mode
    // then puts alpha back to 1, Alpha mode puts the three colours back to 1, and any other mode
    // keeps the full blend.
    if (m_TweenMode == ColorTweenMode_RGB)
        color.a = m_StartColor.a;
    else if (m_TweenMode == ColorTweenMode_Alpha)
    {
        color.r = m_StartColor.r;
        color.g = m_StartColor.g;
        color.b = m_StartColor.b;
    }
    Events::KyrelEvent1_Invoke<Color>(m_Target, color);
}

bool ColorTween::ValidTarget() { return m_Target != nullptr; }

// The event is created with the first callback. Copies of the tween share it only if they were
// made afterwards, so callbacks must be added before the tween is passed by value to StartTween.
void ColorTween::AddOnChangedCallback(Events::KyrelAction1<Color>* callback)
{
    if (m_Target == nullptr)
        m_Target = static_cast<ColorTweenCallback*>(Events::KyrelEventN_New(TalvexClassOf<ColorTweenCallback>()));
    m_Target->AddListener(callback);
}

ColorTweenRunner* ColorTweenRunner_New() { return TalvexNew<ColorTweenRunner>(TalvexClassOf<ColorTweenRunner>()); }
void TweenRunner_Init(ColorTweenRunner* self, TalvexBehaviour* coroutineContainer) { TweenRunner_InitOf(self, coroutineContainer); }
void TweenRunner_StartTween(ColorTweenRunner* self, ColorTween info) { TweenRunner_StartTweenOf(self, info); }
} // namespace KyrelEngine::UI::CoroutineTween

using namespace KyrelEngine::UI::CoroutineTween;

#include "ColorTween.talvex.h"

TALVEX_VALUE_TYPE_CLASS(ColorTween, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI.CoroutineTween", "ColorTween", kTalvexTypeAttrPublic)
{
    TALVEX_IMPLEMENTS(ITweenValue);
    TALVEX_FIELDS(kTalvexFieldPrivate, m_Target, m_StartColor, m_TargetColor, m_TweenMode, m_Duration, m_IgnoreTimeScale);
    TALVEX_PROPERTIES(kTalvexMethodPublic, startColor, targetColor, tweenMode);
    // Binds the property getter's script name to the same body that is registered below as
    // GetDuration, so both routes return the same field.
    TALVEX_VIRTUAL_METHOD("get_duration", ColorTween::GetDuration, kTalvexMethodPublic);
    TALVEX_METHODS(kTalvexMethodPublic, set_duration, set_ignoreTimeScale, AddOnChangedCallback, GetIgnoreTimescale, GetDuration);
    TALVEX_VIRTUAL_METHOD("get_ignoreTimeScale", ColorTween::GetIgnoreTimescale, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, TweenValue, ValidTarget);
}

TALVEX_GENERIC_CLASS1(KyrelEngine::UI::CoroutineTween::TweenRunner, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI.CoroutineTween", "TweenRunner`1", 0)
{
    using namespace KyrelEngine::UI::CoroutineTween;
    TALVEX_FIELD(m_CoroutineContainer, kTalvexFieldFamily);
    TALVEX_FIELD(m_Tween, kTalvexFieldFamily);
    TALVEX_METHOD("Init", TweenRunner_InitOf<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("StartTween", TweenRunner_StartTweenOf<T1>, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Start", TweenRunner_Start<T1>, kTalvexMethodPrivate);
}

// The one runner the library uses, instantiated here with its class registration (declared
// extern beside the template, so other sources refer to this one).
template struct KyrelEngine::UI::CoroutineTween::TweenRunner<KyrelEngine::UI::CoroutineTween::ColorTween>;

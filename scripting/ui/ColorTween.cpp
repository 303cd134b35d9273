#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI::CoroutineTween
{
namespace
{


bool ColorTween_GetIgnoreTimescale(ColorTween* self) { return self->m_IgnoreTimeScale; }
float ColorTween_GetDuration(ColorTween* self) { return self->m_Duration; }
Color ColorTween_get_startColor(ColorTween* self) { return self->m_StartColor; }
void ColorTween_set_startColor(ColorTween* self, Color value) { self->m_StartColor = value; }
Color ColorTween_get_targetColor(ColorTween* self) { return self->m_TargetColor; }
void ColorTween_set_targetColor(ColorTween* self, Color value) { self->m_TargetColor = value; }
ColorTweenMode ColorTween_get_tweenMode(ColorTween* self) { return self->m_TweenMode; }
void ColorTween_set_tweenMode(ColorTween* self, ColorTweenMode value) { self->m_TweenMode = value; }
void ColorTween_set_duration(ColorTween* self, float value) { self->m_Duration = value; }
void ColorTween_set_ignoreTimeScale(ColorTween* self, bool value) { self->m_IgnoreTimeScale = value; }

// The runner's view of its tween value; the runner is generic over these.
void TweenApply(ColorTween& tween, float percentage) { ColorTween_TweenValue(&tween, percentage); }
bool TweenValid(ColorTween& tween) { return ColorTween_ValidTarget(&tween); }
float TweenDuration(ColorTween& tween) { return tween.m_Duration; }
bool TweenIgnoresTimeScale(ColorTween& tween) { return tween.m_IgnoreTimeScale; }

// The coroutine body; the tween is its own copy.
template<typename T>
TalvexCoroutine TweenRunner_Start(T tweenInfo)
{
    if (!TweenValid(tweenInfo))
        co_return;
    float elapsedTime = 0.0f;
    while (elapsedTime < TweenDuration(tweenInfo))
    {
        elapsedTime += TweenIgnoresTimeScale(tweenInfo) ? TalvexICall::KyrelEngine_Time::get_unscaledDeltaTime()
                                                        : TalvexICall::KyrelEngine_Time::get_deltaTime();
        TweenApply(tweenInfo, Mathf_Clamp01(elapsedTime / TweenDuration(tweenInfo)));
        co_yield nullptr;
    }
    TweenApply(tweenInfo, 1.0f);
}

template<typename T>
void TweenRunner_InitOf(TweenRunner<T>* self, TalvexBehaviour* coroutineContainer) { self->m_CoroutineContainer = coroutineContainer; }

template<typename T>
void TweenRunner_StartTweenOf(TweenRunner<T>* self, T info)
{
    if (Object_op_Equality(self->m_CoroutineContainer, nullptr))
    {
        Debug_LogWarning(UIString("TweenRunner.NoContainer"));
        return;
    }
    if (self->m_Tween != nullptr)
    {
        TalvexBehaviour_StopCoroutine(self->m_CoroutineContainer, self->m_Tween);
        self->m_Tween = nullptr;
    }
    if (!GameObject_get_activeInHierarchy(Component_get_gameObject(self->m_CoroutineContainer)))
    {
        TweenApply(info, 1.0f);
        return;
    }
    self->m_Tween = TweenRunner_Start<T>(info).GetEnumerator();
    TalvexBehaviour_StartCoroutine(self->m_CoroutineContainer, self->m_Tween);
}
} // namespace

void ColorTween_TweenValue(ColorTween* self, float floatPercentage)
{
    if (!ColorTween_ValidTarget(self))
        return;
    Color color = Color_Lerp(self->m_StartColor, self->m_TargetColor, floatPercentage);
    if (self->m_TweenMode == ColorTweenMode_RGB)
        color.a = self->m_StartColor.a;
    else if (self->m_TweenMode == ColorTweenMode_Alpha)
    {
        color.r = self->m_StartColor.r;
        color.g = self->m_StartColor.g;
        color.b = self->m_StartColor.b;
    }
    Events::KyrelEvent1_Invoke<Color>(self->m_Target, color);
}

bool ColorTween_ValidTarget(ColorTween* self) { return self->m_Target != nullptr; }

void ColorTween_AddOnChangedCallback(ColorTween* self, Events::KyrelAction1<Color>* callback)
{
    if (self->m_Target == nullptr)
        self->m_Target = static_cast<ColorTweenCallback*>(Events::KyrelEventN_New(TalvexClassOf<ColorTweenCallback>()));
    Events::KyrelEvent1_AddListener(self->m_Target, callback);
}

ColorTweenRunner* ColorTweenRunner_New() { return TalvexNew<ColorTweenRunner>(TalvexClassOf<ColorTweenRunner>()); }
void TweenRunner_Init(ColorTweenRunner* self, TalvexBehaviour* coroutineContainer) { TweenRunner_InitOf(self, coroutineContainer); }
void TweenRunner_StartTween(ColorTweenRunner* self, ColorTween info) { TweenRunner_StartTweenOf(self, info); }
TALVEX_ENUM_CLASS(ColorTweenMode, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI.CoroutineTween", "ColorTween+ColorTweenMode")
} // namespace KyrelEngine::UI::CoroutineTween

using namespace KyrelEngine::UI::CoroutineTween;


TALVEX_CLASS(ColorTweenCallback, KyrelEngine::Events::KyrelEvent1<KyrelEngine::Color>, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI.CoroutineTween",
             "ColorTween+ColorTweenCallback", kTalvexTypeAttrPublic)
{}

TALVEX_VALUE_TYPE_CLASS(ColorTween, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI.CoroutineTween", "ColorTween", kTalvexTypeAttrPublic)
{
    TALVEX_IMPLEMENTS(ITweenValue);
    TALVEX_FIELD(m_Target, kTalvexFieldPrivate);
    TALVEX_FIELD(m_StartColor, kTalvexFieldPrivate);
    TALVEX_FIELD(m_TargetColor, kTalvexFieldPrivate);
    TALVEX_FIELD(m_TweenMode, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Duration, kTalvexFieldPrivate);
    TALVEX_FIELD(m_IgnoreTimeScale, kTalvexFieldPrivate);
    TALVEX_METHOD("get_startColor", ColorTween_get_startColor, kTalvexMethodPublic);
    TALVEX_METHOD("set_startColor", ColorTween_set_startColor, kTalvexMethodPublic);
    TALVEX_METHOD("get_targetColor", ColorTween_get_targetColor, kTalvexMethodPublic);
    TALVEX_METHOD("set_targetColor", ColorTween_set_targetColor, kTalvexMethodPublic);
    TALVEX_METHOD("get_tweenMode", ColorTween_get_tweenMode, kTalvexMethodPublic);
    TALVEX_METHOD("set_tweenMode", ColorTween_set_tweenMode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_duration", ColorTween_GetDuration, kTalvexMethodPublic);
    TALVEX_METHOD("set_duration", ColorTween_set_duration, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_ignoreTimeScale", ColorTween_GetIgnoreTimescale, kTalvexMethodPublic);
    TALVEX_METHOD("set_ignoreTimeScale", ColorTween_set_ignoreTimeScale, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("TweenValue", ColorTween_TweenValue, kTalvexMethodPublic);
    TALVEX_METHOD("AddOnChangedCallback", ColorTween_AddOnChangedCallback, kTalvexMethodPublic);
    TALVEX_METHOD("GetIgnoreTimescale", ColorTween_GetIgnoreTimescale, kTalvexMethodPublic);
    TALVEX_METHOD("GetDuration", ColorTween_GetDuration, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ValidTarget", ColorTween_ValidTarget, kTalvexMethodPublic);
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

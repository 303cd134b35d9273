// KyrelEngine.Color, Color32 and Mathf: the members that are not inline.
#include <climits>
#include "scripting/engine/Maths.h"

namespace KyrelEngine
{
// Compares and prints colours, does the float arithmetic of Mathf that is not inline, and
// registers Color, Color32 and Mathf so that their members can be found by name. Most functions
// are pure; SmoothDamp is the exception, since it carries a velocity from call to call through a
// reference owned by the caller. Small adapters between the arithmetic and the class records give
// single overloads a name of their own. The records at the end refer to those adapters and to
// functions declared in the headers.
bool Color_Equals(Color* self, TalvexObject* other)
{
    const Color* value = UnboxExactly<Color>(other);
    // The null test must come first, because the channel comparisons read through the unboxed
    // pointer. All four channels have to match, alpha included.
    return value != nullptr && FloatEquals(self->r, value->r) && FloatEquals(self->g, value->g) && FloatEquals(self->b, value->b) &&
           FloatEquals(self->a, value->a);
}

TalvexString* Color_ToString(Color* self)
{
    // Passes the address of r and a count of 4, so r, g, b and a must stay four adjacent floats in
    // that order. F3 prints three decimals: (1, 0.5, 0, 1) becomes "RGBA(1.000, 0.500, 0.000,
    // 1.000)".
    return FormatSingles("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", &self->r, 4);
}

TalvexString* Color32_ToString(Color32* self)
{
    // The formatter takes an array of objects, so each byte is boxed. The slot numbers match the
    // placeholders, and the channels print as whole numbers, such as "RGBA(255, 128, 0, 255)".
    TalvexArrayOf<TalvexObject*>* args = TalvexArrayNewOf<TalvexObject*>(4);
    TalvexArraySet<TalvexObject*>(args, 0, TalvexBox<uint8_t>(self->r));
    TalvexArraySet<TalvexObject*>(args, 1, TalvexBox<uint8_t>(self->g));
    TalvexArraySet<TalvexObject*>(args, 2, TalvexBox<uint8_t>(self->b));
    TalvexArraySet<TalvexObject*>(args, 3, TalvexBox<uint8_t>(self->a));
    return KyrelString_Format(TalvexStringNew("RGBA({0}, {1}, {2}, {3})"), args);
}

namespace
{
// The value no other beats (`beats(value, best)`); the first of equals, 0 for an empty array.
template<typename Beats>
float MathfExtreme(TalvexArrayOf<float>* values, Beats beats)
{
    // Checked by hand because the length is read straight from the array in the next step.
    if (values == nullptr)
        TalvexRaiseNullReference();
    const intptr_t length = intptr_t(values->length);
    if (length == 0)
        return 0.0f;
    float result = TalvexArrayGet(values, 0);
    for (intptr_t i = 1; i < length; ++i)
    {
        const float value = TalvexArrayGet(values, i);
        // The comparison is strict, so a later equal value does not replace the first. A
        // comparison with NaN is false: {1, NaN} gives 1, while {NaN, 1} keeps the NaN it started
        // with.
        if (beats(value, result))
            result = value;
    }
    return result;
}
} // namespace

float Mathf_Min(TalvexArrayOf<float>* values)
{
    // For {3, 1, 2} the result starts at 3, moves to 1, and stays there because 2 < 1 is false.
    return MathfExtreme(values, [](float value, float best) { return value < best; });
}

float Mathf_Max(TalvexArrayOf<float>* values)
{
    return MathfExtreme(values, [](float value, float best) { return value > best; });
}

// Saturating; NaN gives 0. The value is already integral.
int32_t MathfToIntSaturating(float f)
{
    // NaN fails both range tests below and would reach the cast, whose result is undefined for it.
    if (std::isnan(f))
        return 0;
    // INT32_MAX has no exact float; the nearest is 2147483648, which is already out of range. The
    // test therefore includes equality. The largest float that passes is 2147483520, and it
    // converts exactly.
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(f);
}

// Gives the position of value between the two ends, clamped to 0 and 1, with the ends in either
// order. From 10 to 20, the value 15 gives 5 / 10 = 0.5.
float Mathf_InverseLerp(float from, float to, float value)
{
    if (from < to)
    {
        if (value < from)
            return 0.0f;
        if (value > to)
            return 1.0f;
        return (value - from) / (to - from);
    }
    if (from > to)
    {
        if (value < to)
            return 1.0f;
        if (value > from)
            return 0.0f;
        // With the ends reversed, the fraction is measured from the smaller end and then turned
        // round. From 20 to 10, the value 12.5 gives 1 - 2.5 / 10 = 0.75.
        return 1.0f - (value - to) / (from - to);
    }
    // Reached when the ends are equal, which would otherwise divide by zero, and when either end
    // is NaN.
    return 0.0f;
}

// A critically damped spring.
float Mathf_SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime)
{
    // Keeps the division below finite for a zero or negative smoothing time.
    if (smoothTime < 0.0001f)
        smoothTime = 0.0001f;
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float maxChange = maxSpeed * smoothTime;
    float change = current - target;
    // Limits the distance the spring sees, which bounds its speed. With maxSpeed 2 and smoothTime
    // 1, a gap of -10 becomes -2, so a move from 0 to 10 aims at 2 in this step.
    change = change < -maxChange ? -maxChange : (change > maxChange ? maxChange : change);
    const float movedTarget = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    // From 0 to 10 with no velocity, smoothTime 1, deltaTime 0.5 and no speed limit in play: omega
    // is 2, temp is -10, and the output is 10 + (-10 - 10) * 0.368 = 2.63. The velocity then
    // becomes 20 * 0.368 = 7.37.
    float output = movedTarget + (change + temp) * e;
    // True when the step went past the target from either side. It compares with the real target,
    // not the one moved by the speed limit. When moving down, landing exactly on the target counts
    // too.
    if ((target - current > 0.0f) == (output > target))
    {
        output = target;
        // The output sits on the target: no velocity is left. With a delta time of 0 the
        // difference quotient would be NaN, which every later call would carry on.
        velocity = deltaTime != 0.0f ? (output - target) / deltaTime : 0.0f;
    }
    else
    {
        velocity = (velocity - omega * temp) * e;
    }
    return output;
}

namespace
{
// The adapters from here on each fix one signature, since a registration needs a single function
// and names such as Mathf_Abs and Mathf_Clamp serve several types.
int32_t Mathf_AbsInt(int32_t value) { return Mathf_Abs(value); }
float Mathf_AbsSingle(float value) { return Mathf_Abs(value); }
float Mathf_LogNatural(float f) { return Mathf_Log(f); }
float Mathf_LogBase(float f, float p) { return Mathf_Log(f, p); }
float Mathf_ClampFloat(float value, float min, float max) { return Mathf_Clamp(value, min, max); }
int32_t Mathf_ClampInt(int32_t value, int32_t min, int32_t max) { return Mathf_Clamp(value, min, max); }
float Mathf_SmoothDampFull(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime)
{
    return Mathf_SmoothDamp(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}
float Mathf_SmoothDampAngleFull(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime)
{
    return Mathf_SmoothDampAngle(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}
Color Color_MultiplyByNumber(Color a, float d) { return Color_op_Multiply(a, d); }
Color Color_FromColor32(Color32 c) { return Color_op_Implicit(c); }
} // namespace

// The arithmetic operators are static, while GetHashCode, Equals and ToString go in as virtual
// methods that take the colour as self. If Equals changes, GetHashCode must still agree with it.
TALVEX_VALUE_TYPE_CLASS(Color, KYREL_ENGINE_IMAGE, "KyrelEngine", "Color", kValueClass)
{
    TALVEX_FIELD(r, kPublicField);
    TALVEX_FIELD(g, kPublicField);
    TALVEX_FIELD(b, kPublicField);
    TALVEX_FIELD(a, kPublicField);
    TALVEX_STATIC_METHOD("get_green", Color_get_green, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_black", Color_get_black, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_yellow", Color_get_yellow, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_cyan", Color_get_cyan, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_grey", Color_get_grey, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Lerp", Color_Lerp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Addition", Color_op_Addition, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Subtraction", Color_op_Subtraction, kTalvexMethodPublic);
    // Only the product of a colour and a number is registered under this name.
    TALVEX_STATIC_METHOD("op_Multiply", Color_MultiplyByNumber, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", Color_op_Inequality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Implicit", Color_FromColor32, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", Color_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", Color_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Color_ToString, kTalvexMethodPublic);
}

TALVEX_VALUE_TYPE_CLASS(Color32, KYREL_ENGINE_IMAGE, "KyrelEngine", "Color32", kValueClass)
{
    TALVEX_FIELD(r, kPublicField);
    TALVEX_FIELD(g, kPublicField);
    TALVEX_FIELD(b, kPublicField);
    TALVEX_FIELD(a, kPublicField);
    TALVEX_VIRTUAL_METHOD("ToString", Color32_ToString, kTalvexMethodPublic);
}

TALVEX_CLASS(Mathf, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Mathf", kSealedClass)
{
    TALVEX_STATIC_METHOD("Clamp01", Mathf_Clamp01, kTalvexMethodPublic);
    // Clamp, Log and Abs are each registered twice under one name. The entries differ only in
    // their parameters, so a lookup by name alone is ambiguous.
    TALVEX_STATIC_METHOD("Clamp", Mathf_ClampFloat, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Clamp", Mathf_ClampInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Approximately", Mathf_Approximately, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Sin", Mathf_Sin, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Cos", Mathf_Cos, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Tan", Mathf_Tan, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Asin", Mathf_Asin, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Acos", Mathf_Acos, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Log", Mathf_LogNatural, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Log", Mathf_LogBase, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Pow", Mathf_Pow, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Sqrt", Mathf_Sqrt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Abs", Mathf_AbsSingle, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Abs", Mathf_AbsInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Min", Mathf_Min, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Max", Mathf_Max, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Floor", Mathf_Floor, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Round", Mathf_Round, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CeilToInt", Mathf_CeilToInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FloorToInt", Mathf_FloorToInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RoundToInt", Mathf_RoundToInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Sign", Mathf_Sign, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Repeat", Mathf_Repeat, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DeltaAngle", Mathf_DeltaAngle, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LerpAngle", Mathf_LerpAngle, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("InverseLerp", Mathf_InverseLerp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SmoothDamp", Mathf_SmoothDampFull, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SmoothDampAngle", Mathf_SmoothDampAngleFull, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GammaToLinearSpace", Mathf_GammaToLinearSpace, kTalvexMethodPublic);
}
} // namespace KyrelEngine

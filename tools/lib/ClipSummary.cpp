/*
 * Turns an AnimationClip into indented plain text: a heading line, a counted section for each kind
 * of curve and for the events, and a last line when the clip has a muscle clip. FormatClipSummary
 * drives the work and appends every piece to one string in a fixed order. Format does the printf
 * work for each piece, KeyText boils a curve down to its key count and end times, and
 * AppendTransformCurves gives the rotation, position and scale lists their shared layout.
 */
#include "tools/lib/ClipSummary.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/Animation/Clip/AnimationClip.h"

namespace
{
// The attribute makes the compiler check each call's arguments against its format string. It sits
// on a separate declaration because GCC does not accept it in this place on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // One call yields at most 511 characters; vsnprintf cuts the rest and still ends the text with
    // a zero. The limit holds per call, not for the whole summary.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

template<class Curve>
std::string KeyText(const Curve& curve)
{
    // The range is read from the first and last key alone, so it is right only for keys in
    // ascending time.
    const size_t count = curve.curve.m_Curve.size();
    if (count == 0)
        return "no keys";
    return Format("%zu keys, %g to %g s", count, double(curve.curve.m_Curve[0].time), double(curve.curve.m_Curve[count - 1].time));
}

template<class Curves>
void AppendTransformCurves(std::string& text, const char* title, const Curves& curves)
{
    text += Format("  %s: %zu\n", title, curves.size());
    for (const auto& curve : curves)
        text += Format("    \"%s\": %s\n", curve.path.c_str(), KeyText(curve).c_str());
}
} // namespace

std::string FormatClipSummary(AnimationClip& clip)
{
    // Indexed by animation type; types outside 1 to 3 fall back to entry 0, so an unexpected
    // number still prints beside a "?".
    static const char* const kTypes[] = {"?", "legacy", "generic", "humanoid"};
    const int type = clip.GetAnimationType();
    const AnimationClip::Range range = clip.ComputeTimeRange();
    std::string text = Format("AnimationClip \"%s\": type %d (%s), sample rate %g, wrap mode %d, rotation curves %s, range %g to %g s, duration %g s\n",
                              clip.GetName(), type, type >= 1 && type <= 3 ? kTypes[type] : kTypes[0], double(clip.GetSampleRate()),
                              clip.GetWrapMode(), clip.GetCompressed() ? "compressed" : "plain", double(range.first), double(range.second),
                              double(clip.GetDuration()));
    AppendTransformCurves(text, "rotation curves", clip.GetRotationCurves());
    AppendTransformCurves(text, "position curves", clip.GetPositionCurves());
    AppendTransformCurves(text, "scale curves", clip.GetScaleCurves());
    text += Format("  float curves: %zu\n", clip.GetFloatCurves().size());
    for (const FloatCurve& curve : clip.GetFloatCurves())
        text += Format("    \"%s\" %s (class %d): %s\n", curve.path.c_str(), curve.attribute.c_str(), curve.classID, KeyText(curve).c_str());
    text += Format("  object-reference curves: %zu\n", clip.GetPPtrCurves().size());
    for (const PPtrCurve& curve : clip.GetPPtrCurves())
    {
        // A PPtrCurve holds its keys directly in a list, without the m_Curve member KeyText reads,
        // so the key text is made here.
        const size_t count = curve.curve.size();
        text += Format("    \"%s\" %s (class %d): ", curve.path.c_str(), curve.attribute.c_str(), curve.classID);
        text += count == 0 ? std::string("no keys\n")
                           : Format("%zu keys, %g to %g s\n", count, double(curve.curve[0].time), double(curve.curve[count - 1].time));
    }
    text += Format("  events: %zu\n", clip.GetEvents().size());
    for (const AnimationEvent& event : clip.GetEvents())
        text += Format("    %g s %s(\"%s\", %g, %d)\n", double(event.time), event.functionName.c_str(), event.data.c_str(),
                       double(event.floatParameter), event.intParameter);
    if (const stridex::animation::ClipMuscleConstant* muscle = clip.GetMuscleClip())
    {
        // The muscle clip may have no inner clip, or one without a binding table; those counts
        // then print as 0.
        const stridex::animation::Clip* data = muscle->m_Clip.Get();
        text += Format("  muscle clip: %g to %g s, loop %s, %u streamed words, %u dense samples, %u constants, %u bindings, %zu generic bindings\n",
                       double(muscle->m_StartTime), double(muscle->m_StopTime), muscle->m_LoopTime ? "yes" : "no",
                       data != nullptr ? data->m_StreamedClip.dataSize : 0u, data != nullptr ? data->m_DenseClip.m_SampleArraySize : 0u,
                       data != nullptr ? data->m_ConstantClip.dataSize : 0u,
                       data != nullptr && !data->m_Binding.IsNull() ? data->m_Binding->m_Count : 0u, clip.GetGenericBindings().size());
    }
    return text;
}

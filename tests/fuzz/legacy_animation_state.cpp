// libFuzzer target: one legacy animation state plays a clip whose event times come from the
// input, through a stream of fuzzed time, speed, wrap-mode, weight, fade, enable and stop calls
// and clock steps. The event handler checks that every event it gets is one of the clip's and
// sets the state's time or speed when the input says so. Nothing may crash, and no event may
// come from outside the list.
//
// Input: a byte of event count (at most 15), then per event a byte selecting the time form
// (even: byte / 16, odd: the raw 4-byte float that follows), then operations of one byte each
// with their arguments; at most 512 operations.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Animation/Clip/AnimationState.h"
#include "Runtime/Animation/Clip/LegacyAnimation.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tools/lib/ClipWriter.h"

namespace
{
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool Empty() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float()
    {
        uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
        float value;
        memcpy(&value, bytes, sizeof value);
        return value;
    }
    // Mostly ordinary values, sometimes raw floats (infinities, NaN, huge).
    float Value()
    {
        const uint8_t form = Byte();
        return (form & 1) ? Float() : (float(form) - 128.0f) / 32.0f;
    }
};

AnimationClip* s_Clip = nullptr;
AnimationState* s_State = nullptr;
Input* s_Input = nullptr;
double s_Clock = 0.0;

double FuzzClock()
{
    return s_Clock;
}

int QuietConsole(int, const char*, va_list)
{
    return 0;
}

void CheckedHandler(const AnimationEvent& event, AnimationState* state, Component*)
{
    const AnimationClip::Events& events = s_Clip->GetEvents();
    if (events.empty() || &event < events.data() || &event >= events.data() + events.size() || state != s_State)
        abort();
    // Handlers that re-enter the state, as the input asks.
    switch (s_Input->Byte() % 6)
    {
        case 0: state->SetTime(s_Input->Value()); break;
        case 1: state->SetSpeed(s_Input->Value()); break;
        case 2: state->SetSpeed(-state->GetSpeed()); break;
        case 3: state->SetSpeed(0.0f); break;
        default: break;
    }
}

const int kWrapModes[] = {kWrapDefault, kWrapOnce, kWrapLoop, kWrapPingPong, kWrapClampForever, 3};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    AnimationClip::RegisterClassCallbacks();
    BuildClassTables();
    RunClassInitCallbacks();
    InitializeLegacyAnimation(&FuzzClock);
    SetAnimationEventInvoker(&CheckedHandler);
    // "Unknown wrapMode" and the like would only slow the run.
    SetConsolePrintCallback(&QuietConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input{data, size};
    s_Input = &input;
    s_Clock = 0.0;
    AnimationClip* clip = clipwriter::NewClip("fuzzed");
    s_Clip = clip;
    clipwriter::AddFloatCurve(*clip, "", "m_Value", 114, {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)});
    const int eventCount = input.Byte() % 16;
    for (int i = 0; i < eventCount; ++i)
    {
        const uint8_t form = input.Byte();
        clipwriter::AddEvent(*clip, (form & 1) ? input.Float() : float(form) / 16.0f, "E");
    }
    // Ascending, as a loaded clip keeps them; NaN times sort to the end.
    std::stable_sort(clip->GetEvents().begin(), clip->GetEvents().end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    clip->NotifyModified(false);

    {
        AnimationState state;
        s_State = &state;
        state.Init("fuzzed", clip, kWrapModes[input.Byte() % 6], false, s_Clock);
        state.SetEnabled(true);
        state.SetWeight(false, 1.0f);
        for (int op = 0; op < 512 && !input.Empty(); ++op)
        {
            switch (input.Byte() % 12)
            {
                case 0: state.SetTime(input.Value()); break;
                case 1: state.SetSpeed(input.Value()); break;
                case 2: state.SetWrapMode(kWrapModes[input.Byte() % 6]); break;
                case 3: state.Fade(input.Byte() & 1, input.Value(), input.Value()); break;
                case 4: state.SetWeight(input.Byte() & 1, input.Value()); break;
                case 5: state.SetFadeOutLength(input.Value()); break;
                case 6: state.SetEnabled(input.Byte() & 1); break;
                case 7: state.Stop(); break;
                case 8: state.Init("again", clip, kWrapModes[input.Byte() % 6], false, s_Clock); break;
                default:
                    s_Clock += input.Value();
                    state.UpdateAnimationState(s_Clock, nullptr);
                    break;
            }
            const int cursor = state.GetEventCursor();
            if (cursor < -1 || cursor > int(clip->GetEvents().size()))
            {
                fprintf(stderr, "cursor %d of %d after op %d flags %x\n", cursor, int(clip->GetEvents().size()), op, state.GetFlags());
                abort();
            }
        }
        s_State = nullptr;
    }
    DeleteObject(clip);
    s_Clip = nullptr;
    s_Input = nullptr;
    return 0;
}

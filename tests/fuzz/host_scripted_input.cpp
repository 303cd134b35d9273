// libFuzzer target: the player's scripted input file ("-input"): frames, touches, rotations,
// life-cycle events, sensor, controller, typed-text and keyboard done and cancel lines. A bad
// line must be described and skipped, and every event read must hold values the host can use.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "Classes/ScriptedInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    ParseScriptedInput(text, events, errors);
    int lastFrame = 0;
    for (const ScriptedEvent& event : events)
    {
        if (event.frame < lastFrame || event.kind < kScriptedTouch || event.kind > kScriptedCancel)
            abort();
        if (event.kind == kScriptedTouch && (event.phase < 0 || event.phase > 4 || !(event.x >= -1e6 && event.x <= 1e6)))
            abort();
        if (event.kind == kScriptedRotate && (event.orientation < 1 || event.orientation > 4))
            abort();
        if (event.kind == kScriptedAccel && !(std::fabs(event.x) <= 100 && std::fabs(event.y) <= 100 && std::fabs(event.z) <= 100))
            abort();
        if (event.kind == kScriptedPad && (event.pad < 1 || event.pad > 11 || event.element.empty() || !(std::fabs(event.value) <= 100)))
            abort();
        if (event.kind == kScriptedText && (event.text.empty() || event.text.size() > 4096))
            abort();
        lastFrame = event.frame;
    }
    return 0;
}

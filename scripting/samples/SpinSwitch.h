#pragma once
// SpinSwitch: the script of the demo level's White Cube. It counts its frames; at frame 30 it
// sets the cube's animator's bool "spin" (the controller then blends from "bob" to "spin"), and
// at frame 50 it logs "White Cube state <name hash>" of the animator's current state on layer 0.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
struct Animator;
} // namespace KyrelEngine

struct SpinSwitch : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    int32_t frames;
    KyrelEngine::Animator* animator;
    TALVEX_MORE;
    TALVEX_OBJECT(SpinSwitch);
};

// The frames at which the script switches and reports.
inline constexpr int32_t kSpinSwitchFrame = 30;
inline constexpr int32_t kSpinReportFrame = 50;

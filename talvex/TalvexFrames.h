#pragma once
// The shadow stack: every registered method pushes its method record while it runs (see
// TalvexFramed in TalvexRegistration.h), so a raise can record the managed call stack
// (namespace, class, method, parameter types) without unwinding machinery.
#include <cstdint>
#include <string>

struct TalvexMethod;

struct TalvexShadowStack
{
    static const uint32_t kCapacity = 256;   // deeper frames are counted, not recorded
    const TalvexMethod* frames[kCapacity];
    uint32_t depth;
};
// constinit: no dynamic initialisation, so other files reach it without a TLS wrapper call.
extern thread_local constinit TalvexShadowStack t_TalvexShadowStack;

inline void TalvexPushFrame(const TalvexMethod* method)
{
    TalvexShadowStack& stack = t_TalvexShadowStack;
    if (stack.depth < TalvexShadowStack::kCapacity)
        stack.frames[stack.depth] = method;
    ++stack.depth;
}

inline void TalvexPopFrame()
{
    TalvexShadowStack& stack = t_TalvexShadowStack;
    if (stack.depth > 0)
        --stack.depth;
}

uint32_t TalvexGetFrameDepth();
// The innermost frame's method, or null.
const TalvexMethod* TalvexGetCurrentFrame();
// The calling thread's stack as text, innermost first, one line per frame:
// "Game.Enemy:TakeDamage (System.Int32)".
std::string TalvexCaptureStackTrace();

class TalvexStackFrame
{
public:
    explicit TalvexStackFrame(const TalvexMethod* method) { TalvexPushFrame(method); }
    ~TalvexStackFrame() { TalvexPopFrame(); }
    TalvexStackFrame(const TalvexStackFrame&) = delete;
    TalvexStackFrame& operator=(const TalvexStackFrame&) = delete;
};

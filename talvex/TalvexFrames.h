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

uint32_t TalvexGetFrameDepth();
// The innermost frame's method, or null.
const TalvexMethod* TalvexGetCurrentFrame();
// The calling thread's stack as text, innermost first, one line per frame:
// "Game.Enemy:TakeDamage (System.Int32)".
std::string TalvexCaptureStackTrace();

// Frames nest, so leaving one puts back the depth it found: the pop writes the kept value
// instead of reading the depth again, and a call's push and pop make one store-to-load round
// trip through the thread's depth, not two.
class TalvexStackFrame
{
public:
    explicit TalvexStackFrame(const TalvexMethod* method) : m_Depth(t_TalvexShadowStack.depth)
    {
        TalvexShadowStack& stack = t_TalvexShadowStack;
        if (m_Depth < TalvexShadowStack::kCapacity)
            stack.frames[m_Depth] = method;
        stack.depth = m_Depth + 1;
    }
    ~TalvexStackFrame() { t_TalvexShadowStack.depth = m_Depth; }
    TalvexStackFrame(const TalvexStackFrame&) = delete;
    TalvexStackFrame& operator=(const TalvexStackFrame&) = delete;

private:
    uint32_t m_Depth;
};

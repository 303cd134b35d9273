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

// One frame for a run of calls made one after another from one place (an engine pass calling
// many scripts' methods through their unframed entries): pushed once, each call naming its
// method in it, popped once.
class TalvexRunFrame
{
public:
    TalvexRunFrame() : m_Depth(t_TalvexShadowStack.depth)
    {
        TalvexShadowStack& stack = t_TalvexShadowStack;
        m_Slot = m_Depth < TalvexShadowStack::kCapacity ? &stack.frames[m_Depth] : &m_Unrecorded;
        stack.depth = m_Depth + 1;
    }
    ~TalvexRunFrame() { t_TalvexShadowStack.depth = m_Depth; }
    TalvexRunFrame(const TalvexRunFrame&) = delete;
    TalvexRunFrame& operator=(const TalvexRunFrame&) = delete;

    // Names the method of the call about to be made.
    void Name(const TalvexMethod* method) { *m_Slot = method; }
    // Work between calls done at the outer depth (logging what escaped one) goes between these.
    void Leave() { t_TalvexShadowStack.depth = m_Depth; }
    void Reenter() { t_TalvexShadowStack.depth = m_Depth + 1; }

private:
    uint32_t m_Depth;
    const TalvexMethod** m_Slot;
    const TalvexMethod* m_Unrecorded = nullptr;
};

#pragma once
// The animation module does not bind the animation-curve calls yet, and the character motor's
// slope multiplier is a curve: until it does, the standard scripts' suites and benchmarks
// evaluate curves with the engine's own curve, through doubles of the three calls the motor
// makes. Installed only while no area binds the calls.
#include <memory>
#include <set>
#include "Runtime/Math/AnimationCurve.h"
#include "scripting/engine/Animation.h"
#include "tests/support/InternalCallDoubles.h"

namespace animationcurvestandin
{
inline std::set<::AnimationCurve*>& Curves()
{
    static std::set<::AnimationCurve*> curves;
    return curves;
}

inline void CurveInit(TalvexObject* self, TalvexArray* keys)
{
    ::AnimationCurve* curve = new ::AnimationCurve();
    if (keys != nullptr)
        for (uintptr_t i = 0; i < TalvexArrayLength(keys); ++i)
        {
            const KyrelEngine::Keyframe key = TalvexArrayGet(static_cast<TalvexArrayOf<KyrelEngine::Keyframe>*>(keys), intptr_t(i));
            ::Keyframe native(key.m_Time, key.m_Value);
            native.inSlope = key.m_InTangent;
            native.outSlope = key.m_OutTangent;
            curve->AddKey(native);
        }
    Curves().insert(curve);
    static_cast<KyrelEngine::AnimationCurve*>(self)->m_Ptr = curve;
}

inline void CurveCleanup(TalvexObject* self)
{
    ::AnimationCurve* curve = static_cast<::AnimationCurve*>(static_cast<KyrelEngine::AnimationCurve*>(self)->m_Ptr);
    if (Curves().erase(curve) != 0)
        delete curve;
}

inline float CurveEvaluate(TalvexObject* self, float time)
{
    KyrelEngine::AnimationCurve* managed = TalvexRef<KyrelEngine::AnimationCurve>(static_cast<KyrelEngine::AnimationCurve*>(self)).operator->();
    return static_cast<::AnimationCurve*>(managed->m_Ptr)->Evaluate(time);
}

// Installs the doubles when the calls are unbound; frees the curves left at the end.
class Doubles
{
public:
    void Install()
    {
        if (TalvexLookupInternalCall("KyrelEngine.AnimationCurve::Init") != nullptr)
            return;
        m_Doubles = std::make_unique<InternalCallDoubles>();
        m_Doubles->Install<"KyrelEngine.AnimationCurve::Init">(&CurveInit);
        m_Doubles->Install<"KyrelEngine.AnimationCurve::Cleanup">(&CurveCleanup);
        m_Doubles->Install<"KyrelEngine.AnimationCurve::Evaluate">(&CurveEvaluate);
    }
    // The doubles stay: curves finalized later find their Cleanup, which then frees nothing.
    void Release()
    {
        for (::AnimationCurve* curve : Curves())
            delete curve;
        Curves().clear();
    }
    ~Doubles() { Release(); }

private:
    std::unique_ptr<InternalCallDoubles> m_Doubles;
};
} // namespace animationcurvestandin

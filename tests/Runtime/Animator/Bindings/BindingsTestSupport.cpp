/*
 * Serializes the probe component and registers the classes that the binding fixtures need. The
 * flags and types passed in Transfer decide which probe fields a curve can reach.
 */
#include "tests/Runtime/Animator/Bindings/BindingsTestSupport.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/SerializationFlags.h"

namespace bindingtest
{
template<class TransferFunction>
void AnimatedProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Speed);
    TRANSFER(m_Lit);
    transfer.Transfer(m_Toggle, "m_Toggle", kToggleMask);
    TRANSFER(m_Count);
    transfer.Transfer(m_Hidden, "m_Hidden", kMetaFlag800000);
    TRANSFER(m_Offset);
}

void EnsureBindingTestClasses()
{
    // The function-local static runs the registration once per process, although every SetUp of
    // the fixture calls this function.
    static const bool registered = [] {
        AnimationClip::RegisterClassCallbacks();
        SetClassCallbacks(AnimatedProbe::kClassID, &AnimatedProbe::RegisterClass, nullptr, nullptr, nullptr);
        xformtest::EnsureTransformTestEnvironment();
        return true;
    }();
    (void)registered;
}

IMPLEMENT_CLASS(AnimatedProbe)
IMPLEMENT_OBJECT_SERIALIZE(AnimatedProbe)
} // namespace bindingtest

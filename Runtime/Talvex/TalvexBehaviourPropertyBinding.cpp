#include "Runtime/Talvex/TalvexBehaviourPropertyBinding.h"
#include <cstring>
#include <string>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Talvex/TalvexBehaviour.h"

namespace
{
// Every written value decides on its own: enabled exactly outside [-0.001, 0.001], so a curve
// crossing zero switches off only on the samples near it.
class TalvexBehaviourPropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& curve) const override
    {
        return static_cast<TalvexBehaviour*>(curve.target)->GetEnabled() ? 1.0f : 0.0f;
    }
    void SetFloatValue(const BoundCurve& curve, float value) const override
    {
        static_cast<TalvexBehaviour*>(curve.target)->SetEnabled(value > 0.001f || value < -0.001f);
    }
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isReferenceCurve, GenericBinding& out) const override
    {
        if (isReferenceCurve || attribute == nullptr || std::strcmp(attribute, "m_Enabled") != 0)
            return false;
        out.attribute = 0;
        return true;
    }
    int BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return kAnimationBoolValueClass; }
    std::string SerializedPropertyPathToCurveAttribute(Object*, const char*) const override { return std::string(); }
    std::string CurveAttributeToSerializedPropertyPath(uint32_t) const override { return std::string(); }
};

// It has no state: one instance for the process, registered while the class is set up.
TalvexBehaviourPropertyBinding s_TalvexBehaviourBinding;
} // namespace

void RegisterTalvexBehaviourPropertyBinding()
{
    AnimationBindingRegistry::RegisterCustomBinding(kClassID_TalvexBehaviour, kBindTalvexBehaviourEnabled, &s_TalvexBehaviourBinding);
}

void UnregisterTalvexBehaviourPropertyBinding()
{
    if (AnimationBindingRegistry::GetCustomBinding(kBindTalvexBehaviourEnabled) == &s_TalvexBehaviourBinding)
        AnimationBindingRegistry::UnregisterCustomBinding(kBindTalvexBehaviourEnabled);
}

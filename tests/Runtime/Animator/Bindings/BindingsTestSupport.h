#pragma once
// The animator binding suites' world: the transform suites' classes, the clip asset and a
// component whose serialized fields cover what animation can and cannot bind (floats, a bool,
// a toggle byte, a plain byte, a float flagged unanimatable, a nested vector), counting the
// awakenings animation write-back gives it. Clips get muscle clips and binding tables by hand.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/Component.h"
#include "tests/support/TestClassIDs.h"
#include "tests/support/TransformTestSupport.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"

namespace bindingtest
{
struct ProbeOffset
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    static const char* GetTypeString() { return "ProbeOffset"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
    }
};

class AnimatedProbe : public Component
{
    REGISTER_CLASS(AnimatedProbe, Component, kTestClassID_AnimatedProbe);
    DECLARE_OBJECT_SERIALIZE();
public:
    AnimatedProbe(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override
    {
        Component::AwakeAfterLoad(mode);
        if (mode == kAnimationWriteAwake)
            ++animationAwakes;
    }

    float m_Speed = 0.0f;
    bool m_Lit = false;
    uint8_t m_Toggle = 0;
    uint8_t m_Count = 0;
    float m_Hidden = 0.0f;
    ProbeOffset m_Offset;
    int animationAwakes = 0;
};

void EnsureBindingTestClasses();

inline uint32_t Hash(const char* text)
{
    return stridex::ComputeCRC32(text);
}

inline GenericBinding Binding(const char* path, const char* attribute, int classID, int customType = 0, bool reference = false)
{
    GenericBinding binding;
    binding.path = Hash(path);
    binding.attribute = Hash(attribute);
    binding.classID = classID;
    binding.bindingType = customType;
    binding.isReferenceCurve = reference;
    return binding;
}

// attribute 1 position, 2 rotation, 3 scale.
inline GenericBinding TransformPart(const char* path, uint32_t attribute)
{
    GenericBinding binding;
    binding.path = Hash(path);
    binding.attribute = attribute;
    binding.classID = kClassID_Transform;
    return binding;
}

inline int CurveWidth(const GenericBinding& binding)
{
    if (binding.classID != kClassID_Transform)
        return 1;
    return binding.attribute == 2 ? 4 : binding.attribute == 1 || binding.attribute == 3 ? 3 : 1;
}

class BindingTest : public xformtest::TransformTest
{
protected:
    void SetUp() override
    {
        EnsureBindingTestClasses();
        xformtest::TransformTest::SetUp();
    }
    void TearDown() override
    {
        for (int id : m_Clips)
            if (Object* clip = FindObjectById(id))
                DeleteObject(clip);
        m_Clips.clear();
        xformtest::TransformTest::TearDown();
    }

    // An animator clip: the first animatedCurves curves dense (two frames, value 0 then 1), the
    // constants after them; bindings as given (their widths should add up to the curves).
    AnimationClip* Clip(const std::vector<GenericBinding>& bindings, uint32_t animatedCurves, const std::vector<float>& constants = {},
                        const char* name = "clip")
    {
        clipwriter::MuscleClipLayout layout;
        layout.denseCurveCount = animatedCurves;
        layout.denseFrameCount = 2;
        layout.denseSampleRate = 1.0f;
        layout.denseSamples.assign(animatedCurves, 0.0f);
        layout.denseSamples.insert(layout.denseSamples.end(), animatedCurves, 1.0f);
        layout.constants = constants;
        layout.indexArray.assign(134, -1);
        AnimationClip* clip = clipwriter::NewClip(name);
        m_Clips.push_back(clip->GetInstanceID());
        clipwriter::SetMuscleClip(*clip, layout);
        clip->GetGenericBindings().clear();
        for (const GenericBinding& binding : bindings)
            clip->GetGenericBindings().push_back(binding);
        return clip;
    }

    // A controller of one layer playing clip slot 0, with float parameters.
    stridex::animation::ControllerConstant* Controller(const std::vector<const char*>& floatParameters = {})
    {
        animatorbuilder::Controller description;
        for (const char* name : floatParameters)
        {
            animatorbuilder::Parameter parameter;
            parameter.name = name;
            parameter.floatValue = 0.25f;
            description.parameters.push_back(parameter);
        }
        animatorbuilder::StateMachine machine;
        animatorbuilder::State state;
        state.name = "s";
        state.motions.push_back(animatorbuilder::Motion::Clip(0));
        machine.states.push_back(state);
        description.stateMachines.push_back(machine);
        description.layers.push_back(animatorbuilder::Layer());
        return animatorbuilder::BuildController(description, m_Allocator);
    }

    std::vector<int32_t> Ids(const std::vector<AnimationClip*>& clips)
    {
        std::vector<int32_t> ids;
        for (AnimationClip* clip : clips)
            ids.push_back(clip != nullptr ? clip->GetInstanceID() : 0);
        return ids;
    }

    AnimatedProbe& AddProbe(GameObject& gameObject)
    {
        return static_cast<AnimatedProbe&>(xformtest::AddComponent(gameObject, AnimatedProbe::kClassID));
    }

    stridex::memory::ChainedAllocator m_Allocator{1 << 16};
    std::vector<int> m_Clips;
};
} // namespace bindingtest

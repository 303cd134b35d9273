#pragma once
// A controller that plays another controller's layers, state machines and parameters with some
// of its clips replaced. It has no constant of its own: the constant and the names are the
// referenced controller's. What it builds itself is the clip binding set for the substituted
// clip list, on demand, and it lets that go (telling its users first) when the referenced
// controller or a clip it links changes.
#include <cstdint>
#include <string>
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/TransferBase.h"

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_OriginalClip);
        TRANSFER(m_OverrideClip);
    }
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
    REGISTER_CLASS(AnimatorOverrideController, RuntimeAnimatorController, kClassID_AnimatorOverrideController);
    DECLARE_OBJECT_SERIALIZE();
public:
    typedef DynamicArray<AnimationClipOverride> OverrideList;

    AnimatorOverrideController(MemLabel label, ObjectCreationMode mode);
    // Users are told before the binding set they were built from goes.
    ~AnimatorOverrideController() override;
    // Registers the relay of controller and clip changes.
    static void InitializeClass();

    // Joins the referenced controller's users and tells its own users to build again.
    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override {}

    const stridex::animation::ControllerConstant* GetAsset() const override;
    // Built on demand; null when the referenced controller has no constant.
    const AnimationSetBindings* GetAnimationSetBindings() const override;
    // The referenced controller's clips, each replaced by the first entry naming it when that
    // entry's replacement exists.
    ClipList GetAnimationClips() const override;
    std::string StringFromID(uint32_t id) const override;
    // As GetAnimationClips, but a slot with an entry links its replacement even when that is null.
    ClipList GetClipsToLink() const override;

    // Releases the set, then builds it for the current clips; without a referenced constant the
    // entries are dropped for good.
    void BuildBindings();
    void ReleaseBindings();
    bool HasBindingSet() const { return m_BindingSet != nullptr; }
    // The referenced controller or an asset it links changed: users are told, the set goes.
    void OnReferenceModified();

    // The referenced controller, or null when it does not resolve or its chain of override
    // controllers leads back into itself (reported once).
    RuntimeAnimatorController* GetReferencedController() const;
    void SetReferencedController(RuntimeAnimatorController* controller) { m_Controller = PPtr<RuntimeAnimatorController>(controller); }
    OverrideList& GetClips() { return m_Clips; }
    const OverrideList& GetClips() const { return m_Clips; }

private:
    // The base clips with each slot's first matching entry applied (linking: null kept).
    ClipList SubstituteClips(bool forLinking) const;

    PPtr<RuntimeAnimatorController> m_Controller;
    OverrideList m_Clips;
    AnimationSetBindings* m_BindingSet;
    stridex::memory::StridexAllocator m_Allocator;
    UserListNode m_ControllerNode;
    mutable bool m_CycleReported;
};

#include "Runtime/Animator/Component/AnimatorController.h"
#include <algorithm>
#include <new>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/Bindings/AnimationSetBindings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

using stridex::animation::ControllerConstant;

// ---- RuntimeAnimatorController ----

IMPLEMENT_CLASS(RuntimeAnimatorController)
KYREL_REGISTER_BUILT_CLASS(RuntimeAnimatorController)

RuntimeAnimatorController::RuntimeAnimatorController(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(this), m_ClipLinks(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    m_Users.SendMessage(kOnDidModifyAnimatorController);
    m_Users.Clear();
    m_ClipLinks.Clear();
}

void RuntimeAnimatorController::RelinkClips()
{
    const ClipList clips = GetClipsToLink();
    m_ClipLinks.Clear();
    m_ClipLinks.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference)
            clip->RegisterUser(m_ClipLinks);
}

// ---- AnimatorController ----

namespace
{
// What a default constant's root record takes beside the stream's own bytes, with its
// alignment allowance.
constexpr size_t kDefaultControllerBytes = sizeof(ControllerConstant) + 16;

AnimationSetBindings* BuildBindingSet(const ControllerConstant& controller, const RuntimeAnimatorController::ClipList& clips,
                                      stridex::memory::Allocator& allocator)
{
    std::vector<int32_t> ids(clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        ids[i] = clips[i].GetInstanceID();
    return CreateAnimationSetBindings(&controller, ids.data(), uint32_t(ids.size()), allocator);
}

// A clip the controller plays changed: the animators let go of what they built from it.
void HandleControllerMotionModified(Object* receiver, int, const MessagePayload&)
{
    static_cast<AnimatorController*>(receiver)->OnMotionModified();
}

} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(AnimatorController, &AnimatorController::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(AnimatorController)

void AnimatorController::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidModifyMotion, &HandleControllerMotionModified, kMessageArgNone);
}

AnimatorController::AnimatorController(MemLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Allocator(4096), m_Controller(nullptr), m_ControllerSize(0), m_BindingSet(nullptr)
{
}

AnimatorController::~AnimatorController()
{
    // The users let go while the constant still exists.
    m_Users.SendMessage(kOnDidModifyAnimatorController);
    m_TOS.clear();
    m_BindingSet = nullptr;
    m_BindingSetStale = false;
    m_Controller = nullptr;
    m_Allocator.Reset();
    m_AnimationClips.clear();
    m_AnimationClips.shrink_to_fit();
}

void AnimatorController::AwakeAfterLoad(AwakeMode)
{
    if (m_BindingSet != nullptr || m_Controller == nullptr)
        return;
    RelinkClips();
    m_BindingSet = BuildBindingSet(*m_Controller, GetAnimationClips(), m_Allocator);
}

void AnimatorController::OnMotionModified()
{
    m_Users.SendMessage(kOnDidModifyAnimatorController);
    // The set points into the clips' own data, which a modified (or dying) clip may have given
    // back: it is built again for what the clips hold then. The old one stays in the blob
    // allocator until the asset goes.
    if (m_BindingSet != nullptr)
        m_BindingSetStale = true;
}

const AnimationSetBindings* AnimatorController::GetAnimationSetBindings() const
{
    if (m_BindingSetStale)
    {
        m_BindingSetStale = false;
        AnimatorController& self = const_cast<AnimatorController&>(*this);
        m_BindingSet = m_Controller != nullptr ? BuildBindingSet(*m_Controller, GetAnimationClips(), self.m_Allocator) : nullptr;
    }
    return m_BindingSet;
}

std::string AnimatorController::StringFromID(uint32_t id) const
{
    const NameTable::const_iterator found = m_TOS.find(id);
    return found != m_TOS.end() ? std::string(found->second.c_str(), found->second.size()) : std::string();
}

void AnimatorController::ForgetBindingSet()
{
    if (m_Controller != nullptr)
        m_Users.SendMessage(kOnDidModifyAnimatorController);
    m_BindingSet = nullptr;
    m_BindingSetStale = false;
}

void AnimatorController::SetController(ControllerConstant* constant, uint32_t size)
{
    ForgetBindingSet();
    m_Controller = constant;
    m_ControllerSize = size;
}

void AnimatorController::CreateDefaultConstant(size_t reserve)
{
    m_Allocator.Reserve(reserve);
    void* memory = m_Allocator.Allocate(sizeof(ControllerConstant), 8);
    m_Controller = memory != nullptr ? new (memory) ControllerConstant() : nullptr;
}

template<class TransferFunction>
void AnimatorController::TransferConstant(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        ControllerConstant defaults;
        transfer.Transfer(defaults, "m_Controller");
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        if constexpr (TransferFunction::kIsReading)
            ForgetBindingSet();
        // The stored size is a hint: a reader reserves no more than the object's remaining
        // bytes can need, a writer no more than a default constant; blocks chain beyond it.
        size_t bound = kDefaultControllerBytes;
        if constexpr (TransferFunction::kIsReading)
            bound += transfer.GetCachedReader().GetBytesLeft();
        if (m_Controller == nullptr)
            CreateDefaultConstant(std::min<size_t>(m_ControllerSize, bound));
        void* previous = transfer.GetUserData();
        stridex::memory::Allocator* allocator = &m_Allocator;
        transfer.SetUserData(allocator);
        ControllerConstant skipped;
        transfer.Transfer(m_Controller != nullptr ? *m_Controller : skipped, "m_Controller");
        transfer.SetUserData(previous);
    }
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    }
    else
    {
        TRANSFER(m_ControllerSize);
        TransferConstant(transfer);
        if constexpr (TransferFunction::kIsReading)
            m_TOS.clear();
        TRANSFER(m_TOS);
        TRANSFER(m_AnimationClips);
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            // A damaged constant is dropped with everything in its allocator: nothing binds to
            // it (the users were told before the read).
            if (m_Controller != nullptr &&
                !stridex::animation::ValidateControllerConstant(*m_Controller, GetName(), uint32_t(m_AnimationClips.size())))
            {
                m_Controller = nullptr;
                m_Allocator.Reset();
            }
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

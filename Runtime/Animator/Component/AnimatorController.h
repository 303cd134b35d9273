#pragma once
// The controller assets an animator plays. RuntimeAnimatorController is the abstract base: it
// hands an animator the controller constant, the clip binding set built for that constant, the
// clip list and a name table, and keeps two user lists: the animators (and override
// controllers) that play it, and mutual links with the clips it plays, so that a clip that
// changes reaches the controller and the controller tells its users
// ("OnDidModifyAnimatorController"). AnimatorController owns its constant and binding set in
// one chained allocator, freed only when the asset goes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Memory/STLAllocator.h"

class AnimationClip;
struct AnimationSetBindings;

class RuntimeAnimatorController : public NamedObject
{
    REGISTER_ABSTRACT_CLASS(RuntimeAnimatorController, NamedObject, kClassID_RuntimeAnimatorController);
public:
    typedef std::vector<PPtr<AnimationClip>> ClipList;

    RuntimeAnimatorController(MemLabel label, ObjectCreationMode mode);
    // Tells the remaining users once more, then unlinks every user and clip.
    ~RuntimeAnimatorController() override;

    virtual const stridex::animation::ControllerConstant* GetAsset() const = 0;
    // Null until the controller has built it (a set exists only together with a constant).
    virtual const AnimationSetBindings* GetAnimationSetBindings() const = 0;
    // A copy, in the order the bindings use.
    virtual ClipList GetAnimationClips() const = 0;
    // The list itself when the controller keeps one (the per-frame event walk then copies
    // nothing), else null.
    virtual const ClipList* PeekAnimationClips() const { return nullptr; }
    // The name recorded for the identifier, or the empty string.
    virtual std::string StringFromID(uint32_t id) const = 0;
    // Clears the clip links and links every clip of GetClipsToLink that exists, in list order.
    void RelinkClips();
    virtual ClipList GetClipsToLink() const = 0;

    UserList& GetUserList() { return m_Users; }
    const UserList& GetClipLinks() const { return m_ClipLinks; }

protected:
    UserList m_Users;
    UserList m_ClipLinks;
};

class AnimatorController : public RuntimeAnimatorController
{
    REGISTER_CLASS(AnimatorController, RuntimeAnimatorController, kClassID_AnimatorController);
    DECLARE_OBJECT_SERIALIZE();
public:
    typedef std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemAnimation>> Name;
    typedef std::map<uint32_t, Name, std::less<uint32_t>, STLAllocator<std::pair<const uint32_t, Name>, kMemAnimation>> NameTable;

    AnimatorController(MemLabel label, ObjectCreationMode mode);
    ~AnimatorController() override;
    // Registers the relay of clip changes.
    static void InitializeClass();

    // Builds the clip links and the binding set once a constant exists and no set does.
    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override {}
    // "OnDidModifyMotion" from a linked clip: the users are told, and a built binding set is
    // built again for what the clips hold now, when it is next asked for (a dying clip sends
    // this from its destructor, under the object registry's lock, where nothing may load).
    void OnMotionModified();

    const stridex::animation::ControllerConstant* GetAsset() const override { return m_Controller; }
    const AnimationSetBindings* GetAnimationSetBindings() const override;
    ClipList GetAnimationClips() const override { return m_AnimationClips; }
    const ClipList* PeekAnimationClips() const override { return &m_AnimationClips; }
    std::string StringFromID(uint32_t id) const override;
    ClipList GetClipsToLink() const override { return m_AnimationClips; }

    // For the tools that build controllers by code: the constant is laid out in GetAllocator()
    // and handed in with its blob size; the users are told, and the next AwakeAfterLoad builds
    // the binding set for it.
    stridex::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    void SetController(stridex::animation::ControllerConstant* constant, uint32_t size);
    ClipList& GetClips() { return m_AnimationClips; }
    NameTable& GetNameTable() { return m_TOS; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }

private:
    template<class TransferFunction> void TransferConstant(TransferFunction& transfer);
    void CreateDefaultConstant(size_t reserve);
    // A read or a new constant replaces the one the users bound: they let go first, and the
    // binding set of the old constant is no longer handed out.
    void ForgetBindingSet();

    ClipList m_AnimationClips;
    stridex::memory::ChainedAllocator m_Allocator;
    stridex::animation::ControllerConstant* m_Controller;
    uint32_t m_ControllerSize;
    mutable AnimationSetBindings* m_BindingSet;
    // A linked clip changed since the set was built.
    mutable bool m_BindingSetStale = false;
    NameTable m_TOS;
};

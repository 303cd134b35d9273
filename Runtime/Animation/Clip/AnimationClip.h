#pragma once
// The animation clip asset and its abstract base Motion. A clip holds rotation, position and
// scale curves by transform path, float curves of other properties, object-reference curves
// and events, ordered by time; a clip made for the animator also holds a prebuilt muscle clip
// (in its own chained allocator) with its binding table. Legacy states that play the clip
// link themselves into its state list; users (controllers) into its user list. Both hear of
// every load, change and destruction: the users through "OnDidModifyMotion", the states
// through the one process-wide state notifier the legacy animation installs.
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Clip/AnimationClipCurves.h"
#include "Runtime/Animation/Clip/AnimationEvent.h"
#include "Runtime/Animation/Clip/AnimationList.h"
#include "Runtime/Animation/QuaternionCurve.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipMuscle.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Geometry/AABB.h"

struct CompressedAnimationCurve;

class Motion : public NamedObject
{
    REGISTER_ABSTRACT_CLASS(Motion, NamedObject, kClassID_Motion);
public:
    Motion(MemLabel label, ObjectCreationMode mode);

    // Links the user's own list and this motion's list to each other.
    virtual void RegisterUser(UserList& userList);
    UserList& GetUserList() { return m_UserList; }

protected:
    UserList m_UserList;
};

// A legacy state's link into the list of the states that play a clip.
typedef AnimationListNode<AnimationState> AnimationClipStateNode;
typedef AnimationList<AnimationState> AnimationClipStateList;

class AnimationClip : public Motion
{
    REGISTER_CLASS(AnimationClip, Motion, kClassID_AnimationClip);
    DECLARE_OBJECT_SERIALIZE();
public:
    typedef std::vector<QuaternionCurve, STLAllocator<QuaternionCurve, kMemAnimation, 16>> QuaternionCurves;
    typedef std::vector<Vector3Curve, STLAllocator<Vector3Curve, kMemAnimation, 16>> Vector3Curves;
    typedef std::vector<FloatCurve, STLAllocator<FloatCurve, kMemAnimation, 16>> FloatCurves;
    typedef std::vector<PPtrCurve, STLAllocator<PPtrCurve, kMemAnimation, 16>> PPtrCurves;
    typedef std::vector<AnimationEvent, STLAllocator<AnimationEvent, kMemAnimation, 16>> Events;
    typedef std::vector<CompressedAnimationCurve, STLAllocator<CompressedAnimationCurve, kMemAnimation, 16>> CompressedCurves;
    typedef std::pair<float, float> Range;

    // Animation types.
    enum
    {
        kLegacy = 1,
        kGeneric = 2,
        kHumanoid = 3,
    };

    // Called with (clip, states) after the clip loads or changes, (null, states) when it is
    // destroyed.
    typedef void (*StateNotifier)(AnimationClip* clip, AnimationClipStateList& states);
    // Installs the one notifier of the process; null removes it.
    static void SetStateNotifier(StateNotifier notifier);
    static StateNotifier GetStateNotifier();

    AnimationClip(MemLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    virtual bool UsesMuscleClip() const { return m_AnimationType == kGeneric || m_AnimationType == kHumanoid; }

    // Notifies users and states and forgets the cached range; discarding also drops the muscle
    // clip and the binding arrays.
    void NotifyModified(bool discardMuscleData);
    // Every curve goes (events stay), then NotifyModified with the muscle data discarded.
    void RemoveAllCurves();

    // (start, stop) over every curve and event; (0, 1) for a clip with nothing in it.
    Range ComputeTimeRange();
    // The muscle clip's window for an animator clip that has one, else the range's stop.
    float GetDuration();
    bool HasEvents() const { return !m_Events.empty(); }
    // Sends the events passed from from to to (wrapping round the clip's end when from > to).
    void SendEventsInInterval(Component* player, float from, float to) const;

    // Null when the clip holds none (or its size is 0).
    const stridex::animation::ClipMuscleConstant* GetMuscleClip() const;

    // Curves copied to the end of their lists (the clip copy); NotifyModified follows the
    // last one.
    void AddRotationCurve(const QuaternionCurve& curve) { m_RotationCurves.push_back(curve); }
    void AddPositionCurve(const Vector3Curve& curve) { m_PositionCurves.push_back(curve); }
    void AddScaleCurve(const Vector3Curve& curve) { m_ScaleCurves.push_back(curve); }
    void AddFloatCurve(const FloatCurve& curve) { m_FloatCurves.push_back(curve); }

    // The lists as the legacy binding, the animator and the tools read and fill them.
    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    // In ascending time order.
    Events& GetEvents() { return m_Events; }
    DynamicArray<GenericBinding>& GetGenericBindings() { return m_GenericBindings; }
    DynamicArray<PPtr<Object>>& GetPPtrCurveMapping() { return m_PPtrCurveMapping; }
    AnimationClipStateList& GetStateList() { return m_StateList; }

    int GetAnimationType() const { return m_AnimationType; }
    void SetAnimationType(int type) { m_AnimationType = type; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    void SetUseHighQualityCurve(bool value) { m_UseHighQualityCurve = value; }
    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    // The muscle clip as the tools build it: records allocated from GetMuscleAllocator, then
    // handed in with the size of the block they need.
    stridex::memory::ChainedAllocator& GetMuscleAllocator() { return m_MuscleAllocator; }
    stridex::animation::ClipMuscleConstant* GetStoredMuscleClip() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    void SetMuscleClip(stridex::animation::ClipMuscleConstant* clip, uint32_t size)
    {
        m_MuscleClip = clip;
        m_MuscleClipSize = size;
    }

    // One compressed record per rotation curve, in order; warns once about negative key times.
    void CompressRotationCurves(CompressedCurves& compressed) const;
    // The rotation curves become exactly the decompressed records.
    void DecompressRotationCurves(const CompressedCurves& compressed);

private:
    void DiscardMuscleData();
    void SendUsersAndStates();
    template<class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);

    stridex::memory::ChainedAllocator m_MuscleAllocator;
    AnimationClipStateList m_StateList;
    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    int32_t m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    int32_t m_AnimationType;
    stridex::animation::ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    DynamicArray<GenericBinding> m_GenericBindings;
    DynamicArray<PPtr<Object>> m_PPtrCurveMapping;
    Range m_CachedRange;
    AABB m_Bounds;
};

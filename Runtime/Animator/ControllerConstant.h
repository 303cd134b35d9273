/*
 * Declares records whose single templated Transfer serves each kind of transfer, so one field list
 * defines both the type tree and the stream layout. The order of calls inside a Transfer is the
 * stream order; moving one changes the format. A read starts at ControllerConstant::Transfer,
 * which tries the in-place reader and otherwise goes field by field, and the array and pointer
 * helpers carry it down into the nested records. Layers refer to state machines by index, states
 * to blend trees and transitions to states likewise, so those links mean something only within
 * their owning arrays.
 */
#pragma once
// The controller constant: an animator controller's layers, state machines (states,
// transitions, conditions, blend trees) and parameter declarations with their defaults, as
// one tree of plain records linked by offset pointers, with the defaults of a new record and
// the serialized form of each. The records are read into the allocator the transfer carries
// (the controller asset's chained allocator) and checked by ValidateControllerConstant before
// anything evaluates them: the evaluation trusts every index and count once the check passed.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/Animator/AnimatorValueTypes.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/ValueArray.h"

// Declared in the global namespace, outside stridex; a declaration is enough here because the type
// is only passed by reference and compared by std::is_same_v.
class BinaryReadTransfer;

namespace stridex
{
namespace animation
{
// Marks a layer that has no state machine; the check then skips its motion set index too.
constexpr uint32_t kNoStateMachine = 0xFFFFFFFFu;
// Serves in three places: a clip ID of this value makes a blend tree node a non-leaf, it is the
// default clip index, and as a clipCount it switches the clip bounds off.
constexpr uint32_t kNoClip = 0xFFFFFFFFu;

// Appears in the type tree as "Vector2f", not under its C++ name.
struct float2
{
    float x = 0.0f;
    float y = 0.0f;

    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;

    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_PathHash);
        TRANSFER(m_Weight);
    }
};

// The count has no transfer line of its own: it goes to the helper together with the array, as in
// the other records here that hold a counted array.
struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;

    static const char* GetTypeString() { return "SkeletonMask"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_Data, "m_Data");
    }
};

// Ties a layer to a state machine by its index in the controller's m_StateMachineArray. Several
// layers may name the same machine and differ in the motion set they pick.
struct LayerConstant
{
    static constexpr size_t kMinimumStreamBytes = 40;

    uint32_t m_StateMachineIndex = 0;
    // Has to be below the chosen machine's m_MotionSetCount, which is also the length of the
    // per-motion-set arrays in each of its states.
    uint32_t m_StateMachineMotionSetIndex = 0;
    human::HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateMachineIndex);
        TRANSFER(m_StateMachineMotionSetIndex);
        TRANSFER(m_BodyMask);
        TransferOffsetPtr(transfer, m_SkeletonMask, "m_SkeletonMask", 8);
        TRANSFER(m_Binding);
        // The serialized name is this literal text, cast included, so it is spelled out instead of
        // being taken from the member. Tidying it would change the field's name in the type tree.
        transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        TRANSFER(m_DefaultWeight);
        TRANSFER(m_IKPass);
        TRANSFER(m_SyncedLayerAffectsTiming);
        // The two bools before this take one byte each, so the stream is brought back to a word
        // boundary before the next record.
        transfer.Align();
    }
};

// The numbers are stored in the stream through m_ConditionMode, so existing ones must keep their
// values. They start at 1, which leaves 0 without a meaning here.
enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionExitTime = 5,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

struct ConditionConstant
{
    // Four words of 4 bytes; there is no array, so this is also the exact size.
    static constexpr size_t kMinimumStreamBytes = 16;

    uint32_t m_ConditionMode = kConditionIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        // Four words in stream order: the reader takes them as one block.
        static_assert(offsetof(ConditionConstant, m_ExitTime) == 12);
        // The return ends the function for a block reader, so the four fields are not read a
        // second time below. All members are 4 bytes wide, hence an offset of 12 for the last one
        // proves there is no gap.
        if constexpr (IsWordRunReader<TransferFunction>)
            return transfer.ReadDirect(&m_ConditionMode, 16);
        TRANSFER(m_ConditionMode);
        TRANSFER(m_EventID);
        TRANSFER(m_EventThreshold);
        TRANSFER(m_ExitTime);
    }
};

struct TransitionConstant
{
    // The size with no conditions: 4 bytes for the count, 20 for the five words, and 4 for the two
    // bools with their padding. The constant has to follow any change to the fields in Transfer.
    static constexpr size_t kMinimumStreamBytes = 28;

    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    // An index into the m_StateConstantArray of the machine that owns the transition, not an ID.
    uint32_t m_DestinationState = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_Atomic = true;
    bool m_CanTransitionToSelf = false;

    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantArray", 4);
        // Five 4-byte members whose first and last lie 16 bytes apart are contiguous, so 20 bytes
        // can be read over them at once. A member inserted between them stops the build here; one
        // added at the end needs both the size and the field list changed.
        static_assert(offsetof(TransitionConstant, m_TransitionOffset) - offsetof(TransitionConstant, m_DestinationState) == 16);
        if constexpr (IsWordRunReader<TransferFunction>)
            transfer.ReadDirect(&m_DestinationState, 20);
        else
        {
            TRANSFER(m_DestinationState);
            TRANSFER(m_ID);
            TRANSFER(m_UserID);
            TRANSFER(m_TransitionDuration);
            TRANSFER(m_TransitionOffset);
        }
        TRANSFER(m_Atomic);
        TRANSFER(m_CanTransitionToSelf);
        transfer.Align();
    }
};

// Describes the clips of one motion set in a state: a run of m_Count slots in the controller's
// clip list, beginning at m_IndexOffset.
struct LeafInfoConstant
{
    // Two words: the count of an empty m_IDArray and m_IndexOffset.
    static constexpr size_t kMinimumStreamBytes = 8;

    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_IDArray, "m_IDArray");
        TRANSFER(m_IndexOffset);
    }
};

// The thresholds of a one-dimensional blend. Its type-tree node has always carried the
// two-dimensional record's type name; readers of old data expect it.
struct Blend1dDataConstant
{
    // Must equal the owning node's m_ChildCount, since threshold i belongs to child i.
    uint32_t m_ChildCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_ChildCount, m_ChildThresholdArray, "m_ChildThresholdArray");
    }
};

// One list per child of a freeform 2D blend. Its entries are child positions within the node, from
// 0 to the child count less one, and not node indices of the tree.
struct MotionNeighborList
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_NeighborArray;

    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_NeighborArray, "m_NeighborArray");
    }
};

// Data of a two-dimensional blend. Per-child arrays hold n entries and the pair arrays n times n,
// with n the node's child count. Only the positions are demanded for kBlendSimpleDirectional2D, so
// code for that type must not rely on the other arrays.
struct Blend2dDataConstant
{
    // Five empty arrays, each still storing its 4-byte count.
    static constexpr size_t kMinimumStreamBytes = 20;
    static constexpr uint32_t kVectorElementFlag = 0x200000;

    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<float2> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<float2> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferVectors(transfer, m_ChildPositionCount, m_ChildPositionArray, "m_ChildPositionArray");
        TransferBlobArray(transfer, m_ChildMagnitudeCount, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
        TransferVectors(transfer, m_ChildPairVectorCount, m_ChildPairVectorArray, "m_ChildPairVectorArray");
        TransferBlobArray(transfer, m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
        TransferRecordArray(transfer, m_ChildNeighborListCount, m_ChildNeighborListArray, "m_ChildNeighborListArray", 8);
    }

private:
    // Each "Vector2f" element node carries its meta flag.
    template<class TransferFunction>
    static void TransferVectors(TransferFunction& transfer, uint32_t& count, OffsetPtr<float2>& data, const char* name)
    {
        // The builder describes the array by hand because the element node needs a flag that the
        // plain array helper is not given. Every other transfer takes the ordinary path, so the
        // names and nesting built here have to describe the same stream.
        if constexpr (TransferFunction::kIsTypeTreeBuilder)
        {
            // A placeholder that only gives the builder an element type to describe; neither count
            // nor the array contents are used in this branch.
            float2 element;
            transfer.BeginField(name, "vector", &data, 0);
            int32_t size = 0;
            transfer.BeginArrayField("Array", "Array", &size, 0);
            transfer.Transfer(element, "data", kVectorElementFlag);
            transfer.EndVariableSizeField();
            transfer.EndField();
        }
        else
            TransferBlobArray(transfer, count, data, name);
    }
};

// Stored in m_BlendType, so the values are part of the format. The check also selects the 2D types
// by the range from kBlendSimpleDirectional2D to kBlendFreeformCartesian2D, which works only while
// they stay consecutive.
enum BlendTreeType : uint32_t
{
    kBlendSimple1D = 0,
    kBlendSimpleDirectional2D = 1,
    kBlendFreeformDirectional2D = 2,
    kBlendFreeformCartesian2D = 3,
};

struct BlendTreeNodeConstant
{
    // Adds up as 12 bytes for the first three words, 4 for the child count, 4 for the 1D data, 20
    // for the 2D data, 16 for the clip words and 4 for the padded bool.
    static constexpr size_t kMinimumStreamBytes = 60;

    uint32_t m_BlendType = kBlendSimple1D;
    uint32_t m_BlendEventID = 0xFFFFFFFFu;
    uint32_t m_BlendEventYID = 0xFFFFFFFFu;
    uint32_t m_ChildCount = 0;
    // Positions in the owning tree's m_NodeArray, each greater than this node's own, so one
    // forward pass meets a parent before its children.
    OffsetPtr<uint32_t> m_ChildIndices;
    // The blend type decides which of the two blend records a node with children must have, but
    // both are streamed for every node.
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    uint32_t m_ClipID = kNoClip;
    uint32_t m_ClipIndex = kNoClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    // Decided by the clip ID alone. The check ignores the children and blend data of a leaf, so
    // test this before using either.
    bool IsLeaf() const { return m_ClipID != kNoClip; }

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        static_assert(offsetof(BlendTreeNodeConstant, m_BlendEventYID) == 8);
        // Together with the assert above, shows that the two runs read as blocks have no gaps:
        // three words from m_BlendType and four from m_ClipID. The child indices and blend data
        // are streamed between them, which is why it takes two reads.
        static_assert(offsetof(BlendTreeNodeConstant, m_CycleOffset) - offsetof(BlendTreeNodeConstant, m_ClipID) == 12);
        if constexpr (IsWordRunReader<TransferFunction>)
            transfer.ReadDirect(&m_BlendType, 12);
        else
        {
            TRANSFER(m_BlendType);
            TRANSFER(m_BlendEventID);
            TRANSFER(m_BlendEventYID);
        }
        TransferBlobArray(transfer, m_ChildCount, m_ChildIndices, "m_ChildIndices");
        TransferOffsetPtr(transfer, m_Blend1dData, "m_Blend1dData", 8);
        TransferOffsetPtr(transfer, m_Blend2dData, "m_Blend2dData", 8);
        if constexpr (IsWordRunReader<TransferFunction>)
            transfer.ReadDirect(&m_ClipID, 16);
        else
        {
            TRANSFER(m_ClipID);
            TRANSFER(m_ClipIndex);
            TRANSFER(m_Duration);
            TRANSFER(m_CycleOffset);
        }
        TRANSFER(m_Mirror);
        transfer.Align();
    }
};

// A flat array of nodes linked by index. Once checked, node 0 can only be a root, because every
// child index is greater than its parent's.
struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(transfer, m_NodeCount, m_NodeArray, "m_NodeArray", 8);
    }
};

// The motion-set count streams twice (before the blend-tree indices and before the leaf
// infos); each array keeps the count it was read with, and the check refuses a state whose
// two differ, so neither array is ever read past its end.
struct StateConstant
{
    // Four empty arrays give 16 bytes, the five words 20, and the three bools with one byte of
    // padding 4.
    static constexpr size_t kMinimumStreamBytes = 40;

    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    uint32_t m_BlendTreeConstantIndexCount = 0;
    // One entry per motion set: an index into this state's m_BlendTreeConstantArray, or -1 for a
    // motion set without a tree. Several entries may share a tree.
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_LeafInfoCount = 0;
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;
    uint32_t m_BlendTreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_TagID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    // Either of the two streamed counts would do after the check, which requires them to be equal.
    uint32_t GetMotionSetCount() const { return m_BlendTreeConstantIndexCount; }

    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(transfer, m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantArray", 8);
        TransferBlobArray(transfer, m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        TransferRecordArray(transfer, m_LeafInfoCount, m_LeafInfoArray, "m_LeafInfoArray", 8);
        TransferPointerArray(transfer, m_BlendTreeCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray", 8);
        // Guards the 20-byte block read from m_NameID to m_CycleOffset, three integers and two
        // floats that have to stay adjacent and in stream order.
        static_assert(offsetof(StateConstant, m_CycleOffset) - offsetof(StateConstant, m_NameID) == 16);
        if constexpr (IsWordRunReader<TransferFunction>)
            transfer.ReadDirect(&m_NameID, 20);
        else
        {
            TRANSFER(m_NameID);
            TRANSFER(m_PathID);
            TRANSFER(m_TagID);
            TRANSFER(m_Speed);
            TRANSFER(m_CycleOffset);
        }
        TRANSFER(m_IKOnFeet);
        TRANSFER(m_Loop);
        TRANSFER(m_Mirror);
        transfer.Align();
    }
};

// Owns its states and the transitions that can start from any of them. Both kinds of transition
// name their destination by position in m_StateConstantArray, so reordering the states means
// rewriting every m_DestinationState and m_DefaultState.
struct StateMachineConstant
{
    // Two empty arrays at 4 bytes each, then the default state and the motion set count.
    static constexpr size_t kMinimumStreamBytes = 16;

    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_DefaultState = 0;
    // Every state must bring exactly this many blend tree indices and leaf infos. It may not
    // exceed the number of layers, or 1 when there are no layers: with three layers, up to 3.
    uint32_t m_MotionSetCount = 0;

    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(transfer, m_StateConstantCount, m_StateConstantArray, "m_StateConstantArray", 8);
        TransferPointerArray(transfer, m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray,
                             "m_AnyStateTransitionConstantArray", 8);
        TRANSFER(m_DefaultState);
        TRANSFER(m_MotionSetCount);
    }
};

// Declared ahead because the reader function below takes a reference to it and is itself called
// from inside the struct's Transfer.
struct ControllerConstant;
// The binary reader's path for a whole constant (see ConstantReadTransfer); false when it
// does not apply and the fields are read one by one.
bool ReadControllerConstantInPlace(BinaryReadTransfer& transfer, ControllerConstant& constant);

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    // May be null, which the check accepts as a controller without parameter declarations; test it
    // before use.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        // Compiled only for the ordinary binary reader. When the in-place reader runs this same
        // function, the branch is gone and the four transfers below do the work.
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            if (ReadControllerConstantInPlace(transfer, *this))
                return;
        }
        // Also the fallback when the in-place read declines, so this order must hold for both ways
        // of reading.
        TransferPointerArray(transfer, m_LayerCount, m_LayerArray, "m_LayerArray", 8);
        TransferPointerArray(transfer, m_StateMachineCount, m_StateMachineArray, "m_StateMachineArray", 8);
        TransferOffsetPtr(transfer, m_Values, "m_Values", 8);
        TransferOffsetPtr(transfer, m_DefaultValues, "m_DefaultValues", 8);
    }
};

// Whether every index and count of the constant fits what it indexes; logs
// "AnimatorController '<name>' has damaged data." when not. clipCount bounds the leaves' clip
// indices when the caller knows its clip list (kNoClip: unchecked). Run after every read: a
// constant that fails is dropped, and nothing binds to it.
bool ValidateControllerConstant(const ControllerConstant& constant, const char* name, uint32_t clipCount = kNoClip);

// The old field names of the controller and avatar constants (entered once at start-up).
void RegisterConstantFieldRenames();
} // namespace animation
} // namespace stridex

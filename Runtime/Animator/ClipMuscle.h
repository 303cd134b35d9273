/*
 * Plain records that hold a clip's curves and the settings that turn them into motion.
 * ClipMuscleConstant is the root: it points to one Clip, whose three curve stores are counted
 * together, and its index array maps each well-known value to a curve in that joint numbering.
 * Arrays sit behind offset pointers with their counts beside them. Each record's Transfer visits
 * its fields in a fixed order, which is the serialized layout, so reordering or inserting a field
 * there changes the data format.
 */
#pragma once
// The muscle clip: the animator's evaluation-ready form of a clip (streamed, dense and
// constant curve data with their value bindings, the time window, loop and root flags, start
// and stop transforms and a delta pose), as plain records with their defaults and serialized
// forms. A clip keeps it, with every array inside it, in one chained allocator.
#include <cstdint>
#include "Runtime/Animator/AnimatorValueTypes.h"

namespace stridex
{
namespace animation
{
struct StreamedClip
{
    uint32_t dataSize = 0;
    OffsetPtr<uint32_t> data;
    // Stored separately because the number of data words does not tell how many curves they
    // encode.
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, dataSize, data, "data");
        TRANSFER(curveCount);
    }
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_FrameCount);
        TRANSFER(m_CurveCount);
        TRANSFER(m_SampleRate);
        TRANSFER(m_BeginTime);
        TransferBlobArray(transfer, m_SampleArraySize, m_SampleArray, "m_SampleArray");
    }
};

struct ConstantClip
{
    // Also the number of curves: GetClipCurveCount adds it as it stands, one float per curve.
    uint32_t dataSize = 0;
    OffsetPtr<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, dataSize, data, "data");
    }
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StreamedClip);
        TRANSFER(m_DenseClip);
        TRANSFER(m_ConstantClip);
        TransferOffsetPtr(transfer, m_Binding, "m_Binding", 8);
    }
};

struct ValueDelta
{
    // The curve's value at the clip start; HumanPoseFromValueDeltaStarts builds a pose from these.
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Start);
        TRANSFER(m_Stop);
    }
};

struct ClipMuscleConstant
{
    // Has to equal kClipMuscleValueCount: GetClipMuscleCurve checks an index against that constant
    // and then reads this array.
    static constexpr uint32_t kIndexCount = 134;

    ClipMuscleConstant()
    {
        // -1 marks a value without a curve; a zero would bind it to curve 0.
        for (int32_t& index : m_IndexArray)
            index = -1;
    }

    // The correction that carries the stop pose onto the start pose. The root part satisfies stop
    // * delta = start, which is how the stop body is recovered.
    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    // Used with their yaw only; tilt is removed before any motion is computed.
    xform m_MotionStartX;
    xform m_MotionStopX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    // The window in seconds that normalized times map onto: with 2 and 5, a position of 0.5 is
    // 3.5.
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    // In degrees, about Y.
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    // Added to the input's own offset, and effective only when the clip loops.
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    // Curve numbers as they came from the data; read them through GetClipMuscleCurve, which
    // rejects numbers past the clip's curves.
    int32_t m_IndexArray[kIndexCount];
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    // Combined with the input's mirror by inequality, so two set flags cancel.
    bool m_Mirror = false;
    bool m_LoopTime = false;
    // Takes effect only together with m_LoopTime.
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    // The three keep flags take the start's rotation, height or horizontal position out, so that
    // the adjusted start sits on the configured offset. Only the height flag is on by default.
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    // Takes the lowest of body and feet as the motion transform's height; used only when a human
    // clip has no motion curves.
    bool m_HeightFromFeet = false;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_DeltaPose);
        TRANSFER(m_StartX);
        TRANSFER(m_LeftFootStartX);
        TRANSFER(m_RightFootStartX);
        TRANSFER(m_MotionStartX);
        TRANSFER(m_MotionStopX);
        TRANSFER(m_AverageSpeed);
        TransferOffsetPtr(transfer, m_Clip, "m_Clip", 8);
        TRANSFER(m_StartTime);
        TRANSFER(m_StopTime);
        TRANSFER(m_OrientationOffsetY);
        TRANSFER(m_Level);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_AverageAngularSpeed);
        TransferStaticArray(transfer, m_IndexArray, kIndexCount, "m_IndexArray");
        TransferBlobArray(transfer, m_ValueArrayDeltaCount, m_ValueArrayDelta, "m_ValueArrayDelta");
        TRANSFER(m_Mirror);
        TRANSFER(m_LoopTime);
        TRANSFER(m_LoopBlend);
        TRANSFER(m_LoopBlendOrientation);
        TRANSFER(m_LoopBlendPositionY);
        TRANSFER(m_LoopBlendPositionXZ);
        TRANSFER(m_KeepOriginalOrientation);
        TRANSFER(m_KeepOriginalPositionY);
        TRANSFER(m_KeepOriginalPositionXZ);
        TRANSFER(m_HeightFromFeet);
        // The ten flags are single bytes, so the position in the stream is realigned before
        // whatever follows.
        transfer.Align();
    }
};

// The bytes the muscle clip's fixed records take beside its arrays, with the alignment
// allowance of each allocation: what a reader may reserve beyond the stream's bytes.
constexpr size_t kMuscleClipRecordBytes = sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(ValueArrayConstant) + 16 * 8;
} // namespace animation
} // namespace stridex

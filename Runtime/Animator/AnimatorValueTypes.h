#pragma once
// The animation runtime's value types as plain records with their defaults and serialized
// forms: float4, xform (translation, rotation, scale), the humanoid pose records and the value
// bindings of a clip. Their evaluation belongs to the animator.
#include <cstdint>
#include "Runtime/Animator/BlobTransfer.h"

namespace stridex
{
struct float4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
        TRANSFER(w);
    }
};

struct xform
{
    float4 t;                   // (0, 0, 0, 0)
    float4 q = {0, 0, 0, 1};    // identity rotation, scalar last
    float4 s = {1, 1, 1, 1};

    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TRANSFER(t);
        TRANSFER(q);
        TRANSFER(s);
    }
};

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;

    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_X);
        TRANSFER(m_WeightT);
        TRANSFER(m_WeightR);
    }
};

struct HandPose
{
    static constexpr uint32_t kDoFCount = 20;

    xform m_GrabX;
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_GrabX);
        TransferStaticArray(transfer, m_DoFArray, kDoFCount, "m_DoFArray");
        TRANSFER(m_Override);
        TRANSFER(m_CloseOpen);
        TRANSFER(m_InOut);
        TRANSFER(m_Grab);
    }
};

// The neutral pose by default: identity root, no goals weighted, every degree of freedom 0.
struct HumanPose
{
    static constexpr uint32_t kGoalCount = 4;
    static constexpr uint32_t kDoFCount = 52;

    xform m_RootX;
    float4 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount] = {};

    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_RootX);
        TRANSFER(m_LookAtPosition);
        TRANSFER(m_LookAtWeight);
        TransferStaticArray(transfer, m_GoalArray, kGoalCount, "m_GoalArray");
        TRANSFER(m_LeftHandPose);
        TRANSFER(m_RightHandPose);
        TransferStaticArray(transfer, m_DoFArray, kDoFCount, "m_DoFArray");
    }
};

// One animated value of a clip: its binding identifier, type and place in the value array.
struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ID);
        TRANSFER(m_TypeID);
        TRANSFER(m_Type);
        TRANSFER(m_Index);
    }
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_ValueArray, "m_ValueArray");
    }
};
} // namespace stridex

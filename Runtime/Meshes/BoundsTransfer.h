#pragma once
// The serialized forms of a point and a box as the mesh classes write them: "Vector3f" with
// x, y and z, and "AABB" with "m_Center" and "m_Extent".
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

// Vector3f nodes of the type tree carry this flag; nothing here interprets it.
constexpr uint32_t kVector3fTypeTreeFlag = 0x200000;

struct Vector3fTransferField
{
    Vector3f& value;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
    }
};

template<class TransferFunction> void TransferVector3f(TransferFunction& transfer, Vector3f& value, const char* name)
{
    Vector3fTransferField field{value};
    transfer.Transfer(field, name, kVector3fTypeTreeFlag);
}

struct AABBTransferField
{
    AABB& box;
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferVector3f(transfer, box.m_Center, "m_Center");
        TransferVector3f(transfer, box.m_Extent, "m_Extent");
    }
};

template<class TransferFunction> void TransferAABB(TransferFunction& transfer, AABB& box, const char* name, uint32_t metaFlags = 0)
{
    AABBTransferField field{box};
    transfer.Transfer(field, name, metaFlags);
}

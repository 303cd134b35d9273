#pragma once
// A transform hierarchy as a flat node array (parent index, identifier, optional joint axes)
// and its poses (one xform per node, local or global), with the space conversions, node maps
// and the joint rotations' degrees of freedom.
#include <cstdint>
#include "Runtime/Animator/AnimatorValueTypes.h"
#include "Runtime/Animator/ChainedAllocator.h"

namespace stridex
{
namespace skeleton
{
struct Node
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;

    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ParentId);
        TRANSFER(m_AxesId);
    }
};

struct Limit
{
    float4 m_Min = {1, 1, 1, 1};
    float4 m_Max = {-1, -1, -1, -1};

    static const char* GetTypeString() { return "Limit"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Min);
        TRANSFER(m_Max);
    }
};

// A joint's frames and limits: node rotation q = preQ (x) a (x) conj(postQ) for the joint
// rotation a, whose three angles normalised by the limits are the degrees of freedom.
struct Axes
{
    float4 m_PreQ = {0, 0, 0, 1};
    float4 m_PostQ = {0, 0, 0, 1};
    float4 m_Sgn = {1, 1, 1, 1};
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;

    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_PreQ);
        TRANSFER(m_PostQ);
        TRANSFER(m_Sgn);
        TRANSFER(m_Limit);
        TRANSFER(m_Length);
        TRANSFER(m_Type);
    }
};

struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_Node, "m_Node");
        TransferBlobArray(transfer, m_IDCount, m_ID, "m_ID");
        TransferBlobArray(transfer, m_AxesCount, m_AxesArray, "m_AxesArray", 16);
    }
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_X, "m_X", 16);
    }
};

// nodeCount nodes (roots, no axes, identifiers 0) and axesCount default axes.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator);
void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator);

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination);
// destination[indices[k]] = source[k] for k below count; -1 and indices past the destination
// are skipped.
void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* indices);

int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id);
// map[i] = the node of b with a's node i's identifier, or -1.
void SkeletonBuildIndexArray(int32_t* map, const Skeleton& a, const Skeleton& b);
void SkeletonBuildReverseIndexArray(int32_t* reverse, const int32_t* map, const Skeleton& a, const Skeleton& b);

// Globals from locals in node order; a node without parent is a root (global = local).
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// The chain from node up to stop (stop included, from its parent's current global), or to
// the root when stop is not an ancestor.
void SkeletonPoseComputeGlobalUpTo(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
void SkeletonPoseComputeGlobalRotationUpTo(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                                           int32_t stop);
void SkeletonPoseComputeLocalUpTo(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
void SkeletonPoseComputeLocalRotationUpTo(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                                          int32_t stop);

// The node's axes, or null without (or with an index past the array).
const Axes* SkeletonGetAxes(const Skeleton& skeleton, int32_t node);
float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4& dof, int32_t node);
// Turns q so that its bone axis points along p's, keeping its twist.
void SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& p, float4& q, int32_t node);

// The DoF of a joint rotation against axes, and back (the joint-frame halves of the above).
float4 AxesDoFFromRotation(const Axes& axes, const float4& q);
float4 AxesRotationFromDoF(const Axes& axes, const float4& dof);
} // namespace skeleton
} // namespace stridex

/*
 * Builds skeletons and poses, moves poses between local and global space, and turns joint
 * rotations into degrees of freedom and back. The space conversions share one limit, the smallest
 * node count among the skeleton and both poses, so an index below it fits all three arrays.
 * Partial conversions collect a parent chain into a scratch buffer and then visit it in the
 * direction the data needs. The full conversion walks the node array instead and needs parents
 * stored before their children. The degrees-of-freedom functions look up a node's axes first and
 * use a plain half-angle form for nodes without them.
 */
#include "Runtime/Animator/Skeleton.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/RecordAllocation.h"

namespace stridex
{
namespace skeleton
{
using namespace math;

namespace
{
// The nodes every pose of a walk holds.
uint32_t WalkCount(const Skeleton& skeleton, const SkeletonPose& a, const SkeletonPose& b)
{
    return std::min(skeleton.m_Count, std::min(a.m_Count, b.m_Count));
}

// The parent of node, or -1 when it has none the walk can use.
int32_t ParentOf(const Skeleton& skeleton, int32_t node, uint32_t count)
{
    // A parent index at or past count is treated like no parent, so with count 4 a node whose
    // parent is 6 becomes a root of the walk.
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    return parent >= 0 && uint32_t(parent) < count ? parent : -1;
}

// The chain from node up to stop or a root, node first; at most count links, so a damaged
// parent loop ends. Returns the link count.
uint32_t CollectChain(const Skeleton& skeleton, uint32_t count, int32_t node, int32_t stop, int32_t* chain)
{
    // The links < count test also bounds the writes: chain needs room for count entries and no
    // more. A stop that is negative or not an ancestor is never met, and the chain then runs to
    // the root.
    uint32_t links = 0;
    int32_t current = node;
    while (current >= 0 && uint32_t(current) < count && links < count)
    {
        chain[links++] = current;
        if (current == stop)
            break;
        current = ParentOf(skeleton, current, count);
    }
    return links;
}

constexpr uint32_t kChainStack = 64;

template<class F>
void WithChain(const Skeleton& skeleton, uint32_t count, int32_t node, int32_t stop, F&& f)
{
    int32_t stackChain[kChainStack];
    int32_t* chain = stackChain;
    int32_t* heap = nullptr;
    // A chain holds at most count links, so up to 64 nodes fit on the stack whatever the hierarchy
    // looks like, and larger skeletons pay for one heap buffer per walk.
    if (count > kChainStack)
        chain = heap = new int32_t[count];
    const uint32_t links = CollectChain(skeleton, count, node, stop, chain);
    f(chain, links);
    delete[] heap;
}
} // namespace

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator)
{
    Skeleton* skeleton = memory::NewRecord<Skeleton>(allocator, 8);
    Node* nodes = memory::NewArray<Node>(allocator, nodeCount, 4);
    uint32_t* ids = memory::NewArray<uint32_t>(allocator, nodeCount, 4);
    Axes* axes = memory::NewArray<Axes>(allocator, axesCount, 16);
    // Counts are set together with their arrays. If an array is missing its count stays 0, and the
    // loops bounded by that count do not touch the null pointer.
    if (nodes != nullptr && ids != nullptr)
    {
        skeleton->m_Count = skeleton->m_IDCount = nodeCount;
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(ids);
    }
    if (axes != nullptr)
    {
        skeleton->m_AxesCount = axesCount;
        skeleton->m_AxesArray.Set(axes);
    }
    return skeleton;
}

void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator)
{
    if (skeleton == nullptr)
        return;
    // The arrays go first because the record holds the pointers to them.
    memory::ReleaseArray(allocator, skeleton->m_Node);
    memory::ReleaseArray(allocator, skeleton->m_ID);
    memory::ReleaseArray(allocator, skeleton->m_AxesArray);
    allocator.Deallocate(skeleton);
}

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    SkeletonPose* pose = memory::NewRecord<SkeletonPose>(allocator, 16);
    // m_Count stays 0 when there is no array, which turns the pose into an empty one for the
    // functions here.
    if (xform* x = memory::NewArray<xform>(allocator, skeleton.m_Count, 16))
    {
        pose->m_Count = skeleton.m_Count;
        pose->m_X.Set(x);
    }
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    memory::ReleaseArray(allocator, pose->m_X);
    allocator.Deallocate(pose);
}

void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
{
    // The shorter pose decides, and nodes of destination past it keep their values. Zero is
    // skipped because the array pointers may then be null; memmove permits source and destination
    // to overlap.
    const uint32_t n = std::min(source.m_Count, destination.m_Count);
    if (n != 0)
        std::memmove(static_cast<void*>(destination.m_X.Get()), source.m_X.Get(), n * sizeof(xform));
}

void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* indices)
{
    // indices must hold the clamped count of entries. With indices {2, -1, 0}, source 0 lands in
    // node 2, source 1 is dropped and source 2 lands in node 0. If an index repeats, the later
    // source wins.
    count = std::min(count, source.m_Count);
    for (uint32_t k = 0; k < count; ++k)
    {
        const int32_t index = indices[k];
        if (index >= 0 && uint32_t(index) < destination.m_Count)
            destination.m_X[index] = source.m_X[k];
    }
}

int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id)
{
    // A linear search in which the first match wins, so with duplicate identifiers the lowest node
    // index is returned.
    const uint32_t n = std::min(skeleton.m_Count, skeleton.m_IDCount);
    for (uint32_t i = 0; i < n; ++i)
        if (skeleton.m_ID[i] == id)
            return int32_t(i);
    return -1;
}

void SkeletonBuildIndexArray(int32_t* map, const Skeleton& a, const Skeleton& b)
{
    // map must hold a.m_Count entries. Nodes of a beyond its identifiers get -1, so the whole map
    // is written. Each lookup scans b, which makes the cost grow with the product of both node
    // counts.
    const uint32_t n = std::min(a.m_Count, a.m_IDCount);
    for (uint32_t i = 0; i < a.m_Count; ++i)
        map[i] = i < n ? SkeletonFindNode(b, a.m_ID[i]) : -1;
}

void SkeletonBuildReverseIndexArray(int32_t* reverse, const int32_t* map, const Skeleton& a, const Skeleton& b)
{
    // reverse must hold b.m_Count entries and is cleared before it is filled, since nodes of b
    // that no node of a maps to have to read -1. When two nodes of a share a target, the higher
    // index stays.
    for (uint32_t i = 0; i < b.m_Count; ++i)
        reverse[i] = -1;
    for (uint32_t i = 0; i < a.m_Count; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < b.m_Count)
            reverse[map[i]] = int32_t(i);
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const uint32_t count = WalkCount(skeleton, local, global);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Node 0 is a root whatever its parent index says. The parent's global is read back from
        // the output, so a parent must come earlier in the array; a later one would contribute the
        // value left from before the call.
        const int32_t parent = i == 0 ? -1 : ParentOf(skeleton, int32_t(i), count);
        global.m_X[i] = parent < 0 ? local.m_X[i] : XformMul(global.m_X[parent], local.m_X[i]);
    }
}

namespace
{
// Visits the chain from node up to stop (or a root) with each link's usable parent: from the
// top down (globals) or from node up (locals).
template<bool TopDown, class F>
void WalkChain(const Skeleton& skeleton, const SkeletonPose& a, const SkeletonPose& b, int32_t node, int32_t stop, F&& f)
{
    const uint32_t count = WalkCount(skeleton, a, b);
    WithChain(skeleton, count, node, stop, [&](const int32_t* chain, uint32_t links)
              {
                  for (uint32_t k = 0; k < links; ++k)
                  {
                      // The chain is stored node first, so top-down reads it backwards: for the
                      // chain 5, 2, 0 the visits are 0, 2, 5. The parent passed for the last link
                      // may lie outside the chain.
                      const int32_t i = chain[TopDown ? links - 1 - k : k];
                      f(i, ParentOf(skeleton, i, count));
                  }
              });
}
} // namespace

void SkeletonPoseComputeGlobalUpTo(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
{
    // Top-down, because each link multiplies by the parent global written one visit earlier.
    WalkChain<true>(skeleton, local, global, node, stop, [&](int32_t i, int32_t parent)
                    { global.m_X[i] = parent < 0 ? local.m_X[i] : XformMul(global.m_X[parent], local.m_X[i]); });
}

void SkeletonPoseComputeGlobalRotationUpTo(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                                           int32_t stop)
{
    // Writes rotations and leaves the other parts of the global transforms as they were.
    // Normalising at each link keeps rounding error from building up along a long chain.
    WalkChain<true>(skeleton, local, global, node, stop, [&](int32_t i, int32_t parent)
                    { global.m_X[i].q = parent < 0 ? local.m_X[i].q : QuatNormalize(QuatMul(global.m_X[parent].q, local.m_X[i].q)); });
}

void SkeletonPoseComputeLocalUpTo(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    // From the node upwards, a link reads its parent's global before the parent itself is
    // converted. This order lets local and global be the same pose.
    WalkChain<false>(skeleton, local, global, node, stop, [&](int32_t i, int32_t parent)
                     { local.m_X[i] = parent < 0 ? global.m_X[i] : XformInvMul(global.m_X[parent], global.m_X[i]); });
}

void SkeletonPoseComputeLocalRotationUpTo(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                                          int32_t stop)
{
    WalkChain<false>(skeleton, local, global, node, stop, [&](int32_t i, int32_t parent)
                     {
                         // For unit quaternions the conjugate is the inverse, so this removes the
                         // parent's rotation from the node's global one.
                         local.m_X[i].q =
                             parent < 0 ? global.m_X[i].q : QuatNormalize(QuatMul(QuatConj(global.m_X[parent].q), global.m_X[i].q));
                     });
}

// ---- Degrees of freedom ---------------------------------------------------------------------

namespace
{
bool SignBit(float v)
{
    // Unlike v < 0, this also reports negative zero as negative.
    return std::signbit(v);
}

float Lane(const float4& v, int k)
{
    return k == 0 ? v.x : k == 1 ? v.y : k == 2 ? v.z : v.w;
}

float NormaliseAngle(float g, float lo, float hi)
{
    // Each side is scaled by its own limit: with lo = -0.5, an angle of -0.25 gives -0.5. A limit
    // of 0 locks that side to 0. A limit of the opposite sign, as in a default Limit (min 1, max
    // -1), means no scaling and passes the radians through.
    if (g < 0.0f)
        return lo < 0.0f ? g / -lo : lo > 0.0f ? g : 0.0f;
    return hi > 0.0f ? g / hi : hi < 0.0f ? g : 0.0f;
}

float AngleFromDoF(float v, float lo, float hi)
{
    // Scales back by the same side's limit: -0.5 with lo = -0.5 gives -0.25 radians.
    if (v < 0.0f)
        return lo < 0.0f ? v * -lo : lo > 0.0f ? v : 0.0f;
    return hi > 0.0f ? v * hi : hi < 0.0f ? v : 0.0f;
}

// tan of a half angle, by the rational approximation.
float HalfTan(float g)
{
    const float sign = g > 0.0f ? 1.0f : g < 0.0f ? -1.0f : 0.0f;
    const float halfPi = 1.57079632679f;
    float h = sign * ((std::fabs(g) * 0.5f + halfPi) - halfPi);
    // Half the angle is held to about a quarter turn, where the tangent has its pole. For g = 1, h
    // is 0.5 and the quotient is about 0.546, close to tan(0.5).
    h = std::clamp(h, -1.5707954f, 1.5707973f);
    const float h2 = h * h;
    return (h + -0.095782302f * h2 * h) * Rcp(1.0f + -0.42716306f * h2 + 0.0097099366f * h2 * h2);
}

float4 QuatAxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

// Image of the unit x vector under normalize(r (x) post).
float4 BoneAxis(const float4& r, const float4& post)
{
    const float4 n = QuatNormalize(QuatMul(r, post));
    return {2.0f * (n.x * n.x + n.w * n.w - 0.5f), 2.0f * (n.x * n.y + n.w * n.z), 2.0f * (n.x * n.z - n.w * n.y), 0.0f};
}
} // namespace

const Axes* SkeletonGetAxes(const Skeleton& skeleton, int32_t node)
{
    if (node < 0 || uint32_t(node) >= skeleton.m_Count)
        return nullptr;
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    return id >= 0 && uint32_t(id) < skeleton.m_AxesCount ? &skeleton.m_AxesArray[id] : nullptr;
}

float4 AxesDoFFromRotation(const Axes& axes, const float4& q)
{
    // Solves q = preQ (x) a (x) conj(postQ) for the joint rotation a.
    const float4 a = QuatNormalize(QuatMul(QuatMul(QuatConj(axes.m_PreQ), q), axes.m_PostQ));
    float angles[3];
    if (axes.m_Type == 3)
    {
        const float x = a.x, y = a.y, z = a.z, w = a.w;
        // s is minus half the sine of the y angle, so values near 0.5 or -0.5 mean y is at a
        // quarter turn. There x and z turn about the same line and cannot be told apart, so z is
        // set to 0 and x takes the whole turn.
        const float s = x * z - w * y;
        if (s >= 0.499999f)
        {
            angles[0] = std::atan2(w * x - z * y, -(z * x) - w * y);
            angles[1] = -1.57079632679f;
            angles[2] = 0.0f;
        }
        else if (s <= -0.499999f)
        {
            angles[0] = std::atan2(y * x - z * w, y * y + w * w - 0.5f);
            angles[1] = 1.57079632679f;
            angles[2] = 0.0f;
        }
        else
        {
            angles[0] = std::atan2(w * x + z * y, z * z + w * w - 0.5f);
            // The branches above keep 2 * s inside the domain of asin.
            angles[1] = float(-std::asin(2.0 * double(s)));
            angles[2] = std::atan2(y * x + z * w, x * x + w * w - 0.5f);
        }
    }
    else
    {
        // At a half turn w is 0; the small substitute keeps the quotients finite.
        const float wd = a.w == 0.0f ? 0.000001f : a.w;
        const float p = a.x / wd, r = a.y / wd, s = a.z / wd;
        float t[3] = {p, r, s};
        if (axes.m_Type == 1 || axes.m_Type == 2)
        {
            const float sign = axes.m_Type == 1 ? 1.0f : -1.0f;
            // Undoes the products AxesRotationFromDoF forms for these types. For type 1 with p =
            // 1, r = 0.7, s = -0.3, inv is 0.5 and t becomes 1, 0.5, 0.2; going back, 0.5 + 1 *
            // 0.2 = 0.7 and 0.2 - 1 * 0.5 = -0.3.
            const float inv = 1.0f / (1.0f + p * p);
            t[1] = (r - sign * p * s) * inv;
            t[2] = (s + sign * p * r) * inv;
        }
        for (int k = 0; k < 3; ++k)
        {
            if (SignBit(Lane(axes.m_Sgn, k)))
                t[k] = -t[k];
            angles[k] = 2.0f * std::atan(t[k]);
        }
    }
    float4 dof;
    dof.x = NormaliseAngle(angles[0], axes.m_Limit.m_Min.x, axes.m_Limit.m_Max.x);
    dof.y = NormaliseAngle(angles[1], axes.m_Limit.m_Min.y, axes.m_Limit.m_Max.y);
    dof.z = NormaliseAngle(angles[2], axes.m_Limit.m_Min.z, axes.m_Limit.m_Max.z);
    dof.w = 0.0f;
    return dof;
}

float4 AxesRotationFromDoF(const Axes& axes, const float4& v)
{
    float4 a;
    if (axes.m_Type == 3)
    {
        // The rightmost factor applies first: x, then y, then z, the order the angle extraction
        // above assumes.
        a = QuatMul(QuatMul(QuatAxisAngle(0, 0, 1, v.z), QuatAxisAngle(0, 1, 0, v.y)), QuatAxisAngle(1, 0, 0, v.x));
    }
    else
    {
        float t[3];
        for (int k = 0; k < 3; ++k)
        {
            // Limits first, then the half-angle tangent, then the sign, the reverse of the steps
            // in AxesDoFFromRotation.
            t[k] = HalfTan(AngleFromDoF(Lane(v, k), Lane(axes.m_Limit.m_Min, k), Lane(axes.m_Limit.m_Max, k)));
            if (SignBit(Lane(axes.m_Sgn, k)))
                t[k] = -t[k];
        }
        if (axes.m_Type == 1)
            a = QuatNormalize({t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f});
        else if (axes.m_Type == 2)
            a = QuatNormalize({t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0f});
        else
            a = QuatNormalize({t[0], t[1], t[2], 1.0f});
    }
    return QuatNormalize(QuatMul(QuatMul(axes.m_PreQ, a), QuatConj(axes.m_PostQ)));
}

float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    if (node < 0 || uint32_t(node) >= local.m_Count)
        return float4{};
    const float4& q = local.m_X[node].q;
    if (const Axes* axes = SkeletonGetAxes(skeleton, node))
        return AxesDoFFromRotation(*axes, q);
    // Without axes the values are the half-angle tangent vector, unlimited: q = (0.6, 0, 0, 0.8)
    // gives x = 0.75. SkeletonSetDoF normalises (0.75, 0, 0, 1) back to the same q.
    const float wd = q.w == 0.0f ? 0.000001f : q.w;
    return {q.x / wd, q.y / wd, q.z / wd, 0.0f};
}

void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4& dof, int32_t node)
{
    if (node < 0 || uint32_t(node) >= local.m_Count)
        return;
    if (const Axes* axes = SkeletonGetAxes(skeleton, node))
        local.m_X[node].q = AxesRotationFromDoF(*axes, dof);
    else
        local.m_X[node].q = QuatNormalize({dof.x, dof.y, dof.z, 1.0f});
}

void SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& p, float4& q, int32_t node)
{
    const Axes* axes = SkeletonGetAxes(skeleton, node);
    if (axes == nullptr)
        return;
    const float4 a = BoneAxis(q, axes->m_PostQ);
    const float4 b = BoneAxis(p, axes->m_PostQ);
    // The cross product with dot plus the product of lengths as w is the unnormalised shortest
    // turn from a to b. For a = x and b = y it is (0, 0, 1, 1), a quarter turn about z.
    const float product = Dot3(a, a) * Dot3(b, b);
    const float root = product > 0.0f ? std::sqrt(product) : 0.0f;
    const float4 c = Cross3(a, b);
    float4 f{c.x, c.y, c.z, Dot3(a, b) + root};
    // Opposite axes cancel both parts of f and leave no direction to normalise. The negated
    // comparison also sends NaN down this path.
    if (!(Dot4(f, f) > 1e-10f * product))
    {
        // Opposite axes: half a turn about the bone's own y axis.
        const float4 n = QuatNormalize(QuatMul(q, axes->m_PostQ));
        const float4 y = QuatMulVec(n, {0, 1, 0, 0});
        f = {y.x, y.y, y.z, 0.0f};
    }
    // The turn multiplies from the left, so it acts after q and in the frame q maps into.
    q = QuatNormalize(QuatMul(QuatNormalize(f), q));
}
} // namespace skeleton
} // namespace stridex

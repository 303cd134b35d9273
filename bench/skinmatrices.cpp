// The animator's skinning job against its plain counterpart.
//
//   BM_AnimatorSkinMatricesJob  CalculateAnimatorSkinMatricesJob for 60 bones of a 60-node
//                               pose; counter x_plain = its time / 60 Matrix4x4f::SetTRS and 60
//                               matrix products written in a plain loop over the same nodes, in
//                               the same iterations (goal: at most 1.2)
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <vector>
#include "Runtime/Animator/Component/StridexAnimation.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "bench/support/BenchMain.h"

namespace
{
// A steady clock never runs backwards, so the differences taken between its readings cannot be
// negative.
typedef std::chrono::steady_clock SkinBenchClock;
constexpr int kSkinBones = 60;

stridex::memory::StridexAllocator* s_SkinAllocator = nullptr;
stridex::skeleton::Skeleton* s_SkinSkeleton = nullptr;
stridex::skeleton::SkeletonPose* s_SkinPose = nullptr;
// Entry i is the pose node that drives bone i; both the job and the plain loop look their nodes up
// through it.
std::vector<uint16_t> s_SkinIndices;
std::vector<Matrix4x4f> s_BindPoses;
std::vector<Matrix4x4f> s_JobOut;
std::vector<Matrix4x4f> s_PlainOut;
Matrix4x4f s_SkinRoot;

double SkinSeconds(SkinBenchClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_AnimatorSkinMatricesJob(benchmark::State& state)
{
    // Each timed span covers 100 runs of 60 bones, so the clock readings weigh little against the
    // work. The reported time per iteration is accordingly that of 100 job runs, not of one.
    constexpr int kRepeats = 100;
    SkeletonPoseSkinJob job;
    // The job holds raw pointers into the file's vectors, so none of these may be resized while
    // the loop runs.
    job.skeletonPose = s_SkinPose;
    job.skeletonIndices = s_SkinIndices.data();
    job.rootMatrix = s_SkinRoot;
    job.boneCount = kSkinBones;
    job.bindPoses = s_BindPoses.data();
    job.outMatrices = s_JobOut.data();
    double jobSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        const SkinBenchClock::time_point start = SkinBenchClock::now();
        for (int r = 0; r < kRepeats; ++r)
        {
            CalculateAnimatorSkinMatricesJob(job);
            // Makes the compiler treat the written matrices as observed, so it cannot drop repeats
            // that store the same values again.
            benchmark::ClobberMemory();
        }
        const SkinBenchClock::time_point middle = SkinBenchClock::now();
        // Running right after the job in the same iteration exposes both sides to much the same
        // machine conditions, which steadies their ratio.
        for (int r = 0; r < kRepeats; ++r)
        {
            const stridex::xform* nodes = s_SkinPose->m_X.Get();
            for (int i = 0; i < kSkinBones; ++i)
            {
                // With the indices from BenchSetUp, bone 9 reads node 3, since 9 * 7 = 63 and 63 %
                // 60 = 3.
                const stridex::xform& x = nodes[s_SkinIndices[size_t(i)]];
                Matrix4x4f bone;
                bone.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), Vector3f(x.s.x, x.s.y, x.s.z));
                // The product goes to its own array, and s_SkinRoot takes no part in it, so
                // s_PlainOut is not a reference for checking s_JobOut.
                MultiplyMatrices4x4(bone, s_BindPoses[size_t(i)], s_PlainOut[size_t(i)]);
            }
            benchmark::ClobberMemory();
        }
        const SkinBenchClock::time_point end = SkinBenchClock::now();
        const double spent = SkinSeconds(middle - start);
        // Only the job's share is reported as the benchmark's time; the plain loop shows up solely
        // in the counter. This call belongs with UseManualTime in the registration below.
        state.SetIterationTime(spent);
        jobSeconds += spent;
        plainSeconds += SkinSeconds(end - middle);
    }
    // For example, 0.30 s of job time against 0.25 s of plain time gives 1.2. The counter is 0 if
    // no plain time was measured.
    state.counters["x_plain"] = plainSeconds > 0 ? jobSeconds / plainSeconds : 0;
}
BENCHMARK(BM_AnimatorSkinMatricesJob)->Unit(benchmark::kMicrosecond)->UseManualTime();
} // namespace

void BenchSetUp()
{
    s_SkinAllocator = new stridex::memory::StridexAllocator(kMemAnimation);
    s_SkinSkeleton = stridex::skeleton::CreateSkeleton(kSkinBones, 0, *s_SkinAllocator);
    s_SkinPose = stridex::skeleton::CreateSkeletonPose(*s_SkinSkeleton, *s_SkinAllocator);
    for (int i = 0; i < kSkinBones; ++i)
    {
        const float a = 0.1f * float(i);
        stridex::xform& x = s_SkinPose->m_X[uint32_t(i)];
        x.t = {std::sin(a), 0.1f * float(i), std::cos(a), 0.0f};
        const float q[4] = {std::sin(a) * 0.3f, std::cos(a) * 0.4f, 0.2f, 0.8f};
        // Scales the quaternion to unit length. The constant 0.2 and 0.8 keep the sum of squares
        // at 0.68 or more, so the division is always defined.
        const float n = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        x.q = {q[0] * n, q[1] * n, q[2] * n, q[3] * n};
        x.s = {1.0f, 1.0f + 0.01f * float(i), 1.0f, 1.0f};
        // Bones in the order a mesh names them, not the skeleton's.
        s_SkinIndices.push_back(uint16_t((i * 7) % kSkinBones));
        Matrix4x4f bind;
        bind.SetTRS(Vector3f(0, -0.1f * float(i), 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        s_BindPoses.push_back(bind);
    }
    // Both outputs get their full size here, one matrix per bone, before the benchmark takes their
    // addresses.
    s_JobOut.resize(kSkinBones);
    s_PlainOut.resize(kSkinBones);
    // The quaternion holds the sine and cosine of half the angle, so 0.2 means a turn of 0.4
    // radians about the y axis, already at unit length.
    s_SkinRoot.SetTRS(Vector3f(0, 0, -3), Quaternionf(0, std::sin(0.2f), 0, std::cos(0.2f)), Vector3f(1, 1, 1));
}

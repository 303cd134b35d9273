/*
 * Runs four threads that sample one shared clip and blend value arrays built from one shared
 * description. The constants are built before the threads start and outlive them, while each
 * thread creates, uses and destroys its own clip memory, output and arrays. Each thread adds up
 * its blended values into one sum, and the main thread compares the four sums after joining.
 */
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "tools/lib/ClipWriter.h"

using namespace stridex;
using namespace stridex::animation;

// Constants are shared read-only by the jobs; each job has its own memory, output and arrays.
TEST(SharedConstants, FourJobsSampleOneClipAndBlendOverOneDescription)
{
    AnimationCurve curve;
    Keyframe a(0.0f, 0.0f), b(1.0f, 2.0f);
    a.outSlope = b.inSlope = 2;
    curve.AddKey(a);
    curve.AddKey(b);
    clipwriter::MuscleClipLayout layout;
    // Four, one and one curves make the 6 values that the memory, output and arrays below are
    // sized for.
    clipwriter::SetClipCurves(layout, {&curve, &curve, &curve, &curve}, {&curve}, {&curve}, 30.0f);
    memory::ChainedAllocator constants(4096);
    const ClipMuscleConstant* muscle = clipwriter::BuildMuscleClip(layout, constants);
    const Clip& clip = *muscle->m_Clip;

    memory::ChainedAllocator descriptions(4096);
    ValueArrayConstant* description = CreateValueArrayConstant(kFloatType, 6, descriptions);
    ValueArrayConstant* quaternions = CreateValueArrayConstant(kQuaternionType, 2, descriptions);

    // Sized before the threads start and not resized later, so each job can write its own element
    // without a lock.
    std::vector<float> results(4);
    std::vector<std::thread> jobs;
    for (int job = 0; job < 4; ++job)
        jobs.emplace_back([&, job]
                          {
                              memory::StridexAllocator runtime(kMemAnimation);
                              ClipMemory* memory = CreateClipMemory(clip, 6, runtime);
                              ClipOutput* output = CreateClipOutput(6, runtime);
                              ValueArray* x = CreateValueArray(*description, runtime);
                              ValueArray* y = CreateValueArray(*description, runtime);
                              ValueArray* out = CreateValueArray(*description, runtime);
                              ValueArrayMask* mask = CreateValueArrayMask(*description, runtime);
                              ValueArray* q = CreateValueArray(*quaternions, runtime);
                              SetValueArrayMask(*mask, 1);
                              const ValueArray* arrays[] = {x, y};
                              const float weights[] = {0.25f, 0.75f};
                              float sum = 0;
                              for (int step = 0; step <= 100; ++step)
                              {
                                  const float time = float(step) / 100.0f;
                                  SampleClip(clip, time, *memory, *output);
                                  std::copy(output->m_Values, output->m_Values + 6, x->m_FloatValues.Get());
                                  // y is not filled here and must add nothing: at step 50 x holds
                                  // 1.0 and out 0.25.
                                  BlendValueArrays(nullptr, *out, arrays, weights, 2, *mask);
                                  sum += out->m_FloatValues[0] + float(FindValueIndex(description, 0));
                              }
                              results[size_t(job)] = sum;
                              DestroyValueArray(q, runtime);
                              DestroyValueArrayMask(mask, runtime);
                              DestroyValueArray(x, runtime);
                              DestroyValueArray(y, runtime);
                              DestroyValueArray(out, runtime);
                              DestroyClipMemory(memory, runtime);
                              DestroyClipOutput(output, runtime);
                          });
    for (std::thread& job : jobs)
        job.join();
    // The jobs do the same operations in the same order, so the sums must match exactly.
    for (float result : results)
        EXPECT_EQ(results[0], result);
    // The times 0 to 1 in steps of 0.01 add up to 50.5, giving 25.25. This also needs
    // FindValueIndex to return 0 at each step; an index of 1 would add 101.
    EXPECT_NEAR(0.25f * 2.0f * 50.5f, results[0], 1e-2f);
}

// libFuzzer target: the input is read as a particle system's serialized settings and sixteen
// modules (the component's fields after its Component part), then the system plays for one
// second of 1/30 s frames and its render colours are computed, so every value the read let
// through is used by the update.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/particle_system/ holds them): the default system, a bursting box with a
// gradient, and a distance emitter with curves.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Particles/ParticleTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/fuzz/FuzzRead.h"

namespace
{
// Fuzzed limits could ask for billions of particles; the run keeps to what a test can hold.
const int kFuzzParticleLimit = 20000;
const float kFuzzPrewarmLifetime = 10.0f;
const float kFuzzSpeed = 20.0f;

int QuietParticleConsole(int, const char*, va_list)
{
    return 0;
}

std::vector<uint8_t> WriteSystem(ParticleSimulation& system)
{
    DynamicArray<uint8_t> bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    system.Transfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteSeed(const std::string& folder, const char* name, ParticleSimulation& system)
{
    const std::vector<uint8_t> bytes = WriteSystem(system);
    if (FILE* file = fopen((folder + "/" + name).c_str(), "wb"))
    {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
}

void WriteParticleSeeds(const std::string& folder)
{
    ParticleSimulation plain;
    WriteSeed(folder, "default", plain);

    ParticleSimulation burst;
    burst.shapeModule.type = kShapeBox;
    burst.emissionModule.burstCount = 2;
    burst.emissionModule.burstTimes[1] = 0.5f;
    burst.colorModule.enabled = true;
    burst.colorModule.gradient.minMaxState = kMMGGradient;
    burst.colorBySpeedModule.enabled = true;
    burst.initialModule.startColor.minMaxState = kMMGRandomBetweenTwoGradients;
    WriteSeed(folder, "burst_box", burst);

    ParticleSimulation distance;
    distance.settings.moveWithTransform = false;
    distance.settings.looping = false;
    distance.emissionModule.type = EmissionModule::kEmitOverDistance;
    distance.initialModule.startSize.minMaxState = kMMCTwoCurves;
    distance.initialModule.startLifetime.minMaxState = kMMCCurve;
    distance.initialModule.startLifetime.maxCurve.AddKey(Keyframe(0.5f, 3.0f));
    distance.shapeModule.type = kShapeConeVolume;
    distance.shapeModule.randomDirection = true;
    WriteSeed(folder, "distance_curves", distance);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteParticleSeeds(folder);
    SetConsolePrintCallback(&QuietParticleConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParticleSimulation system;
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer) { system.Transfer(transfer); });
    system.initialModule.maxNumParticles = std::min(system.initialModule.maxNumParticles, kFuzzParticleLimit);
    // Every frame runs (speed x frame time) / 0.03 steps: a huge speed would only be slow.
    system.settings.speed = std::min(system.settings.speed, kFuzzSpeed);
    // A prewarm simulates one whole lifetime in fixed steps: long lifetimes would only be slow.
    if (!(system.initialModule.startLifetime.FindMinMax().second <= kFuzzPrewarmLifetime))
        system.settings.prewarm = false;
    system.GetState().emitterVelocity = Vector3f(3.0f, 0.0f, 0.0f);
    system.Play(true, 0.02f);
    for (int frame = 0; frame < 30; ++frame)
        system.Update(false, 0.02f, 0, 1.0f / 30.0f);
    std::vector<ColorRGBA32> colors(system.GetParticleCount());
    system.ComputeRenderColors(colors.data());
    return 0;
}

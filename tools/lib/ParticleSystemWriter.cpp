#include "tools/lib/ParticleSystemWriter.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleTransfer.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"

namespace particlewriter
{
namespace
{
void MakeBurstBox(ParticleSimulation& system)
{
    system.shapeModule.type = kShapeBox;
    system.emissionModule.burstCount = 2;
    system.emissionModule.burstTimes[1] = 0.5f;
    system.colorModule.enabled = true;
    system.colorModule.gradient.minMaxState = kMMGGradient;
    system.colorBySpeedModule.enabled = true;
    system.initialModule.startColor.minMaxState = kMMGRandomBetweenTwoGradients;
}

void MakeDistanceCurves(ParticleSimulation& system)
{
    system.settings.moveWithTransform = false;
    system.settings.looping = false;
    system.emissionModule.type = EmissionModule::kEmitOverDistance;
    system.initialModule.startSize.minMaxState = kMMCTwoCurves;
    system.initialModule.startLifetime.minMaxState = kMMCCurve;
    system.initialModule.startLifetime.maxCurve.AddKey(Keyframe(0.5f, 3.0f));
    system.shapeModule.type = kShapeConeVolume;
    system.shapeModule.randomDirection = true;
}

void MakeFountain(ParticleSimulation& system)
{
    system.settings.randomSeed = 7;
    system.settings.moveWithTransform = false;
    system.shapeModule.enabled = false;
    system.initialModule.startLifetime.scalar = 2.0f;
    system.emissionModule.rate.scalar = 0.0f;
    system.emissionModule.burstCount = 1;
    system.emissionModule.burstTimes[0] = 0.0f;
    system.emissionModule.burstCounts[0] = 100;
    system.initialModule.startSpeed.scalar = 5.0f;
    system.initialModule.gravityModifier = 1.0f;
}
// Every lifetime module on: spin, a rising velocity, a random force, a per-axis speed limit,
// shrinking size, size by speed and a 4 x 2 sheet with random rows.
void MakeModules(ParticleSimulation& system)
{
    AnimationCurve rising;
    rising.AddKey(Keyframe(0.0f, 0.0f));
    rising.AddKey(Keyframe(1.0f, 1.0f));
    system.rotationModule.enabled = true;
    system.rotationModule.curve.scalar = 2.0f;
    system.velocityModule.enabled = true;
    system.velocityModule.y.minMaxState = kMMCCurve;
    system.velocityModule.y.maxCurve = rising;
    system.forceModule.enabled = true;
    system.forceModule.x.minMaxState = kMMCTwoConstants;
    system.forceModule.randomizePerFrame = true;
    system.clampVelocityModule.enabled = true;
    system.clampVelocityModule.separateAxis = true;
    system.clampVelocityModule.dampen = 0.5f;
    system.rotationBySpeedModule.enabled = true;
    system.sizeModule.enabled = true;
    system.sizeModule.curve.minMaxState = kMMCCurve;
    system.sizeModule.curve.maxCurve = rising;
    system.sizeBySpeedModule.enabled = true;
    system.uvModule.enabled = true;
    system.uvModule.tilesX = 4;
    system.uvModule.tilesY = 2;
    system.uvModule.animationType = UVModule::kSingleRow;
}
// Falling sparks that bounce off the world, fire sub-emitters (when a host gives the references)
// and send collision messages.
void MakeCollisions(ParticleSimulation& system)
{
    system.initialModule.gravityModifier = 1.0f;
    system.initialModule.startSpeed.scalar = 4.0f;
    system.collisionModule.enabled = true;
    system.collisionModule.type = CollisionModule::kWorld;
    system.collisionModule.quality = 1;
    system.collisionModule.bounce = 0.6f;
    system.collisionModule.dampen = 0.2f;
    system.collisionModule.energyLossOnCollision = 0.1f;
    system.collisionModule.minKillSpeed = 0.05f;
    system.collisionModule.voxelSize = 0.25f;
    system.collisionModule.collisionMessages = true;
    system.subModule.enabled = true;
}
} // namespace

const std::vector<std::string>& SampleSystemKinds()
{
    static const std::vector<std::string> kinds = {"default", "burst_box", "distance_curves", "fountain", "modules", "collisions"};
    return kinds;
}

bool SetSampleSystem(ParticleSimulation& system, const std::string& kind)
{
    ParticleSimulation defaults;
    if (!ReadSystemBytes(system, WriteSystemBytes(defaults)))
        return false;
    if (kind == "burst_box")
        MakeBurstBox(system);
    else if (kind == "distance_curves")
        MakeDistanceCurves(system);
    else if (kind == "fountain")
        MakeFountain(system);
    else if (kind == "modules")
        MakeModules(system);
    else if (kind == "collisions")
        MakeCollisions(system);
    else if (kind != "default")
        return false;
    system.CheckConsistency();
    return true;
}

std::vector<uint8_t> WriteSystemBytes(ParticleSimulation& system)
{
    DynamicArray<uint8_t> bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    system.Transfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool ReadSystemBytes(ParticleSimulation& system, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> copy(bytes);
    uint8_t* block = copy.data();
    MemoryCacherReadBlocks cacher(&block, copy.size(), copy.size() + 1);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, copy.size());
    system.Transfer(transfer);
    const bool inside = !transfer.GetCachedReader().IsOutOfBounds();
    const bool whole = transfer.GetCachedReader().End() == copy.size() && inside;
    system.CheckConsistency();
    return whole;
}

ParticleSystem* AddParticleSystem(GameObject& gameObject, const std::string& kind, MakeObjectFunction make, void* context)
{
    ParticleSimulation sample;
    if (!SetSampleSystem(sample, kind))
        return nullptr;
    ParticleSystem* system = static_cast<ParticleSystem*>(make(kClassID_ParticleSystem, context));
    Object* renderer = system != nullptr ? make(kClassID_ParticleSystemRenderer, context) : nullptr;
    if (renderer == nullptr)
        return nullptr;
    if (!ReadSystemBytes(system->GetSimulation(), WriteSystemBytes(sample)))
        return nullptr;
    for (Object* object : {static_cast<Object*>(system), renderer})
    {
        Component& component = *static_cast<Component*>(object);
        gameObject.AddComponentInternal(component);
        component.SetGameObjectInternal(&gameObject);
    }
    return system;
}
} // namespace particlewriter

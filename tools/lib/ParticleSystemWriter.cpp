/*
 * Produces sample particle effects as live objects and as serialized bytes, along with the pixels
 * of two sprite textures. A named sample starts from default settings, has some fields changed by
 * one of the preset functions and is then checked for consistency. AddParticleSystem builds such a
 * sample apart and carries it into a new component through the same byte writer and reader that
 * serve other callers. The older emitter, animator, collider and renderer components have their
 * own setup and writing functions.
 */
#include "tools/lib/ParticleSystemWriter.h"
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Particles/LegacyParticleAnimator.h"
#include "Runtime/Particles/LegacyParticleCollider.h"
#include "Runtime/Particles/LegacyParticleRenderer.h"
#include "Runtime/Particles/LegacyShapeEmitters.h"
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
    // Moves the second of the two bursts to half a second; the first keeps its default time.
    system.emissionModule.burstTimes[1] = 0.5f;
    system.colorModule.enabled = true;
    // The gradient modes are switched on here while the gradients themselves keep their default
    // keys.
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
    // Adds a key in the middle of the default curve and leaves the keys already there in place.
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
    // With the rate at zero, the burst of 100 at time zero is the one source of particles. The
    // fixed seed makes runs repeatable.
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
    // One curve from 0 to 1 serves both the y velocity and the size below, so both start at zero
    // and rise over a particle's life.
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
// Three keys of colour and alpha at the same times (16-bit: 65535 is the particle's end).
Gradient ThreeKeys(const GradientKeyColor keys[3], const uint16_t times[3])
{
    Gradient g;
    for (int i = 0; i < 3; ++i)
    {
        g.m_Keys[i] = keys[i];
        // Colour and alpha keys share their times because each key carries both. A time of 13107
        // is 0.2 of the life (13107 / 65535).
        g.m_ColorTimes[i] = g.m_AlphaTimes[i] = times[i];
    }
    // The counts tell how many of the gradient's key slots are in use, so they must match the
    // three filled above.
    g.m_NumColorKeys = g.m_NumAlphaKeys = 3;
    return g;
}

// Replaces the whole curve: the old keys are dropped first, so none from the defaults mix with the
// new ones.
void SetCurve(MinMaxCurve& curve, std::initializer_list<std::pair<float, float>> keys)
{
    curve.minMaxState = kMMCCurve;
    curve.scalar = 1.0f;
    curve.maxCurve = AnimationCurve();
    for (const auto& key : keys)
        curve.maxCurve.AddKey(Keyframe(key.first, key.second));
    // Baked, as a read leaves it.
    curve.isBaked = curve.Bake();
}

// Flames rising from a narrow cone: fading in, yellow to deep red, swelling then shrinking,
// through the eight frames of the flame sheet.
void MakeFire(ParticleSimulation& system)
{
    system.settings.randomSeed = 7;
    system.initialModule.startLifetime.scalar = 1.0f;
    system.initialModule.startSpeed.scalar = 1.2f;
    system.initialModule.startSize.scalar = 0.9f;
    system.initialModule.startRotation.scalar = 0.0f;
    // Well above what is needed: 40 particles a second living 1 second make about 40 at a time.
    system.initialModule.maxNumParticles = 300;
    system.emissionModule.rate.scalar = 40.0f;
    system.shapeModule.type = kShapeCone;
    system.shapeModule.angle = 12.0f;
    system.shapeModule.radius = 0.25f;
    system.colorModule.enabled = true;
    system.colorModule.gradient.minMaxState = kMMGGradient;
    // Alpha runs 0, 255, 0, so a flame neither pops in at birth nor vanishes suddenly at the end.
    const GradientKeyColor keys[3] = {GradientKeyColor(255, 200, 80, 0), GradientKeyColor(255, 110, 20, 255), GradientKeyColor(200, 40, 10, 0)};
    const uint16_t times[3] = {0, 13107, 65535};
    system.colorModule.gradient.maxGradient = ThreeKeys(keys, times);
    system.sizeModule.enabled = true;
    // The curve scales the start size of 0.9: 0.45 at birth, 0.9 at half life and 0.36 at the end.
    SetCurve(system.sizeModule.curve, {{0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.4f}});
    system.uvModule.enabled = true;
    system.uvModule.tilesX = 4;
    system.uvModule.tilesY = 2;
    // Ends just short of 1 to stay on the last of the 8 frames: 0.999 * 8 is 7.992, frame 7, while
    // 1 would give 8, one past the sheet.
    SetCurve(system.uvModule.frameOverTime, {{0.0f, 0.0f}, {1.0f, 0.999f}});
}

// Small bright sparks, faster and longer lived than the flames, fading out.
void MakeEmbers(ParticleSimulation& system)
{
    system.settings.randomSeed = 8;
    system.initialModule.startLifetime.scalar = 1.6f;
    system.initialModule.startSpeed.scalar = 2.5f;
    system.initialModule.startSize.scalar = 0.08f;
    system.initialModule.startRotation.scalar = 0.0f;
    system.initialModule.startColor.maxColor = ColorRGBA32(255, 190, 80, 255);
    // About 19 live at once (12 a second for 1.6 seconds), so the limit is not reached.
    system.initialModule.maxNumParticles = 100;
    system.emissionModule.rate.scalar = 12.0f;
    system.shapeModule.type = kShapeCone;
    system.shapeModule.angle = 25.0f;
    system.shapeModule.radius = 0.3f;
    system.colorModule.enabled = true;
    system.colorModule.gradient.minMaxState = kMMGGradient;
    // The keys stay white and change alpha alone, which leaves the hue to the start colour.
    const GradientKeyColor keys[3] = {GradientKeyColor(255, 255, 255, 255), GradientKeyColor(255, 255, 255, 200), GradientKeyColor(255, 255, 255, 0)};
    const uint16_t times[3] = {0, 32768, 65535};
    system.colorModule.gradient.maxGradient = ThreeKeys(keys, times);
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
    // Switches the module on without setting any sub-emitter; the references are left to the host.
    system.subModule.enabled = true;
}
} // namespace

const std::vector<std::string>& SampleSystemKinds()
{
    // These names must match those tested in SetSampleSystem, so a new sample needs an entry in
    // both. The list is built once and lives as long as the program, which keeps the returned
    // reference valid.
    static const std::vector<std::string> kinds = {"default", "burst_box", "distance_curves", "fountain", "modules", "collisions", "fire", "embers"};
    return kinds;
}

// Resets the system by reading back the bytes of a fresh one, so settings from an earlier sample
// do not linger. An unknown kind is noticed after that reset: the call returns false and the
// system is left at the defaults.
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
    else if (kind == "fire")
        MakeFire(system);
    else if (kind == "embers")
        MakeEmbers(system);
    else if (kind != "default")
        return false;
    // The presets write fields directly, so the check has to follow them.
    system.CheckConsistency();
    return true;
}

// The parameter is not const because the same Transfer function also reads into the system.
std::vector<uint8_t> WriteSystemBytes(ParticleSimulation& system)
{
    DynamicArray<uint8_t> bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    system.Transfer(transfer);
    // Completing the write must come before the copy below, since the cached writer may still hold
    // the last bytes.
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Returns true when the bytes were used up exactly: running past the end or leaving some over both
// give false. The system has been overwritten by then, so after a failure its contents should not
// be relied on.
bool ReadSystemBytes(ParticleSimulation& system, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> copy(bytes);
    uint8_t* block = copy.data();
    // The data is handed over as a single block. With a block size one byte larger than the data,
    // the end position also falls within block 0.
    MemoryCacherReadBlocks cacher(&block, copy.size(), copy.size() + 1);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, copy.size());
    system.Transfer(transfer);
    const bool inside = !transfer.GetCachedReader().IsOutOfBounds();
    const bool whole = transfer.GetCachedReader().End() == copy.size() && inside;
    system.CheckConsistency();
    return whole;
}

void PaintFlameSheet(int x, int y, uint8_t rgba[4])
{
    const int tileWidth = kFlameSheetWidth / 4, tileHeight = kFlameSheetHeight / 2;
    // Frames count from left to right, starting in the row with the higher y. The third column is
    // frame 2 in that row and frame 6 in the row that starts at y = 0.
    const int frame = x / tileWidth + 4 * (1 - y / tileHeight);
    // Within the tile: u across (-1 to 1), v up (0 at the base, 1 at the top).
    const float u = (float(x % tileWidth) + 0.5f) / float(tileWidth) * 2.0f - 1.0f;
    const float v = (float(y % tileHeight) + 0.5f) / float(tileHeight);
    // A tongue that narrows upwards and sways from frame to frame.
    const float sway = 0.25f * std::sin(0.8f * float(frame)) * v;
    // The half-width shrinks from 0.8 at the base to 0.05 at the tip; the added 0.05 keeps the
    // division below away from zero. The sway above grows with v, so the foot of the flame stays
    // in place.
    const float width = 0.75f * std::sqrt(std::max(0.0f, 1.0f - v)) + 0.05f;
    const float across = std::fabs(u - sway) / width;
    // Three factors: a falloff to the sides, a fade-in over the lowest quarter, and a thinning to
    // 0.4 towards the top. On the flame's axis at v = 0.25 they give 1 * 1 * 0.85, an alpha of
    // 217.
    float alpha = std::max(0.0f, 1.0f - across * across) * std::min(1.0f, 4.0f * v) * (1.0f - 0.6f * v);
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    // White, brightest at the core: the particle's colour gives the hue.
    const uint8_t core = uint8_t(std::lround(255.0f * (0.75f + 0.25f * std::max(0.0f, 1.0f - across))));
    // The brightness runs from 255 on the axis to 191 at the flame's edge and beyond.
    rgba[0] = rgba[1] = rgba[2] = core;
    rgba[3] = uint8_t(std::lround(alpha * 255.0f));
}

void PaintSoftRound(int x, int y, uint8_t rgba[4])
{
    const float half = 0.5f * float(kSoftRoundSize);
    const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
    // Limiting the squared distance to 1 makes the corners outside the circle fully transparent.
    const float r2 = std::min(1.0f, dx * dx + dy * dy);
    // Squaring the falloff lets it level out at the rim, so no edge shows. Halfway out, r2 is 0.25
    // and alpha is 0.5625, stored as 143.
    const float alpha = (1.0f - r2) * (1.0f - r2);
    // The colour stays white where alpha is zero too, so texture filtering brings no dark fringe
    // into the rim.
    rgba[0] = rgba[1] = rgba[2] = 255;
    rgba[3] = uint8_t(std::lround(alpha * 255.0f));
}

ParticleSystem* AddParticleSystem(GameObject& gameObject, const std::string& kind, MakeObjectFunction make, void* context)
{
    // The sample is prepared before any object is made, so an unknown kind returns null without
    // calling make.
    ParticleSimulation sample;
    if (!SetSampleSystem(sample, kind))
        return nullptr;
    // The cast is unchecked: make must return an object of the class asked for, or null.
    ParticleSystem* system = static_cast<ParticleSystem*>(make(kClassID_ParticleSystem, context));
    Object* renderer = system != nullptr ? make(kClassID_ParticleSystemRenderer, context) : nullptr;
    if (renderer == nullptr)
        return nullptr;
    if (!ReadSystemBytes(system->GetSimulation(), WriteSystemBytes(sample)))
        return nullptr;
    // Attaching comes after the last check that can fail, so a null return leaves the game object
    // unchanged. The link is set both ways, in the object's component list and in the component's
    // pointer back, with the system ahead of its renderer.
    for (Object* object : {static_cast<Object*>(system), renderer})
    {
        Component& component = *static_cast<Component*>(object);
        gameObject.AddComponentInternal(component);
        component.SetGameObjectInternal(&gameObject);
    }
    return system;
}

void SetLegacySmokePuff(EllipsoidParticleEmitter& emitter, ParticleAnimator& animator, ParticleRenderer& renderer)
{
    emitter.m_Ellipsoid = Vector3f(0.25f, 0.05f, 0.25f);
    emitter.m_MinSize = 0.25f;
    emitter.m_MaxSize = 0.4f;
    emitter.m_MinEnergy = 1.5f;
    emitter.m_MaxEnergy = 2.5f;
    // With 12 to 18 particles a second, each living 1.5 to 2.5 seconds, about 30 are in the air on
    // average.
    emitter.m_MinEmission = 12.0f;
    emitter.m_MaxEmission = 18.0f;
    emitter.m_LocalVelocity = Vector3f(0.0f, 0.5f, 0.0f);
    emitter.m_RndVelocity = Vector3f(0.15f, 0.1f, 0.15f);
    emitter.m_RndAngularVelocity = 60.0f;
    emitter.m_RndRotation = true;
    // Five greys that darken with age. Alpha jumps from 0 to 150 by the second key and then falls
    // back to 0, so a puff appears quickly and thins out slowly.
    const ColorRGBA32 keys[ParticleAnimator::kColorKeys] = {
        ColorRGBA32(220, 220, 225, 0), ColorRGBA32(200, 200, 205, 150), ColorRGBA32(180, 180, 185, 110), ColorRGBA32(160, 160, 165, 60),
        ColorRGBA32(140, 140, 145, 0)};
    for (int k = 0; k < ParticleAnimator::kColorKeys; ++k)
        animator.m_ColorAnimation[k] = keys[k];
    animator.m_SizeGrow = 0.5f;
    animator.m_Damping = 0.8f;
    animator.m_Force = Vector3f(0.0f, 0.15f, 0.0f);
    animator.m_RndForce = Vector3f(0.2f, 0.0f, 0.2f);
    renderer.m_StretchParticles = kLegacyBillboard;
    renderer.m_MaxParticleSize = 0.5f;
}

// Writes the four components into one stream with no sizes or markers added between them. A reader
// must therefore take them in the same order: emitter, animator, collider, renderer.
std::vector<uint8_t> WriteLegacyEffectBytes(EllipsoidParticleEmitter& emitter, ParticleAnimator& animator, WorldParticleCollider& collider,
                                            ParticleRenderer& renderer)
{
    DynamicArray<uint8_t> bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    emitter.TransferFields(transfer);
    animator.TransferFields(transfer);
    collider.TransferFields(transfer);
    renderer.TransferFields(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace particlewriter

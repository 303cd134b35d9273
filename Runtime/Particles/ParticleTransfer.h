/*
 * Defines, with one template body per type, the field layout that each transfer function walks,
 * whether it reads, writes or builds a type tree. ParticleSimulation::Transfer is the root: it
 * runs the settings, then the modules, which run the base flag and their curves, gradients and
 * plain fields. The sequence of calls is the layout itself, so adding, moving or renaming a field,
 * or dropping an Align, changes the data for both directions at once. Most values are simply
 * copied, but a read also rebuilds the curves' derived state and ends in the consistency step.
 */
#pragma once
// The serialized forms of the particle values, modules and settings, for the component's
// transfer. Every module writes its enabled flag first, then its own fields in declaration
// order; after a read the system's consistency step clamps them.
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Particles/ParticleSimulation.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/TransferFunctions.h"

// The shared head of the modules below, which call it before their own fields. The flag is a
// single byte, so the padding puts the field that follows back on an aligned offset.
template<class TransferFunction>
void ParticleSystemModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
}

// The maximum curve goes before the minimum one. The closing Align means that a module ending in a
// curve needs no padding of its own.
template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar, "scalar");
    TransferAnimationCurve(transfer, maxCurve, "maxCurve");
    TransferAnimationCurve(transfer, minCurve, "minCurve");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        // The cached curve state and isBaked are derived from the keys, not transferred here.
        // After a read the caches may still describe the previous keys, so both are dropped before
        // Bake runs, and isBaked takes its result.
        maxCurve.InvalidateCache();
        minCurve.InvalidateCache();
        isBaked = Bake();
    }
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    // The gradients go maximum first, the colours below minimum first. Making the two pairs match
    // would swap values in data that is read by position.
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    TransferPackedColorField(transfer, "minColor", minColor);
    TransferPackedColorField(transfer, "maxColor", maxColor);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
}

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    TransferVectorField(transfer, "range", range);
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    // Set before the base transfer so that a write always stores true, whatever the member held.
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    // Set again because a read may have just loaded false: with a stored 0 the flag drops to false
    // in the base transfer and is restored here, so this module cannot be switched off by data.
    enabled = true;
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(gravityModifier, "gravityModifier");
    transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
}

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    // One name per burst slot, indexed in step with burstCounts and burstTimes. Raising kMaxBursts
    // without adding names here would leave null entries in both tables.
    static const char* const kCountNames[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kTimeNames[kMaxBursts] = {"time0", "time1", "time2", "time3"};
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "m_Type");
    transfer.Transfer(rate, "rate");
    // All the counts come before all the times (cnt0 to cnt3, then time0 to time3), not in pairs.
    // Every slot is transferred even when fewer bursts are in use, so the size of the module does
    // not depend on burstCount.
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstCounts[i], kCountNames[i]);
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstTimes[i], kTimeNames[i]);
    // Comes after the arrays, so during a read the loops above could not use it as their limit.
    transfer.Transfer(burstCount, "m_BurstCount");
    transfer.Align();
}

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    // Set ahead of the first field, before the base class transfers its flag.
    transfer.SetVersion(2);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(mesh, "m_Mesh");
    transfer.Transfer(randomDirection, "randomDirection");
    transfer.Align();
}

// No Align here: the curve's own transfer ends with one.
template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
}

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    TransferVectorField(transfer, "range", range);
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    // The two flags lie side by side and share the one Align after them. Padding between them
    // would move randomizePerFrame.
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
}

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    // The flags are padded here, in the middle of the module, because dampen follows them and has
    // to start on an aligned offset.
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
}

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
}

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    TransferVectorField(transfer, "range", range);
}

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
}

// Four 4-byte numbers and four 1-byte flags make 16 + 4 = 20 bytes, already a multiple of four, so
// the final Align adds nothing as things stand. A fifth flag would make 21 bytes and be padded to
// 24.
template<class TransferFunction>
void ParticleSystemSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lengthInSec, "lengthInSec");
    transfer.Transfer(startDelay, "startDelay");
    transfer.Transfer(speed, "speed");
    transfer.Transfer(randomSeed, "randomSeed");
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(moveWithTransform, "moveWithTransform");
    transfer.Align();
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    // Rows follow the first index of slots (birth, collision, death) and columns the second, so
    // slots[1][1] is stored as "subEmitterCollision1". The first slot of a kind has no number in
    // its name.
    static const char* const kNames[kSubEmitterKinds][kSlotsPerKind] = {{"subEmitterBirth", "subEmitterBirth1"},
                                                                        {"subEmitterCollision", "subEmitterCollision1"},
                                                                        {"subEmitterDeath", "subEmitterDeath1"}};
    ParticleSystemModule::Transfer(transfer);
    // Both slots of one kind are transferred before the next kind starts. Empty slots are not
    // skipped, which keeps the layout fixed.
    for (int kind = 0; kind < kSubEmitterKinds; ++kind)
        for (int slot = 0; slot < kSlotsPerKind; ++slot)
            transfer.Transfer(slots[kind][slot], kNames[kind][slot]);
}

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    // All the plane slots are transferred, set or not, so the fields after them keep their
    // offsets.
    for (int i = 0; i < kMaxPlanes; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    transfer.Transfer(dampen, "dampen");
    transfer.Transfer(bounce, "bounce");
    transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(particleRadius, "particleRadius");
    transfer.Align();
    // The layer mask is a bit field: one unsigned word under its own node.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // Only the type tree gets the enclosing node. The other branch transfers the same single
        // word without it, so both describe the same bytes, and a remapping pass skips the mask
        // altogether. A change to one branch has to be matched in the other.
        transfer.BeginField("collidesWith", "BitField", &collidesWith, 0);
        transfer.Transfer(collidesWith, "m_Bits");
        transfer.EndField();
    }
    else if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(collidesWith, "m_Bits");
    transfer.Transfer(quality, "quality");
    // Realigns before voxelSize; the Align at the end does the same for the collisionMessages
    // flag.
    transfer.Align();
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Align();
}

template<class TransferFunction>
void ParticleSimulation::Transfer(TransferFunction& transfer)
{
    // Called directly instead of through transfer.Transfer with a name, so the settings get no
    // node of their own and their fields sit beside the modules.
    settings.Transfer(transfer);
    transfer.Transfer(initialModule, "InitialModule");
    transfer.Transfer(shapeModule, "ShapeModule");
    transfer.Transfer(emissionModule, "EmissionModule");
    transfer.Transfer(sizeModule, "SizeModule");
    transfer.Transfer(rotationModule, "RotationModule");
    transfer.Transfer(colorModule, "ColorModule");
    transfer.Transfer(uvModule, "UVModule");
    transfer.Transfer(velocityModule, "VelocityModule");
    transfer.Transfer(forceModule, "ForceModule");
    transfer.Transfer(externalForcesModule, "ExternalForcesModule");
    transfer.Transfer(clampVelocityModule, "ClampVelocityModule");
    transfer.Transfer(sizeBySpeedModule, "SizeBySpeedModule");
    transfer.Transfer(rotationBySpeedModule, "RotationBySpeedModule");
    transfer.Transfer(colorBySpeedModule, "ColorBySpeedModule");
    transfer.Transfer(collisionModule, "CollisionModule");
    // The last module. The consistency step runs only after it, when settings and modules are all
    // loaded, so it never works on a half-read system. A write skips that step and stores the
    // values as they are.
    transfer.Transfer(subModule, "SubModule");
    if constexpr (TransferFunction::kIsReading)
        CheckConsistency();
}

#pragma once
// Builds particle systems by code, for fixtures, fuzz seeds and kyrel-mkdata: a handful of
// sample systems (settings and modules), their serialized bytes in the component's stream
// order, and a ParticleSystem component with its renderer on a game object. The renderer is
// the engine's ParticleSystemRenderer record as far as it is built (a placeholder until then).
#include <cstdint>
#include <string>
#include <vector>

class GameObject;
class Object;
class ParticleSimulation;
class ParticleSystem;
class ParticleEmitter;
class EllipsoidParticleEmitter;
class ParticleAnimator;
class WorldParticleCollider;
class ParticleRenderer;

namespace particlewriter
{
// The sample systems: "default" (the defaults), "burst_box" (a box with two bursts, a start
// colour between two gradients, colour and colour-by-speed gradients), "distance_curves"
// (a world-space, non-looping distance emitter with curved size and lifetime from a cone
// volume with random directions) and "fountain" (one world-space burst of 100 particles of
// lifetime 2 at speed 5 under gravity, shape off, seed 7), "modules" (every lifetime module
// on: rotation, velocity, force, limit velocity, rotation and size by speed, size, sheet),
// "collisions" (world collisions at quality 1 with messages and the sub-emitter module on),
// and the particle demo's "fire" (a narrow cone of flames, seed 7, with colour, size and a 4 x 2
// flame sheet over their lifetime) and "embers" (small sparks rising out of it).
const std::vector<std::string>& SampleSystemKinds();

// The particle demo's textures, as RGBA bytes of pixel (x, y), y counting from the bottom row: a
// 4 x 2 sheet of flame tiles (kFlameSheetWidth x kFlameSheetHeight, frames left to right, top
// row first) and a soft round spot (kSoftRoundSize square), white with the shape in alpha.
inline constexpr int kFlameSheetWidth = 128;
inline constexpr int kFlameSheetHeight = 64;
inline constexpr int kSoftRoundSize = 32;
void PaintFlameSheet(int x, int y, uint8_t rgba[4]);
void PaintSoftRound(int x, int y, uint8_t rgba[4]);
// Sets the system's settings and modules to the kind (from the defaults); false for an unknown
// kind, which leaves the defaults.
bool SetSampleSystem(ParticleSimulation& system, const std::string& kind);

// The settings and sixteen modules as the component's stream holds them after its Component
// part (what the fuzz target reads).
std::vector<uint8_t> WriteSystemBytes(ParticleSimulation& system);
// Reads such bytes into the system (then clamps them as a load does); false when the bytes
// ran out or were left over.
bool ReadSystemBytes(ParticleSimulation& system, const std::vector<uint8_t>& bytes);

// Makes an object of the class for the caller's file (mkdata's object maker, or the class
// registry in tests); null when it cannot.
typedef Object* (*MakeObjectFunction)(int classID, void* context);
// A ParticleSystem of the kind and its renderer, both made by make and attached to the game
// object. Null when either could not be made or the kind is unknown.
ParticleSystem* AddParticleSystem(GameObject& gameObject, const std::string& kind, MakeObjectFunction make, void* context);

// The particle demo's legacy smoke puff: an ellipsoid emitter of soft grey puffs rising slowly,
// an animator fading them in and out through five grey keys while they grow, and a turned
// billboard renderer. Sets the fields of the three components (from their defaults).
void SetLegacySmokePuff(EllipsoidParticleEmitter& emitter, ParticleAnimator& animator, ParticleRenderer& renderer);
// The fields of the four legacy components one after another, each without its Component (or
// Renderer) part: what the particle fuzz target reads as a legacy effect.
std::vector<uint8_t> WriteLegacyEffectBytes(EllipsoidParticleEmitter& emitter, ParticleAnimator& animator, WorldParticleCollider& collider,
                                            ParticleRenderer& renderer);
} // namespace particlewriter

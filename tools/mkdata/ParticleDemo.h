#pragma once
// The particle demo's level (kyrel-mkdata --demo particles): a perspective camera looking at a
// camp fire, a ParticleSystem of flames rising from a cone (the writer's "fire": colour, size
// and a 4 x 2 flame sheet over lifetime, random seed 7) drawn with the particle shader of the
// built-in sources and a generated flame sheet, and a child system of embers drawn with a
// generated soft round spot; beside it a legacy smoke puff (an ellipsoid emitter, an animator
// with grey colour keys and growth, a particle renderer with the soft round spot).
#include <vector>
#include "Runtime/Math/Vector3.h"

class Object;
class SerializedFileWriter;

// The camera and the fire's base, for the screenshot test.
inline constexpr float kParticleDemoCameraY = 1.2f;
inline constexpr float kParticleDemoCameraZ = -5.0f;
inline constexpr float kParticleDemoFieldOfView = 60.0f;
// Where the smoke puff rises from, left of the fire.
inline constexpr float kParticleDemoSmokeX = -1.6f;
inline constexpr float kParticleDemoSmokeY = 0.3f;
// The particle shader's source file in the built-in sources folder.
inline constexpr const char* kParticleDemoShaderFile = "Particles-AlphaBlended.shader";

bool AddParticleDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, const char* builtinSources);

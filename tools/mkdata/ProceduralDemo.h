#pragma once
// The procedural-material demo's level (kyrel-mkdata --demo procedural): the demo package (a
// checker of the colour inputs "colorA" and "colorB" in 8-pixel cells, and a normal map from
// value noise) in an archive, a procedural material made from it with its two textures (the
// diffuse bound as the material's main texture), and a camera looking at a cube that shows it.
#include <cstdint>
#include <vector>

class DemoWriter;
class Object;
class ProceduralMaterial;
class SerializedFileWriter;
struct ProceduralPackage;

// The material's loading behaviour: linked from the loading thread, then generated. (Behaviour
// 4 would also keep the outputs in the download cache; the caching manager is not yet freed at
// the engine's clean-up, so a player using it reports it as a leak at exit.)
inline constexpr int kProceduralDemoLoadingBehavior = 1;
// The material's hash, which would name its folder in the download cache.
inline constexpr uint8_t kProceduralDemoHash[16] = {0x4b, 0x79, 0x72, 0x65, 0x6c, 0x50, 0x72, 0x6f, 0x63, 0x44, 0x65, 0x6d, 0x6f, 0x00, 0x00, 0x01};

// The material's two textures of the package's first two outputs, "<material>_Diffuse" as its
// main texture and "<material>_Normal" as its bump map; false when one cannot be made.
bool AddDemoProceduralTextures(DemoWriter& demo, ProceduralMaterial& material, const ProceduralPackage& package);

bool AddProceduralDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath);

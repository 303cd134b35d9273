#pragma once
// The procedural-material demo's level (kyrel-mkdata --demo procedural): the demo package (a
// checker of the colour inputs "colorA" and "colorB" in 8-pixel cells, and a normal map from
// value noise) in an archive, a procedural material made from it with its two textures (the
// diffuse bound as the material's main texture), and a camera looking at a cube that shows it.
#include <vector>

class Object;
class SerializedFileWriter;

// The material's loading behaviour: linked from the loading thread, then generated, its outputs
// kept in the download cache.
inline constexpr int kProceduralDemoLoadingBehavior = 4;

bool AddProceduralDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath);

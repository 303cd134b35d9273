#pragma once
// The image-effects demo's level (kyrel-mkdata --demo image-effects): a camera looking at a lit
// scene with bright spots, hard edges and a range of depths (lit cubes near, in the middle and far,
// white unlit spheres), carrying every standard image effect, each disabled and holding its default
// shader references; and those shaders, one GLSL program per pass for each GL device.
#include <string>
#include <vector>

class Object;
class SerializedFileWriter;
class TalvexManager;

// The effects' shaders by name with their source text, in the order the demo writes them.
struct ImageEffectShaderSource
{
    std::string name;
    std::string text;
};
std::vector<ImageEffectShaderSource> ImageEffectShaderSources();

bool AddImageEffectsDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);

#pragma once
// The demo scene of the first level: a perspective camera, a red unlit quad, a white lit cube,
// a directional light and the level's render settings (ambient light), written after the
// sample level's objects.
#include <vector>

class Object;
class SerializedFileWriter;

// False, after a line on standard error, when an object cannot be made.
bool AddDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made);

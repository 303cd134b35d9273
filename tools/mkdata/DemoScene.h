#pragma once
// The demo scene of the first level: a perspective camera, a red unlit quad, a white lit cube
// and a directional light, written after the sample level's objects.
#include <vector>

class Object;
class SerializedFileWriter;

// False, after a line on standard error, when an object cannot be made.
bool AddDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made);

#pragma once
// The meshes of the six primitives (GameObject.CreatePrimitive) in the built-in resources file,
// under the names the primitive table looks up: a unit cube, a sphere of radius 0.5, a capsule
// and a cylinder of radius 0.5 and height 2 along y, a 10 x 10 plane facing +y and a unit quad
// facing -z, each centred on its origin with normals and one uv set.
#include <vector>

class Object;
class SerializedFileWriter;
struct BuiltinResourceRow;

// Adds the mesh of every primitive row among the rows to the writer (the objects into `made`);
// false, after a line on standard error, when a mesh cannot be made.
bool AddBuiltinPrimitiveMeshes(SerializedFileWriter& writer, std::vector<Object*>& made, const BuiltinResourceRow* rows, int rowCount);

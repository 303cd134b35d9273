#pragma once
// What the rendering benchmarks on the tests' recording device share: the device (logging
// off), the classes of a scene of lit mesh renderers, the light, renderer and camera managers,
// and plainly made game objects; torn down again with every object left.
#include "Runtime/Math/Vector3.h"
#include "bench/support/BenchObjects.h"

class Component;
class GameObject;
class Mesh;
class RecordingGfxDevice;

// Device, classes and managers; also the window rectangle 640 x 480.
RecordingGfxDevice& StartRenderingBench();
void StopRenderingBench();

// A 0.8 x 0.8 quad facing -z.
Mesh& MakeBenchQuadMesh();
// The wall the benchmarks draw: count quads of the mesh 30 units in front of the origin, 40 to a
// row, quad i with materials[i] in its one slot.
class Material;
class MeshRenderer;
void MakeBenchQuadWall(int count, Mesh& mesh, Material* const* materials, MeshRenderer** outRenderers);

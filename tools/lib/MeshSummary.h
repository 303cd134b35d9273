#pragma once
// The text kyrel-dump prints for a Mesh: vertex count, compression level, each present channel
// (format, dimension, stream, offset) and each sub-mesh.
#include <string>

class Mesh;

std::string FormatMeshSummary(const Mesh& mesh);

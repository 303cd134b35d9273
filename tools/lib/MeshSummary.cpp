/*
 * Turns a mesh into readable text: one line for the mesh as a whole, then one line per vertex
 * channel it has, then one line per sub-mesh. Channel, format and topology numbers become words
 * through small name tables, and a printf-style helper appends each finished line to the result
 * string.
 */
#include "tools/lib/MeshSummary.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/Meshes/Mesh.h"

namespace
{
// The tables are indexed directly by channel, format and topology number, so their order must stay
// in step with those numberings.
const char* const kSummaryChannelNames[kShaderChannelCount] = {"vertex", "normal", "color", "uv", "uv2", "tangent"};
const char* const kSummaryFormatNames[kChannelFormatCount] = {"float", "half", "color", "byte"};
const char* const kSummaryTopologyNames[6] = {"triangles", "triangle strip", "quads", "lines", "line strip", "points"};

void AppendLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text beyond 255 characters is cut, for instance with a very long mesh name. The newline is added
// separately, so a cut line still ends properly.
void AppendLine(std::string& out, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    out += line;
    out += '\n';
}
} // namespace

std::string FormatMeshSummary(const Mesh& mesh)
{
    std::string out;
    const VertexData& data = mesh.GetVertexData();
    AppendLine(out, "mesh \"%s\": %u vertices, compression level %d, %d sub-meshes", mesh.GetName(), data.GetVertexCount(),
               int(mesh.GetMeshCompression()), mesh.GetSubMeshCount());
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!data.HasChannel(c))
            continue;
        const ChannelInfo& channel = data.GetChannel(c);
        // A format number past the table prints as "unknown" instead of indexing beyond it.
        const char* format = channel.format < kChannelFormatCount ? kSummaryFormatNames[channel.format] : "unknown";
        AppendLine(out, "  channel %s: format %s, dimension %d, stream %d, offset %d", kSummaryChannelNames[c], format, channel.dimension,
                   channel.stream, channel.offset);
    }
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const char* topology = subMesh.topology >= 0 && subMesh.topology < 6 ? kSummaryTopologyNames[subMesh.topology] : "unknown";
        AppendLine(out, "  sub-mesh %d: first byte %u, %u indices, %s, first vertex %u, %u vertices", s, subMesh.firstByte, subMesh.indexCount,
                   topology, subMesh.firstVertex, subMesh.vertexCount);
    }
    return out;
}

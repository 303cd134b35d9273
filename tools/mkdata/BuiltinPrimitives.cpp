/*
 * Builds the vertices and triangles of the primitive shapes and stores them as Mesh objects. Each
 * Make function starts from an empty PrimitiveMesh and appends flat panels, rings turned about the
 * y axis or discs to it; the helpers count their indices from the vertices already there, so
 * several parts can share one mesh. AddBuiltinPrimitiveMeshes compares the Mesh rows with the
 * maker table by name, and AddPrimitiveMesh turns the shape into an engine object, lists it for
 * its owner and gives it to the writer.
 */
#include "tools/mkdata/BuiltinPrimitives.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "tools/lib/SerializedFileWriter.h"

namespace
{
const float kPi = 3.14159265f;

// Triangles are wound so that (b - a) x (c - a) points out of the solid: clockwise seen from
// outside in the engine's left-handed frame, the front-face winding.
struct PrimitiveMesh
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> indices;

    // Keeps the three vertex arrays the same length, which AddPrimitiveMesh relies on when it
    // passes the position count for the normals and uvs too.
    uint32_t Add(const Vector3f& position, const Vector3f& normal, const Vector2f& uv)
    {
        positions.push_back(position);
        normals.push_back(normal);
        uvs.push_back(uv);
        return uint32_t(positions.size() - 1);
    }
    // The quad a, b, c, d as two triangles (a, b, c) and (a, c, d).
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        const uint32_t corners[6] = {a, b, c, a, c, d};
        indices.insert(indices.end(), corners, corners + 6);
    }
};

Vector3f CrossOf(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A flat rectangle through the centre facing along the normal, spanned by the half-axes u and v
// (the uv set's two directions); cells x cells quads.
void AddPanel(PrimitiveMesh& mesh, const Vector3f& centre, const Vector3f& u, const Vector3f& v, const Vector3f& normal, int cells)
{
    const uint32_t first = uint32_t(mesh.positions.size());
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
        {
            // The position maps s and t from 0..1 to -1..1 along the half-axes. cells must be at
            // least 1, or this divides by zero.
            const float s = float(i) / float(cells), t = float(j) / float(cells);
            mesh.Add(centre + u * (2.0f * s - 1.0f) + v * (2.0f * t - 1.0f), normal, Vector2f(s, t));
        }
    // Corners in the order whose winding faces the normal.
    const bool along = Dot(CrossOf(u, v), normal) > 0.0f;
    const uint32_t row = uint32_t(cells + 1);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
        {
            // Vertices lie row after row along u: with 10 cells a row holds 11, so in a fresh mesh
            // the cell i = 2, j = 1 starts at a = 13 and its other corners are 14, 25 and 24.
            const uint32_t a = first + uint32_t(j) * row + uint32_t(i);
            if (along)
                mesh.Quad(a, a + 1, a + 1 + row, a + row);
            else
                mesh.Quad(a, a + row, a + 1 + row, a + 1);
        }
}

PrimitiveMesh MakeCube()
{
    PrimitiveMesh mesh;
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3f& n : normals)
    {
        // u must not be parallel to n, or the cross product would be zero. Since v is n x u, u x v
        // points along n and every face takes the first winding in AddPanel. Each face has four
        // vertices of its own, 24 in all, so the normals stay flat up to the edges.
        const Vector3f u = std::fabs(n.y) > 0.5f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
        AddPanel(mesh, n * 0.5f, u * 0.5f, CrossOf(n, u) * 0.5f, n, 1);
    }
    return mesh;
}

// Rings of a surface of revolution about y, top to bottom: each ring at a height with a radius
// and the normal's up component; the rings are joined in order.
struct Ring
{
    float y, radius, normalY, v;
};

void AddRevolution(PrimitiveMesh& mesh, const std::vector<Ring>& rings, int segments)
{
    const uint32_t first = uint32_t(mesh.positions.size());
    for (const Ring& ring : rings)
    {
        // The horizontal part of a unit normal: 0.8 for a normalY of 0.6. The clamp keeps rounding
        // from giving the square root a negative number.
        const float across = std::sqrt(std::fmax(0.0f, 1.0f - ring.normalY * ring.normalY));
        // One vertex more than there are segments: the last repeats the first position with u = 1
        // instead of 0, so the texture does not run backwards across the seam.
        for (int s = 0; s <= segments; ++s)
        {
            const float angle = 2.0f * kPi * float(s) / float(segments);
            const float c = std::cos(angle), k = std::sin(angle);
            mesh.Add(Vector3f(ring.radius * c, ring.y, ring.radius * k), Vector3f(across * c, ring.normalY, across * k),
                     Vector2f(float(s) / float(segments), ring.v));
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    for (size_t r = 0; r + 1 < rings.size(); ++r)
        for (int s = 0; s < segments; ++s)
        {
            const uint32_t a = first + uint32_t(r) * row + uint32_t(s);
            // The faces point outwards only when the rings come top to bottom. At a pole, where
            // the radius is 0, one of the two triangles has no area.
            mesh.Quad(a, a + 1, a + 1 + row, a + row);
        }
}

// Half a sphere's rings of radius 0.5 about the height, from its pole (up or down) to its equator.
void AddHemisphereRings(std::vector<Ring>& rings, float centreY, bool top, int steps, float vPole, float vEquator)
{
    for (int i = 0; i <= steps; ++i)
    {
        // step counts from the pole, while the loop runs top to bottom for either half: with 8
        // steps the lower half begins at step 8, the equator, and ends at step 0, the pole.
        const int step = top ? i : steps - i;
        const float polar = 0.5f * kPi * float(step) / float(steps);
        const float up = top ? std::cos(polar) : -std::cos(polar);
        const float t = float(step) / float(steps);
        rings.push_back({centreY + 0.5f * up, 0.5f * std::sin(polar), up, vPole + (vEquator - vPole) * t});
    }
}

PrimitiveMesh MakeSphere()
{
    PrimitiveMesh mesh;
    std::vector<Ring> rings;
    AddHemisphereRings(rings, 0.0f, true, 8, 1.0f, 0.5f);
    rings.pop_back(); // the equator once
    AddHemisphereRings(rings, 0.0f, false, 8, 0.0f, 0.5f);
    AddRevolution(mesh, rings, 24);
    return mesh;
}

PrimitiveMesh MakeCapsule()
{
    // Two hemispheres of radius 0.5 whose centres are 1 apart: 2 high in all.
    PrimitiveMesh mesh;
    // Both equator rings stay, at y = 0.5 and y = -0.5, and the quads joining them are the
    // straight wall, with v going from 0.75 down to 0.25.
    std::vector<Ring> rings;
    AddHemisphereRings(rings, 0.5f, true, 8, 1.0f, 0.75f);
    AddHemisphereRings(rings, -0.5f, false, 8, 0.0f, 0.25f);
    AddRevolution(mesh, rings, 24);
    return mesh;
}

// A disc of radius 0.5 at the height, facing up or down.
void AddDisc(PrimitiveMesh& mesh, float y, bool up, int segments)
{
    const Vector3f normal(0, up ? 1.0f : -1.0f, 0);
    const uint32_t centre = mesh.Add(Vector3f(0, y, 0), normal, Vector2f(0.5f, 0.5f));
    for (int s = 0; s <= segments; ++s)
    {
        const float angle = 2.0f * kPi * float(s) / float(segments);
        mesh.Add(Vector3f(0.5f * std::cos(angle), y, 0.5f * std::sin(angle)), normal,
                 Vector2f(0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle)));
    }
    for (int s = 0; s < segments; ++s)
    {
        const uint32_t a = centre + 1 + uint32_t(s);
        // The rim runs from +x towards +z, so the order centre, a + 1, a faces up and the opposite
        // order faces down.
        const uint32_t corners[3] = {centre, up ? a + 1 : a, up ? a : a + 1};
        mesh.indices.insert(mesh.indices.end(), corners, corners + 3);
    }
}

PrimitiveMesh MakeCylinder()
{
    PrimitiveMesh mesh;
    // The discs bring rim vertices of their own, so the edge between side and cap keeps two
    // separate normals and looks sharp.
    AddRevolution(mesh, {{1.0f, 0.5f, 0.0f, 1.0f}, {-1.0f, 0.5f, 0.0f, 0.0f}}, 24);
    AddDisc(mesh, 1.0f, true, 24);
    AddDisc(mesh, -1.0f, false, 24);
    return mesh;
}

PrimitiveMesh MakePlane()
{
    PrimitiveMesh mesh;
    AddPanel(mesh, Vector3f(0, 0, 0), Vector3f(5, 0, 0), Vector3f(0, 0, 5), Vector3f(0, 1, 0), 10);
    return mesh;
}

PrimitiveMesh MakeQuad()
{
    PrimitiveMesh mesh;
    AddPanel(mesh, Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0), Vector3f(0, 0.5f, 0), Vector3f(0, 0, -1), 1);
    return mesh;
}

struct PrimitiveMaker
{
    const char* name;
    PrimitiveMesh (*make)();
};
const PrimitiveMaker kPrimitiveMakers[] = {
    {"Cube.mesh", &MakeCube},         {"New-Sphere.mesh", &MakeSphere}, {"New-Capsule.mesh", &MakeCapsule},
    {"New-Cylinder.mesh", &MakeCylinder}, {"New-Plane.mesh", &MakePlane}, {"Quad.mesh", &MakeQuad},
};

bool AddPrimitiveMesh(SerializedFileWriter& writer, std::vector<Object*>& made, const BuiltinResourceRow& row, const PrimitiveMesh& shape)
{
    const int instanceID = GetPersistentManager().GetInstanceIdForPath(kBuiltinResourceFilePath, row.localIdentifier);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, instanceID, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: cannot make a Mesh\n");
        return false;
    }
    // Listed before SetIndices can fail, so the owner of the list has the mesh either way.
    made.push_back(mesh);
    mesh->ResetFields();
    mesh->SetName(DeletePathNameExtension(row.name).c_str());
    const uint32_t count = uint32_t(shape.positions.size());
    mesh->SetVertices(shape.positions.data(), count);
    mesh->SetNormals(shape.normals.data(), count);
    mesh->SetUv(0, shape.uvs.data(), count);
    if (!mesh->SetIndices(shape.indices.data(), uint32_t(shape.indices.size()), 0, kPrimitiveTriangles))
    {
        fprintf(stderr, "kyrel-mkdata: cannot build the mesh %s\n", row.name);
        return false;
    }
    writer.AddObject(row.localIdentifier, *mesh);
    return true;
}
} // namespace

bool AddBuiltinPrimitiveMeshes(SerializedFileWriter& writer, std::vector<Object*>& made, const BuiltinResourceRow* rows, int rowCount)
{
    for (int i = 0; i < rowCount; ++i)
    {
        if (std::strcmp(rows[i].className, "Mesh") != 0)
            continue;
        // The name test comes first, so only a matching maker runs. Mesh rows with other names are
        // passed over without an error.
        for (const PrimitiveMaker& maker : kPrimitiveMakers)
            if (std::strcmp(rows[i].name, maker.name) == 0 && !AddPrimitiveMesh(writer, made, rows[i], maker.make()))
                return false;
    }
    return true;
}

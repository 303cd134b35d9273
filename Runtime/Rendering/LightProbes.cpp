/*
 * Finds the cell of a tetrahedral mesh that holds a position and blends the baked coefficients of
 * the cell's probes there. InterpolateProbes starts a walk in FindTetrahedron, which asks
 * GetBarycentricCoordinates for weights and moves towards the smallest one until none is negative.
 * Cells with a negative fourth index are open hull cells, whose triangle is moved along the hull
 * rays to reach the position. Reading validates the indices, and the lookup methods rely on that.
 * The data is reached through an entry in the rendering modules that class initialisation installs
 * and clean-up removes.
 */
#include "Runtime/Rendering/LightProbes.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderingModules.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(LightProbes, &LightProbes::InitializeClass, nullptr, &LightProbes::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(LightProbes)

namespace lightProbesDetail
{
LightProbes* LightProbesOfLightmapSettings()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

// Array fields of the type tree carry this flag; nothing here interprets it.
const uint32_t kProbeArrayMetaFlag = 1;

Vector3f Sub(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector3f CrossProbe(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float DotProbe(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The extrusion parameter t solving t^3 + a t^2 + b t + c = 0 (the real root the hull cells
// are built for), in double precision.
double SolveCubic(double a, double b, double c)
{
    // Substituting t = x - f, with f = a / 3, leaves x^3 + 3gx + 2i = 0, and the sign of h + i^2
    // tells one real root from three. For a = 0, b = 3, c = -4 this gives g = 1, h = 1 and i = -2,
    // so s is about 4.236, u about 1.618 and t = 1.
    const double f = a / 3.0;
    const double g = b / 3.0 - f * f;
    const double h = g * g * g;
    const double i = f * f * f - f * b / 2.0 + c / 2.0;
    if (h + i * i >= 0.0)
    {
        const double s = std::sqrt(h + i * i) - i;
        const double u = std::cbrt(s);
        return u - g / u - f;
    }
    // Here h is below -i^2, so both square roots have positive arguments and the acos argument
    // lies between -1 and 1. Of the three real roots this is the largest: roots 1, 2 and 3 (a =
    // -6, b = 11, c = -6) give 3.
    return 2.0 * std::sqrt(-g) * std::cos(std::acos(-i / std::sqrt(-h)) / 3.0) - f;
}

double SolveQuadratic(double a, double b, double c)
{
    // A tiny a leaves a linear equation, and a tiny b as well gives 0, which leaves the hull
    // triangle unmoved. Otherwise the root with the added square root is taken: a = 1, b = -3, c =
    // 2 gives 2.
    if (std::fabs(a) < 1e-5)
        return std::fabs(b) > 1e-5 ? -c / b : 0.0;
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant < 0.0)
        return 0.0;
    return (std::sqrt(discriminant) - b) / (2.0 * a);
}

// P's barycentric coordinates in the triangle, in the coordinate plane that drops the
// largest component of the triangle's normal.
void TriangleBarycentric(const Vector3f& p, const Vector3f& q0, const Vector3f& q1, const Vector3f& q2, float weights[4])
{
    const Vector3f n = CrossProbe(Sub(q1, q0), Sub(q2, q0));
    // Dropping the largest component keeps the projected area as large as possible, so det stays
    // away from 0 unless the triangle itself is nearly degenerate. A tie goes to y first, then to
    // z.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two kept axes.
    int u = 1, v = 2;
    if (ay >= ax && ay >= az)
    {
        u = 0;
        v = 2;
    }
    else if (az >= ax && az >= ay)
    {
        u = 0;
        v = 1;
    }
    const float* pp = &p.x;
    const float* a = &q0.x;
    const float* b = &q1.x;
    const float* c = &q2.x;
    // Dividing by the signed det cancels the winding. With corners (0, 0), (1, 0), (0, 1) and p at
    // (0.25, 0.25), det is 1 and the weights are 0.5, 0.25 and 0.25.
    const float det = (b[u] - a[u]) * (c[v] - a[v]) - (c[u] - a[u]) * (b[v] - a[v]);
    if (det == 0.0f)
    {
        weights[0] = 1.0f;
        weights[1] = weights[2] = weights[3] = 0.0f;
        return;
    }
    // Weight of vertex 0 is the area of (p, q1, q2), of vertex 1 that of (q0, p, q2).
    const float w0 = ((b[u] - pp[u]) * (c[v] - pp[v]) - (c[u] - pp[u]) * (b[v] - pp[v])) / det;
    const float w1 = ((pp[u] - a[u]) * (c[v] - a[v]) - (c[u] - a[u]) * (pp[v] - a[v])) / det;
    weights[0] = w0;
    weights[1] = w1;
    weights[2] = 1.0f - w0 - w1;
    // When p is outside, a negative weight among the first three is smaller than this 0, so the
    // walk does not leave through the fourth neighbour.
    weights[3] = 0.0f;
}
// The 3 x 4 matrix of a tetrahedron: "Matrix3x4f" with e00 .. e23, row by row.
struct ProbeMatrixField
{
    float (&e)[3][4];
    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23"};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++)
                transfer.Transfer(e[r][c], kNames[r * 4 + c]);
    }
};
} // namespace lightProbesDetail

using namespace lightProbesDetail;

template<class TransferFunction>
void LightProbeCoefficients::Transfer(TransferFunction& transfer)
{
    for (int k = 0; k < kLightProbeCoefficientCount; k++)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "sh[%d]", k);
        transfer.Transfer(sh[k], name);
    }
}

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; i++)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; i++)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    ProbeMatrixField field{matrix};
    transfer.Transfer(field, "matrix");
}

LightProbes::LightProbes(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode),
      m_BakedPositions(kMemDynamicArray),
      m_BakedCoefficients(kMemDynamicArray),
      m_Tetrahedra(kMemDynamicArray),
      m_HullRays(kMemDynamicArray)
{
}

LightProbes::~LightProbes()
{
}

void LightProbes::InitializeClass()
{
    GetRenderingModules().getLightProbes = &LightProbesOfLightmapSettings;
}

void LightProbes::CleanupClass()
{
    RenderingModules& modules = GetRenderingModules();
    // Another function installed in the meantime is left in place.
    if (modules.getLightProbes == &LightProbesOfLightmapSettings)
        modules.getLightProbes = nullptr;
}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BakedPositions, "bakedPositions", kProbeArrayMetaFlag);
    transfer.Transfer(m_BakedCoefficients, "bakedCoefficients");
    transfer.Transfer(m_Tetrahedra, "tetrahedra", kProbeArrayMetaFlag);
    transfer.Transfer(m_HullRays, "hullRays", kProbeArrayMetaFlag);
    if constexpr (TransferFunction::kIsReading)
        ValidateData();
}

IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

bool LightProbes::ValidateData()
{
    const int probeCount = int(m_BakedPositions.size());
    const int tetCount = int(m_Tetrahedra.size());
    bool valid = int(m_BakedCoefficients.size()) == probeCount && int(m_HullRays.size()) == probeCount;
    for (int t = 0; valid && t < tetCount; t++)
    {
        const Tetrahedron& tet = m_Tetrahedra[t];
        // Hull cells have three probes and a negative fourth index, yet their four neighbours are
        // checked like those of any other cell.
        const int vertexCount = tet.indices[3] >= 0 ? 4 : 3;
        for (int i = 0; i < vertexCount; i++)
            valid = valid && tet.indices[i] >= 0 && tet.indices[i] < probeCount;
        for (int i = 0; i < 4; i++)
            valid = valid && tet.neighbors[i] >= 0 && tet.neighbors[i] < tetCount;
    }
    if (valid)
        return true;
    char message[512];
    std::snprintf(message, sizeof(message), "LightProbes '%s': tetrahedra do not match the probes", GetName());
    ErrorStringObject(message, GetInstanceID());
    // Emptying all four arrays together makes InterpolateProbes take its no-cell path instead of
    // indexing with bad data.
    m_BakedPositions.clear_dealloc();
    m_BakedCoefficients.clear_dealloc();
    m_Tetrahedra.clear_dealloc();
    m_HullRays.clear_dealloc();
    return false;
}

void LightProbes::GetBarycentricCoordinates(const Vector3f& p, int tetIndex, float weights[4], float& extrusion) const
{
    const Tetrahedron& tet = m_Tetrahedra[tetIndex];
    if (tet.indices[3] >= 0)
    {
        // The matrix works on the offset from the fourth probe, so at that probe the first three
        // weights are 0 and the fourth is 1. extrusion is not written for these cells.
        const Vector3f d = Sub(p, m_BakedPositions[tet.indices[3]].Get());
        for (int r = 0; r < 3; r++)
            weights[r] = tet.matrix[r][0] * d.x + tet.matrix[r][1] * d.y + tet.matrix[r][2] * d.z;
        weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        return;
    }
    const Vector3f v0 = m_BakedPositions[tet.indices[0]].Get();
    const Vector3f v1 = m_BakedPositions[tet.indices[1]].Get();
    const Vector3f v2 = m_BakedPositions[tet.indices[2]].Get();
    if (DotProbe(Sub(p, v0), CrossProbe(Sub(v1, v0), Sub(v2, v0))) > 0.0f)
    {
        // On the inner side of the hull face: cross to the tetrahedron behind it.
        weights[0] = weights[1] = weights[2] = 0.0f;
        // As the only negative weight, this makes the walk take neighbors[3].
        weights[3] = -1.0f;
        return;
    }
    double coefficient[3];
    // Each row is an affine function of p and yields one polynomial coefficient; a fourth index of
    // -1 selects the cubic, another negative value the quadratic.
    for (int r = 0; r < 3; r++)
        coefficient[r] = double(tet.matrix[r][0]) * p.x + double(tet.matrix[r][1]) * p.y + double(tet.matrix[r][2]) * p.z + double(tet.matrix[r][3]);
    const double t = tet.indices[3] == -1 ? SolveCubic(coefficient[0], coefficient[1], coefficient[2])
                                          : SolveQuadratic(coefficient[0], coefficient[1], coefficient[2]);
    extrusion = float(t);
    const float tf = float(t);
    const Vector3f r0 = m_HullRays[tet.indices[0]].Get();
    const Vector3f r1 = m_HullRays[tet.indices[1]].Get();
    const Vector3f r2 = m_HullRays[tet.indices[2]].Get();
    const Vector3f q0(v0.x + tf * r0.x, v0.y + tf * r0.y, v0.z + tf * r0.z);
    const Vector3f q1(v1.x + tf * r1.x, v1.y + tf * r1.y, v1.z + tf * r1.z);
    const Vector3f q2(v2.x + tf * r2.x, v2.y + tf * r2.y, v2.z + tf * r2.z);
    TriangleBarycentric(p, q0, q1, q2, weights);
}

int LightProbes::FindTetrahedron(const Vector3f& p, int start, float weights[4], float& extrusion) const
{
    const int count = int(m_Tetrahedra.size());
    // A start out of range falls back to cell 0, so callers may pass an unset index.
    int current = start >= 0 && start < count ? start : 0;
    int previous = -1;
    int beforePrevious = -1;
    for (int step = 0; step < count; step++)
    {
        GetBarycentricCoordinates(p, current, weights, extrusion);
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return current;
        // The walk oscillates on a boundary between two cells.
        if (current == beforePrevious)
            return current;
        // Follows the neighbour numbered like the smallest weight: 0.5, -0.2, 0.8, -0.1 leads to
        // neighbors[1].
        const Tetrahedron& tet = m_Tetrahedra[current];
        int next;
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            next = tet.neighbors[0];
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            next = tet.neighbors[1];
        else if (weights[2] < weights[3])
            next = tet.neighbors[2];
        else
            next = tet.neighbors[3];
        if (next < 0 || next >= count)
            return -1;
        // In the walk 5, 8, 5 the second visit to cell 5 finds beforePrevious at 5 and stops
        // there, with weights computed for that cell.
        beforePrevious = previous;
        previous = current;
        current = next;
    }
    return current;
}

void LightProbes::InterpolateProbes(const Vector3f& position, int* rendererTetIndex, float coefficients[kLightProbeCoefficientCount],
                                    int& tetIndex, float weights[4], float& extrusion) const
{
    // Cleared first, so both early returns hand back zero coefficients.
    std::memset(coefficients, 0, sizeof(float) * kLightProbeCoefficientCount);
    const int count = int(m_Tetrahedra.size());
    if (count == 0)
    {
        tetIndex = -1;
        weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
        return;
    }
    // The caller's own index wins; the renderer's remembered one is used only when that is out of
    // range.
    int start = tetIndex;
    if ((start < 0 || start >= count) && rendererTetIndex != nullptr)
        start = *rendererTetIndex;
    tetIndex = FindTetrahedron(position, start, weights, extrusion);
    if (tetIndex < 0 || tetIndex >= count)
        return;
    // Stored only when the walk ends in a cell, so a failed one keeps the previous start.
    if (rendererTetIndex != nullptr)
        *rendererTetIndex = tetIndex;
    const Tetrahedron& tet = m_Tetrahedra[tetIndex];
    // A hull cell blends three probes; its indices[3] is negative and must not address the
    // coefficients.
    const int vertexCount = tet.indices[3] >= 0 ? 4 : 3;
    for (int i = 0; i < vertexCount; i++)
    {
        const float* probe = m_BakedCoefficients[tet.indices[i]].sh;
        for (int j = 0; j < kLightProbeCoefficientCount; j++)
            coefficients[j] += weights[i] * probe[j];
    }
}

LightProbes* GetLightProbes()
{
    const RenderingModules& modules = GetRenderingModules();
    return modules.getLightProbes != nullptr ? modules.getLightProbes() : nullptr;
}

#pragma once
// LightProbes: the baked asset that lets moving objects pick up baked light. It holds probe
// positions, 27 spherical-harmonics coefficients per probe (coefficient k of channel c at
// 3k + c) and a tetrahedral mesh over the probes, extended beyond the hull by open cells.
// InterpolateProbes walks that mesh from a renderer's last cell to the one holding a point
// and blends the coefficients of its probes.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

enum
{
    kLightProbeCoefficientCount = 27,
};

// Serialized as "Vector3f"; the layout is the field list, so arrays move as one block.
struct LightProbeVector
{
    float x, y, z;

    static constexpr bool kTransferAsBlock = true;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
    Vector3f Get() const { return Vector3f(x, y, z); }
};

struct LightProbeCoefficients
{
    float sh[kLightProbeCoefficientCount];

    static constexpr bool kTransferAsBlock = true;
    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// An inner tetrahedron (indices[3] >= 0) maps P - V3 to the first three barycentric weights
// through columns 0-2 of its matrix; a hull cell (indices[3] < 0) gives the coefficients of
// the equation of its extrusion parameter, one per row: a cubic for indices[3] == -1, else a
// quadratic. The matrix is held row by row, as it is serialized.
struct Tetrahedron
{
    int32_t indices[4];
    int32_t neighbors[4];
    float matrix[3][4];

    static constexpr bool kTransferAsBlock = true;
    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class LightProbes : public NamedObject
{
    REGISTER_CLASS(LightProbes, NamedObject, kClassID_LightProbes);
    DECLARE_OBJECT_SERIALIZE();
public:
    LightProbes(MemLabel label, ObjectCreationMode mode);
    ~LightProbes() override;

    // Point the pipeline's probe lookup at the lightmap settings' probes, and take it back.
    static void InitializeClass();
    static void CleanupClass();

    DynamicArray<LightProbeVector>& GetPositions() { return m_BakedPositions; }
    DynamicArray<LightProbeCoefficients>& GetCoefficients() { return m_BakedCoefficients; }
    DynamicArray<Tetrahedron>& GetTetrahedra() { return m_Tetrahedra; }
    DynamicArray<LightProbeVector>& GetHullRays() { return m_HullRays; }
    int GetProbeCount() const { return int(m_BakedPositions.size()); }

    // Checks that every index of the tetrahedra names a probe or a tetrahedron and that there
    // are as many coefficient records and hull rays as probes; otherwise reports it and drops
    // all probes. Run after every read.
    bool ValidateData();

    // Clears the coefficients and blends those of the cell holding the position. tetIndex is
    // the cell to start from and receives the cell found (-1 without tetrahedra);
    // rendererTetIndex, when given, is the renderer's stored last cell: it is the start when
    // tetIndex is out of range and receives the cell found.
    void InterpolateProbes(const Vector3f& position, int* rendererTetIndex, float coefficients[kLightProbeCoefficientCount], int& tetIndex,
                           float weights[4], float& extrusion) const;

private:
    // The weights of the cell at the point; the extrusion parameter of a hull cell.
    void GetBarycentricCoordinates(const Vector3f& p, int tetIndex, float weights[4], float& extrusion) const;
    int FindTetrahedron(const Vector3f& p, int start, float weights[4], float& extrusion) const;

    DynamicArray<LightProbeVector> m_BakedPositions;
    DynamicArray<LightProbeCoefficients> m_BakedCoefficients;
    DynamicArray<Tetrahedron> m_Tetrahedra;
    DynamicArray<LightProbeVector> m_HullRays;
};

// The scene's active light probes (from the lightmap settings), or null.
LightProbes* GetLightProbes();

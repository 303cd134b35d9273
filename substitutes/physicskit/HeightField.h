#pragma once
// The kit's height fields: a grid of rows x columns samples, each a signed 16-bit height with
// the two triangles' material indices, made from a description and kept by the SDK's allocator
// until released. They hold the data a height-field shape will collide with.
#include <cstdint>
#include "substitutes/physicskit/PhysicsKit.h"

namespace physicskit
{
// One sample as the description's samples array holds it (4 bytes, stride sampleStride).
struct HeightFieldSample
{
    int16_t height;
    uint8_t materialIndex0; // bits 0-6; bit 7 flips the cell's tessellation
    uint8_t materialIndex1; // bits 0-6
};

struct HeightFieldDesc
{
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    const void* samples = nullptr;
    uint32_t sampleStride = 4;
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    uint32_t flags = 0;

    void setToDefault() { *this = HeightFieldDesc(); }
    // At least 2 x 2 samples, at most 65536 of each (and 2^26 in all); samples given with a
    // stride of at least 4; finite thickness and threshold.
    bool isValid() const;
};

class HeightField
{
public:
    uint32_t getNbRows() const { return m_Rows; }
    uint32_t getNbColumns() const { return m_Columns; }
    float getThickness() const { return m_Thickness; }
    float getConvexEdgeThreshold() const { return m_ConvexEdgeThreshold; }
    uint32_t getFlags() const { return m_Flags; }
    // The sample at the row and column; a zero sample outside the grid.
    HeightFieldSample getSample(uint32_t row, uint32_t column) const;
    float getHeight(uint32_t row, uint32_t column) const { return float(getSample(row, column).height); }

private:
    friend HeightField* CreateHeightField(PhysicsSDK& sdk, const HeightFieldDesc& desc);
    friend void ReleaseHeightField(PhysicsSDK& sdk, HeightField& field);
    uint32_t m_Rows = 0;
    uint32_t m_Columns = 0;
    float m_Thickness = -1.0f;
    float m_ConvexEdgeThreshold = 0.0f;
    uint32_t m_Flags = 0;
    HeightFieldSample* m_Samples = nullptr;
};

// Null (with an error) when the description is invalid or memory runs out.
HeightField* CreateHeightField(PhysicsSDK& sdk, const HeightFieldDesc& desc);
void ReleaseHeightField(PhysicsSDK& sdk, HeightField& field);
} // namespace physicskit

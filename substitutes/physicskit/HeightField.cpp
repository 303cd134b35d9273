/*
 * Checks a height-field description and copies its grid into memory from the SDK's allocator.
 * CreateHeightField packs the strided source samples into one row-by-row array, so the caller's
 * buffer is not needed afterwards and getSample can index it directly. ReleaseHeightField gives
 * both blocks back to the same SDK's allocator.
 */
#include "substitutes/physicskit/HeightField.h"
#include <cmath>
#include <cstring>
#include <new>

namespace physicskit
{
namespace
{
const uint32_t kHeightFieldMaxSide = 65536;
const uint64_t kHeightFieldMaxSamples = uint64_t(1) << 26;
} // namespace

bool HeightFieldDesc::isValid() const
{
    if (nbRows < 2 || nbColumns < 2 || nbRows > kHeightFieldMaxSide || nbColumns > kHeightFieldMaxSide)
        return false;
    // The product is widened first: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits and
    // pass.
    if (uint64_t(nbRows) * nbColumns > kHeightFieldMaxSamples)
        return false;
    if (samples == nullptr || sampleStride < sizeof(HeightFieldSample))
        return false;
    return std::isfinite(thickness) && std::isfinite(convexEdgeThreshold);
}

HeightFieldSample HeightField::getSample(uint32_t row, uint32_t column) const
{
    if (row >= m_Rows || column >= m_Columns)
        return HeightFieldSample{0, 0, 0};
    return m_Samples[size_t(row) * m_Columns + column];
}

HeightField* CreateHeightField(PhysicsSDK& sdk, const HeightFieldDesc& desc)
{
    if (!desc.isValid())
    {
        ReportKitError(kErrInvalidParameter, "PhysicsSDK::createHeightField: the height-field description is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    UserAllocator* allocator = sdk.getAllocator();
    const size_t count = size_t(desc.nbRows) * desc.nbColumns;
    void* memory = allocator->malloc(sizeof(HeightField));
    void* samples = allocator->malloc(count * sizeof(HeightFieldSample));
    if (memory == nullptr || samples == nullptr)
    {
        allocator->free(memory);
        allocator->free(samples);
        ReportKitError(kErrOutOfMemory, "PhysicsSDK::createHeightField: out of memory", __FILE__, __LINE__);
        return nullptr;
    }
    HeightField* field = new (memory) HeightField();
    field->m_Rows = desc.nbRows;
    field->m_Columns = desc.nbColumns;
    field->m_Thickness = desc.thickness;
    field->m_ConvexEdgeThreshold = desc.convexEdgeThreshold;
    field->m_Flags = desc.flags;
    field->m_Samples = static_cast<HeightFieldSample*>(samples);
    const uint8_t* source = static_cast<const uint8_t*>(desc.samples);
    // Source samples may lie apart or unaligned, hence the byte copy: with a stride of 6, sample 2
    // is read from byte 12 and lands at index 2.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&field->m_Samples[i], source + i * desc.sampleStride, sizeof(HeightFieldSample));
    return field;
}

void ReleaseHeightField(PhysicsSDK& sdk, HeightField& field)
{
    // The field was built by placement new, so its destructor is called by hand, after m_Samples
    // has been read and before its own block goes.
    UserAllocator* allocator = sdk.getAllocator();
    allocator->free(field.m_Samples);
    field.~HeightField();
    allocator->free(&field);
}
} // namespace physicskit

#pragma once
// Gathers consecutive draws of one renderer kind and channel assignment and hands them to
// that kind's multi-renderer draw; draws that cannot be batched are made at once.
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/DynamicArray.h"

struct BatchInstanceData
{
    Matrix4x4f xform;
    BaseRenderer* renderer;
    int subsetIndex;
    int xformType;
};

class BatchRenderer
{
public:
    BatchRenderer();

    void Add(BaseRenderer* renderer, int subsetIndex, const ChannelAssigns* channels, const Matrix4x4f& xform, int xformType);
    void Flush();

    int GetEntryCount() const { return int(m_BatchInstances.size()); }
    int GetActiveKind() const { return m_ActiveType; }

private:
    DynamicArray<BatchInstanceData> m_BatchInstances;
    const ChannelAssigns* m_ActiveChannels;
    int m_ActiveType;
};

#pragma once
// KyrelEngine.Texture3D and KyrelEngine.ComputeBuffer as compiled scripts use them: each
// constructor, SetPixels, Apply, SetData, Release and CopyCount forward to their internal
// calls (Runtime/Shaders/Bindings/Calls/TextureComputeCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Shaders/Bindings/Calls/TextureComputeCalls.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
struct Texture3D : Texture { TALVEX_MEMBERS_Texture3D TALVEX_OBJECT(Texture3D); };
// The native buffer lives in m_Ptr between the constructor and Release.
struct ComputeBuffer : TalvexObject
{
    void* m_Ptr;
    TALVEX_MEMBERS_ComputeBuffer TALVEX_OBJECT(ComputeBuffer);
};

void Texture3D_ctor(Texture3D* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap);
Texture3D* Texture3D_New(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap);
inline void Texture3D_SetPixels(Texture3D* self, TalvexArrayOf<Color>* colors, int32_t mipLevel = 0)
{
    TalvexICall::KyrelEngine_Texture3D::SetPixels(self, colors, mipLevel);
}
KYRELENGINE_TEXTURE3D_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
// Mip maps made again from the top level.
inline void Texture3D_Apply(Texture3D* self) { Texture3D_Apply(self, true); }

void ComputeBuffer_ctor(ComputeBuffer* self, int32_t count, int32_t stride, int32_t type);
ComputeBuffer* ComputeBuffer_New(int32_t count, int32_t stride, int32_t type = 0);
inline void ComputeBuffer_InitBuffer(ComputeBuffer* buffer, int32_t count, int32_t stride, int32_t type)
{
    TalvexICall::KyrelEngine_ComputeBuffer::InitBuffer(buffer, count, stride, type);
}
// Destroys the native record once: a buffer whose m_Ptr is already zero is left alone.
inline void ComputeBuffer_DestroyBuffer(ComputeBuffer* buffer) { TalvexICall::KyrelEngine_ComputeBuffer::DestroyBuffer(buffer); }
void ComputeBuffer_Dispose(ComputeBuffer* self, bool disposing);
// IDisposable.Dispose: destroys the record and takes the buffer off the finalizer's list.
void ComputeBuffer_Dispose(ComputeBuffer* self);
// Disposes through the IDisposable interface.
void ComputeBuffer_Release(ComputeBuffer* self);
void ComputeBuffer_Finalize(ComputeBuffer* self);
inline void ComputeBuffer_InternalSetData(ComputeBuffer* self, TalvexArray* data, int32_t elementSize)
{
    TalvexICall::KyrelEngine_ComputeBuffer::InternalSetData(self, data, elementSize);
}
// Sends the array's elements at their own size; a null array raises before any call.
void ComputeBuffer_SetData(ComputeBuffer* self, TalvexArray* data);
inline void ComputeBuffer_CopyCount(ComputeBuffer* source, ComputeBuffer* destination, int32_t destinationOffset)
{
    TalvexICall::KyrelEngine_ComputeBuffer::CopyCount(source, destination, destinationOffset);
}
} // namespace KyrelEngine
